#include "twp/views/ui/frm_find.h"

#include "platform/seams/clock.h"
#include "platform/seams/prompt.h"
#include "twp/core/sort_proxy.h"
#include "twp/core/table_model.h"
#include "twp/core/ui/work_progress.h"
#include "twp/views/row_search.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/core/ui/window_procs.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHideEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStringList>
#include <QTableView>

namespace views {

namespace {

QPointer<frmFind>& open_one()
{
    static QPointer<frmFind> w;
    return w;
}

int px(int twips) { return core::to_pixels(twips); }

// How long after a search the window system takes at most to give the window back.
constexpr qint64 kHandedBackMs = 1000;

}  // namespace

frmFind* frmFind::current() { return open_one(); }

frmFind* frmFind::open_for(QWidget* source, QAbstractItemView* list)
{
    if (frmFind* old = open_one()) {
        old->m_focus_back = false;
        old->close();
        delete old;
    }
    auto* w = new frmFind(source, list);
    open_one() = w;
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

frmFind::frmFind(QWidget* source, QAbstractItemView* list) : QDialog(nullptr), m_source(source), m_list(list)
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("Find"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                   | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(px(120 + 3375 + 120), px(840 + 375 + 120));

    lblFind = new QLabel(QStringLiteral("Search Text"), this);
    lblFind->setObjectName(QStringLiteral("lblFind"));
    lblFind->setGeometry(px(120), px(120), px(2000), px(255));
    txtFind = new QLineEdit(this);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->setGeometry(px(120), px(360), px(3375), px(285));
    lblFind->setBuddy(txtFind);
    btnFindPrev = new QPushButton(QStringLiteral("Find Prev"), this);
    btnFindPrev->setObjectName(QStringLiteral("btnFindPrev"));
    btnFindPrev->setGeometry(px(120), px(840), px(975), px(375));
    btnFindNext = new QPushButton(QStringLiteral("Find Next"), this);
    btnFindNext->setObjectName(QStringLiteral("btnFindNext"));
    btnFindNext->setGeometry(px(1320), px(840), px(975), px(375));
    btnFindNext->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(px(2520), px(840), px(975), px(375));
    btnFindPrev->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    setTabOrder(txtFind, btnFindPrev);
    setTabOrder(btnFindPrev, btnFindNext);
    setTabOrder(btnFindNext, btnCancel);

    connect(btnFindNext, &QPushButton::clicked, this, [this] { search(FindDirection::Next); });
    connect(btnFindPrev, &QPushButton::clicked, this, [this] { search(FindDirection::Prev); });
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);

    if (source) {
        source->installEventFilter(this);
        core::center_on_form(this, source);
    }
}

bool frmFind::eventFilter(QObject* watched, QEvent* e)
{
    // The window it serves closes: so does it.
    if (watched == m_source && (e->type() == QEvent::Close || e->type() == QEvent::Destroy)) {
        m_focus_back = false;
        close();
    }
    return QDialog::eventFilter(watched, e);
}

void frmFind::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    if (e->spontaneous() || !m_focus_back || !m_source || !m_list || !m_source->isVisible())
        return;
    // Left alone, the window system hands the focus to whichever window it likes (the main
    // window): the user goes on in the list searched. Asked once this window is gone, so that
    // nothing its hiding does comes after.
    QMetaObject::invokeMethod(
        m_source,
        [source = m_source, list = m_list] {
            if (!source || !list || !source->isVisible())
                return;
            source->activateWindow();
            list->setFocus(Qt::ActiveWindowFocusReason);
        },
        Qt::QueuedConnection);
}

bool frmFind::event(QEvent* e)
{
    // The text box takes the focus each time the user brings the window forward (also by the
    // keyboard, from another window). A search's own progress window or message box takes the
    // activation for a while: coming back from it, the user is where they were.
    if (e->type() == QEvent::WindowActivate) {
        if (!m_searching && !m_back_from_search && platform::clock().monotonicMs() >= m_back_until)
            txtFind->setFocus(Qt::ActiveWindowFocusReason);
        m_back_from_search = false;
    }
    return QDialog::event(e);
}

