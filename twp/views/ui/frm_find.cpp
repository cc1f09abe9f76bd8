#include "twp/views/ui/frm_find.h"

#include "platform/seams/prompt.h"
#include "twp/core/sort_proxy.h"
#include "twp/core/table_model.h"
#include "twp/mainwin/ui/window_procs.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTableView>

namespace views {

namespace {

QPointer<frmFind>& open_one()
{
    static QPointer<frmFind> w;
    return w;
}

int px(int twips) { return TWNet::to_pixels(twips); }

}  // namespace

frmFind* frmFind::current() { return open_one(); }

frmFind* frmFind::open_for(QWidget* source, QAbstractItemView* list)
{
    if (frmFind* old = open_one()) {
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
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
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
        TWNet::center_on_form(this, source);
    }
}

bool frmFind::eventFilter(QObject* watched, QEvent* e)
{
    // The window it serves closes: so does it.
    if (watched == m_source && (e->type() == QEvent::Close || e->type() == QEvent::Destroy))
        close();
    return QDialog::eventFilter(watched, e);
}

bool frmFind::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        txtFind->setFocus();
    return QDialog::event(e);
}

QString frmFind::row_text(int row) const
{
    const QAbstractItemModel* m = m_list->model();
    return joined_cells([&](int c) { return m->index(row, c).data(); });
}

QString frmFind::joined_cells(const std::function<QVariant(int)>& cell) const
{
    // A row of the history is searched as all its shown cells together.
    const auto* table = qobject_cast<const QTableView*>(m_list.data());
    QStringList cells;
    for (int c = 0; c < m_list->model()->columnCount(); ++c)
        if (!table || !table->isColumnHidden(c))
            cells << cell(c).toString();
    return cells.join(QLatin1Char('\t'));
}

QModelIndex frmFind::find_beyond_loaded(const QString& needle)
{
    // A list read page by page: the rows not read yet are searched in the database, in the order
    // the list shows, and read up to the one found.
    QAbstractItemModel* m = m_list->model();
    auto* proxy = qobject_cast<tw::SortProxy*>(m);
    tw::TableModel* table = proxy ? proxy->table() : qobject_cast<tw::TableModel*>(m);
    if (!table || !table->canFetchMore({}))
        return {};
    const int row = table->fetch_to_match([&](const tw::TableModel::Row& r) {
        const QString text = joined_cells([&](int c) { return table->shown(c, r[size_t(c)]); });
        return find_row(1, [&](int) { return text; }, -1, needle, FindDirection::Next) == 0;
    });
    if (row < 0)
        return {};
    const QModelIndex at = table->index(row, 0);
    return proxy ? proxy->mapFromSource(at) : at;
}

void frmFind::search(FindDirection direction)
{
    if (!m_list || !m_list->model())
        return;
    QAbstractItemModel* m = m_list->model();
    QItemSelectionModel* sel = m_list->selectionModel();
    int selected = -1;
    for (const QModelIndex& i : sel->selectedIndexes())
        selected = selected < 0 ? i.row() : std::min(selected, i.row());
    if (selected >= 0)
        sel->select(m->index(selected, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    const QString needle = txtFind->text();
    const int found = find_row(m->rowCount(), [this](int r) { return row_text(r); }, selected, needle, direction);
    QModelIndex at = found >= 0 ? m->index(found, 0) : QModelIndex();
    // Rows before the selected one are all read; only Next can lie beyond them.
    if (!at.isValid() && direction == FindDirection::Next)
        at = find_beyond_loaded(needle);
    if (!at.isValid()) {
        tw::msgbox(QStringLiteral("Not matches found"), tw::Buttons::Ok, QStringLiteral("No Match"));
        return;
    }
    sel->setCurrentIndex(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_list->scrollTo(at);
}

}  // namespace views