QString frmFind::row_text(int row) const
{
    const QAbstractItemModel* m = m_list->model();
    const auto* table = qobject_cast<const QTableView*>(m_list.data());
    QStringList cells;
    for (int c = 0; c < m->columnCount(); ++c)
        if (!table || !table->isColumnHidden(c))
            cells << m->index(row, c).data().toString();
    return cells.join(QLatin1Char('\t'));
}

void frmFind::search(FindDirection direction)
{
    if (!m_list || !m_list->model() || m_searching)
        return;
    // The window waits while it searches, and the focus comes back where it is in this window
    // when the search ends, whatever window the search's progress or its message took it to;
    // the row found is told there.
    const QPointer<frmFind> self = this;
    m_searching = true;
    // Runs once the window is given back below. The activations of the next moment are the
    // search's own: the window system may hand the activation back through another window first
    // (after a message box, the main window), so that this window is activated more than once.
    const bool was_active = isActiveWindow();
    const auto after = qScopeGuard([this, self, was_active] {
        if (!self)
            return;
        m_searching = false;
        m_back_from_search = was_active && !isActiveWindow();
        if (was_active)
            m_back_until = platform::clock().monotonicMs() + kHandedBackMs;
    });
    core::DisabledWindow work(this);
    QAbstractItemModel* m = m_list->model();
    QItemSelectionModel* sel = m_list->selectionModel();
    int selected = -1;
    for (const QModelIndex& i : sel->selectedIndexes())
        selected = selected < 0 ? i.row() : std::min(selected, i.row());
    if (selected >= 0)
        sel->select(m->index(selected, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    const QString needle = txtFind->text();
    FindResult result;
    if (auto* proxy = qobject_cast<core::SortProxy*>(m); proxy && proxy->table()) {
        // A table read page by page: searched by its stored values, the rows not read yet in the
        // database; a long search shows its progress and can be stopped.
        const auto* table = qobject_cast<const QTableView*>(m_list.data());
        std::vector<int> shown;
        for (int c = 0; c < m->columnCount(); ++c)
            if (!table || !table->isColumnHidden(c))
                shown.push_back(c);
        const QPointer<QAbstractItemView> list = m_list;
        {
            core::WorkProgress progress(this, QStringLiteral("Searching..."));
            result = find_in_table(*proxy, shown, selected, needle, direction, std::ref(progress));
        }
        if (!self || !list)
            return;
    } else {
        const int found = find_row(
            m->rowCount(), [this](int r) { return row_text(r); }, selected, needle, direction);
        result = found >= 0 ? FindResult{FindEnd::Found, found} : FindResult{};
    }
    if (result.end == FindEnd::Stopped)
        return;
    if (result.end == FindEnd::NotFound) {
        platform::msgbox(QStringLiteral("Not matches found"), platform::Buttons::Ok, QStringLiteral("No Match"));
        return;
    }
    // The current cell is the row's first shown one: a view scrolls to no cell of a hidden column.
    int column = 0;
    if (const auto* table = qobject_cast<const QTableView*>(m_list.data())) {
        const QHeaderView* header = table->horizontalHeader();
        for (int v = 0; v < header->count(); ++v) {
            const int c = header->logicalIndex(v);
            if (!table->isColumnHidden(c)) {
                column = c;
                break;
            }
        }
    }
    const QModelIndex at = m->index(result.row, column);
    // Added to the selection: other rows the user selected stay selected. The list, without the
    // focus, tells a reader nothing of it: the row found is told below.
    m_list->selectionModel()->setCurrentIndex(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The list lays out rows it was just given before it can scroll to one of them.
    m_list->doItemsLayout();
    m_list->scrollTo(at, QAbstractItemView::PositionAtCenter);
    work.tell(QStringLiteral("Found: ") + row_text(result.row));
}

}  // namespace views
