#include "twp/views/ui/message_view.h"

#include "platform/seams/clock.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/compose_model.h"
#include "twp/core/db_access.h"
#include "twp/core/recipient_list.h"
#include "twp/core/settings_store.h"
#include "twp/core/sort_proxy.h"
#include "twp/core/table_model.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/busy_window.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/core/ui/earlier_rows.h"
#include "twp/core/ui/window_factories.h"
#include "twp/core/ui/window_keys.h"
#include "twp/core/ui/work_progress.h"
#include "twp/core/ui/window_procs.h"
#include "twp/views/history_text.h"
#include "twp/views/sort_orders.h"
#include "twp/views/view_actions.h"
#include "twp/views/view_layout.h"
#include "twp/views/view_rows.h"
#include "twp/views/ui/frm_find.h"
#include "twp/views/ui/frm_message_detail.h"
#include "twp/views/ui/print_target.h"
#include "twp/views/ui/shown_columns_table.h"
#include "twp/views/ui/window_placement.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPagedPaintDevice>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace views {

namespace {

const QString kDisplay = QStringLiteral("display");

int px(int twips) { return core::to_pixels(twips); }

QDateTime now() { return platform::clock().now(); }

}  // namespace

message_view::message_view(ViewKind kind, QWidget* owner, core::ComposeModel* compose)
    : QDialog(nullptr), m_kind(kind), m_owner(owner), m_compose(compose)
{
    const ViewSpec& spec = view_spec(kind);
    setObjectName(QLatin1String(spec.name));
    setWindowTitle(QLatin1String(spec.caption));
    // Sizable, without minimise and maximise buttons, kept out of the task bar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    m_model = new core::TableModel([]() -> platform::db::Database& { return core::global_db(); },
                                   view_query(kind, core::state().startup_mark), this);
    // A page in an order no index gives sorts the whole table first: the window answers meanwhile.
    m_model->set_aside(core::run_aside);
    m_proxy = new core::SortProxy(this);
    m_proxy->setSourceModel(m_model);

    // A screen reader is told of the shown columns only (not of the ids and day numbers).
    Status_Grid = new ShownColumnsTable(this);
    Status_Grid->setObjectName(QStringLiteral("Status_Grid"));
    Status_Grid->setAccessibleName(QLatin1String(spec.caption));
    Status_Grid->setModel(m_proxy);
    Status_Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Status_Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The history's Find goes on from the selected row: the focus selects none.
    if (kind == ViewKind::History)
        core::keep_selection_on_focus(Status_Grid);
    Status_Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Status_Grid->setWordWrap(false);
    Status_Grid->verticalHeader()->hide();
    Status_Grid->verticalHeader()->setDefaultSectionSize(Status_Grid->fontMetrics().height() + 4);
    QHeaderView* header = Status_Grid->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(header, &QHeaderView::sectionClicked, this, &message_view::header_clicked);
    // The second press of a quick double click comes as a double click, not as a click: it is a
    // click on the header all the same, so two quick clicks sort one way and then the other.
    connect(header, &QHeaderView::sectionDoubleClicked, this, &message_view::header_clicked);
    // The headers never take the focus: from the keyboard, the list's menu key (or Shift+F10)
    // offers them.
    Status_Grid->installEventFilter(this);
    const std::vector<int> widths = is_queue_view(kind) ? std::vector<int>{0, 1695, 2000, 74955, 0}
                                                        : std::vector<int>{0, 1695, 1695, 900, 1900, 1900, 75000, 0, 0};
    // The message: it takes what the other columns leave (its width of the table would reach
    // far past the window's edge).
    const int kLastShown = is_queue_view(kind) ? int(kQueueMessage) : int(kHistMessage);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (m_model->column_hidden(c))
            Status_Grid->setColumnHidden(c, true);
        else if (c != kLastShown)
            Status_Grid->setColumnWidth(c, px(widths[size_t(c)]));
        m_least_widths.push_back(px(widths[size_t(c)]));
    }
    // The last column (the message) fills the view rather than stretching it far to the right;
    // the others grow to what they show (fit_columns).
    header->setStretchLastSection(true);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &message_view::fit_columns, Qt::QueuedConnection);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &message_view::fit_columns, Qt::QueuedConnection);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &message_view::fit_columns, Qt::QueuedConnection);
    core::read_earlier_rows_when_reached(Status_Grid, m_model);
    // Tab leaves the list for the buttons (arrow keys move within it).
    Status_Grid->setTabKeyNavigation(false);
    connect(Status_Grid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.isValid())
            details();
    });

    switch (kind) {
    case ViewKind::Scheduled:
        refresh_button = add_button(QStringLiteral("Refresh"), "refresh_button");
        btnDetails = add_button(QStringLiteral("Details"), "btnDetails");
        btnCancel = add_button(QStringLiteral("Cancel"), "btnDelete");
        btnEdit = add_button(QStringLiteral("Edit"), "btnEdit");
        btnCopy = add_button(QStringLiteral("Copy"), "btnCopy");
        btnClose = add_button(QStringLiteral("Close"), "btnClose");
        break;
    case ViewKind::Pending:
        refresh_button = add_button(QStringLiteral("Refresh"), "refresh_button");
        btnDetails = add_button(QStringLiteral("Details"), "btnDetails");
        btnCancel = add_button(QStringLiteral("Cancel"), "Command1");
        btnCopy = add_button(QStringLiteral("Copy"), "btnEdit");
        btnClose = add_button(QStringLiteral("Close"), "btnClose");
        break;
    case ViewKind::Sent:
    case ViewKind::Bad:
        refresh_button = add_button(QStringLiteral("Refresh"), "refresh_button");
        btnDetails = add_button(QStringLiteral("Details"), "btnDetails");
        btnRequeue = add_button(QStringLiteral("Requeue"), "Command2");
        btnCopy = add_button(QStringLiteral("Copy"), "btnEdit");
        btnClose = add_button(QStringLiteral("Close"), "btnClose");
        break;
    case ViewKind::History:
        btnPrint = add_button(QStringLiteral("Print"), "Command1");
        btnDetails = add_button(QStringLiteral("Details"), "btnDetails");
        btnClipboard = add_button(QStringLiteral("Clipboard"), "Command3");
        btnRequeue = add_button(QStringLiteral("Requeue"), "btnRequeue");
        btnCopy = add_button(QStringLiteral("Copy"), "btnEdit");
        btnFind = add_button(QStringLiteral("Find"), "btnFind");
        btnClose = add_button(QStringLiteral("Close"), "Command2");
        break;
    }
    btnClose->setDefault(true);
    if (refresh_button)
        connect(refresh_button, &QPushButton::clicked, this, &message_view::refresh);
    connect(btnDetails, &QPushButton::clicked, this, &message_view::details);
    connect(btnCopy, &QPushButton::clicked, this, &message_view::copy);
    if (btnEdit)
        connect(btnEdit, &QPushButton::clicked, this, &message_view::edit);
    if (btnCancel)
        connect(btnCancel, &QPushButton::clicked, this, &message_view::cancel);
    if (btnRequeue)
        connect(btnRequeue, &QPushButton::clicked, this, &message_view::requeue);
    if (btnPrint)
        connect(btnPrint, &QPushButton::clicked, this, &message_view::print);
    if (btnClipboard)
        connect(btnClipboard, &QPushButton::clicked, this, &message_view::to_clipboard);
    if (btnFind)
        connect(btnFind, &QPushButton::clicked, this, &message_view::find);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

    place_from_settings(this, QLatin1String(spec.prefix), spec.design_width, spec.design_height);
    apply_layout();
    fit_columns();
}

message_view::~message_view() = default;

QPushButton* message_view::add_button(const QString& caption, const char* name)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    m_buttons.push_back(b);
    return b;
}

bool message_view::event(QEvent* e)
{
    // The first activation fills the list; later ones leave it as it is.
    if (e->type() == QEvent::WindowActivate && m_first_activation) {
        m_first_activation = false;
        QTimer::singleShot(0, this, [this] {
            if (is_queue_view(m_kind))
                refresh();
            else
                rebuild();
        });
    }
    return QDialog::event(e);
}

void message_view::fit_columns()
{
    // Each shown column but the last is as wide as its title and the texts of the rows in view
    // need, and never narrower than its first width; a date column fits any date and time.
    const QHeaderView* header = Status_Grid->horizontalHeader();
    int last = -1;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!Status_Grid->isColumnHidden(c) && (last < 0 || header->visualIndex(c) > header->visualIndex(last)))
            last = c;
    const QFontMetrics fm = Status_Grid->fontMetrics();
    const int margins = 2 * (Status_Grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Status_Grid) + 1)
        + 4;
    static const QStringList dates = {QStringLiteral("2026-12-28 23:58:58"), QStringLiteral("2026-09-30 10:20:30"),
                                      QStringLiteral("2026-05-31 08:48:58")};
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (c == last || Status_Grid->isColumnHidden(c))
            continue;
        int want = std::max({m_least_widths[size_t(c)], header->sectionSizeHint(c),
                             static_cast<QAbstractItemView*>(Status_Grid)->sizeHintForColumn(c)});
        if (m_model->column(c).kind == core::SortKind::Date)
            for (const QString& d : dates)
                want = std::max(want, fm.horizontalAdvance(m_model->shown(c, d).toString()) + margins);
        if (want > Status_Grid->columnWidth(c))
            Status_Grid->setColumnWidth(c, want);
    }
}

bool message_view::apply_order(const QString& name, const std::function<bool(double)>& tick)
{
    const std::optional<NamedOrder> order = find_sort_order(m_kind, name);
    if (!order)
        return true;
    if (!m_proxy->sort_by(order->keys, tick)) {
        show_stored_order();
        return false;
    }
    core::put_setting(kDisplay, QLatin1String(view_spec(m_kind).sort_key), order->name);
    QHeaderView* header = Status_Grid->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(order->header_column, order->order);
    return true;
}

void message_view::show_stored_order()
{
    // The header turned its indicator over as it was clicked.
    QHeaderView* header = Status_Grid->horizontalHeader();
    const std::optional<NamedOrder> stored = find_sort_order(
        m_kind, core::get_setting_text(kDisplay, QLatin1String(view_spec(m_kind).sort_key)));
    header->setSortIndicatorShown(stored.has_value());
    if (stored)
        header->setSortIndicator(stored->header_column, stored->order);
}

void message_view::rebuild()
{
    // The history always opens by requested time; a queue view takes its stored order again, or
    // its query's order (date ascending) when none of its names is stored.
    const bool reread_by_sort = m_model->is_open() && !m_model->all_fetched();
    if (m_kind == ViewKind::History) {
        apply_order(QStringLiteral("SortByRequestedAscending"));
    } else {
        const QString stored = core::get_setting_text(kDisplay, QLatin1String(view_spec(m_kind).sort_key));
        if (find_sort_order(m_kind, stored)) {
            apply_order(stored);
        } else {
            m_proxy->sort_by(default_keys(m_kind));
            Status_Grid->horizontalHeader()->setSortIndicatorShown(false);
        }
    }
    // A model holding part of its rows has just read them again in the new order.
    if (!reread_by_sort || m_model->all_fetched())
        m_model->open();
    Status_Grid->clearSelection();
    Status_Grid->setCurrentIndex({});
    // The list took the focus before it had rows (the first rebuild runs after the window shows):
    // a screen reader is told of a row now, which the history leaves unselected.
    if (m_kind == ViewKind::History && Status_Grid->hasFocus())
        core::select_current_row(Status_Grid);
}

void message_view::refresh()
{
    if (m_busy)
        return;  // dropped: the next heartbeat brings the view up to date
    m_busy = true;
    if (!m_model->is_open())
        rebuild();
    else
        m_model->refresh();
    m_busy = false;
}

bool message_view::eventFilter(QObject* watched, QEvent* e)
{
    const bool menu_key = watched == Status_Grid && e->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Keyboard;
    const auto* key = e->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(e) : nullptr;
    if (menu_key
        || (watched == Status_Grid && key && key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
        sort_menu();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void message_view::sort_menu()
{
    QMenu menu(this);
    const QHeaderView* header = Status_Grid->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int column = header->logicalIndex(v);
        if (Status_Grid->isColumnHidden(column) || click_order(m_kind, column, QString()).isEmpty())
            continue;
        menu.addAction(m_proxy->headerData(column, Qt::Horizontal).toString())->setData(column);
    }
    if (menu.isEmpty())
        return;
    // The menu opens on the order the list has (else its first entry), made active once the menu
    // is up: a menu with no active entry tells a screen reader nothing, and it stayed silent.
    QAction* active = menu.actions().constFirst();
    if (header->isSortIndicatorShown())
        for (QAction* a : menu.actions())
            if (a->data().toInt() == header->sortIndicatorSection())
                active = a;
    QTimer::singleShot(0, &menu, [&menu, active] { menu.setActiveAction(active); });
    const QModelIndex current = Status_Grid->currentIndex();
    const QRect at = current.isValid() ? Status_Grid->visualRect(current) : QRect();
    const QAction* chosen = menu.exec(Status_Grid->viewport()->mapToGlobal(at.isValid() ? at.center() : QPoint()));
    if (chosen)
        header_clicked(chosen->data().toInt());
}

QString message_view::order_told(const QString& name) const
{
    const std::optional<NamedOrder> order = find_sort_order(m_kind, name);
    if (!order)
        return {};
    return QStringLiteral("Sorted by %1, %2")
        .arg(m_proxy->headerData(order->header_column, Qt::Horizontal).toString(),
             order->order == Qt::AscendingOrder ? QStringLiteral("ascending") : QStringLiteral("descending"));
}

void message_view::header_clicked(int column)
{
    const QString stored = core::get_setting_text(kDisplay, QLatin1String(view_spec(m_kind).sort_key));
    const QString name = click_order(m_kind, column, stored);
    if (name.isEmpty())
        return;
    m_busy = true;
    {
        // An order no index gives is read first, aside: the progress shows by the second, and
        // its Stop leaves the list as it was. The window waits meanwhile, and the user goes on
        // where they were in it.
        const QPointer<message_view> self = this;
        core::DisabledWindow work(this);
        core::WorkProgress progress(this, QStringLiteral("Sorting..."));
        if (apply_order(name, std::ref(progress)) && self)
            work.tell(order_told(name));
        if (!self)
            return;
    }
    m_busy = false;
}

std::vector<qint64> message_view::selected_ids() const
{
    QModelIndexList rows = Status_Grid->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<qint64> ids;
    for (const QModelIndex& r : rows)
        ids.push_back(m_model->value(m_proxy->mapToSource(r).row(), 0).toLongLong());
    return ids;
}

void message_view::details()
{
    const std::vector<qint64> ids = selected_ids();
    if (ids.empty())
        return;
    {
        frmMessageDetail d(DetailSource(view_spec(m_kind).detail_source), ids.front(), this);
        d.exec();
    }
    // The details belong to the main window, which comes forward when they close; the view
    // they were asked from goes back in front of it.
    raise();
    activateWindow();
}

void message_view::copy() { copy_or_edit(false); }
void message_view::edit() { copy_or_edit(true); }

void message_view::copy_or_edit(bool edit)
{
    const std::vector<qint64> ids = selected_ids();
    if (ids.empty() || !m_compose)
        return;
    std::optional<MessageCopy> c;
    {
        const core::DisabledWindow work(this);
        platform::do_events();
        platform::db::Database& db = core::global_db();
        const bool after = core::get_setting_flag(kDisplay, QStringLiteral("group_label_after")) != 0;
        std::vector<core::RecipientListItem> entries = platform::trapped(
            QStringLiteral("Procedure: show_users"), [&] { return core::read_recipient_items(db, after); });
        if (entries.empty()) {
            // Nothing to pick from: the lists are emptied, nothing is copied or held, the window stays.
            m_compose->picked().clear();
            m_compose->unpicked().set_items({});
            return;
        }
        c = edit ? take_waiting_message(db, ids.front()) : read_message_copy(db, m_kind, ids.front());
        if (c) {
            fill_compose(*m_compose, std::move(entries), *c);
            if (m_owner)
                if (auto* box = m_owner->findChild<QPlainTextEdit*>(QStringLiteral("message")))
                    box->setPlainText(c->message);
        }
    }
    if (edit && c) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("frmSchedule") && top->isVisible())
                top->close();
        platform::msgbox(
            QStringLiteral("This message will be held until it is sent again.  Be sure to re-send it even if "
                           "you don't make any changes."),
            platform::Buttons::Ok, QStringLiteral("Important - Message Held"));
    }
    close();
}

void message_view::requeue()
{
    const std::vector<qint64> ids = selected_ids();
    if (!ids.empty() && !core::user_write_possible())
        return;
    try {
        if (!ids.empty())
            requeue_messages(
                core::global_db(), ids, [] { return core::get_unique(); }, now);
    } catch (const core::WriteRefused&) {
        // Other work began holding the database meanwhile: the rows not yet sent again stay.
    }
    rebuild();
}

void message_view::cancel()
{
    const std::vector<qint64> ids = selected_ids();
    if (!ids.empty() && !core::user_write_possible())
        return;
    if (!ids.empty()) {
        cancel_messages(core::global_db(), ids, now);
        // Cancelled here, so the failures that follow are no news to warn of.
        if (m_kind == ViewKind::Pending && m_owner
            && m_owner->metaObject()->indexOfMethod("suppress_failure_warning()") >= 0)
            QMetaObject::invokeMethod(m_owner, "suppress_failure_warning");
    }
    rebuild();
}

namespace {
// While the rows of a history are handed on, the windows answer every kTickMs of work, as a
// report's print does between its texts: a row drawn on a printer takes many times what it takes
// copied, and a busy machine many times that again, so neither a count of rows nor a slice of the
// list's read sized for a copy keeps the pauses short there. The clock is looked at every
// kClockRows rows; the list's own rows answer at least every kMostRowsUnticked rows.
constexpr qint64 kTickMs = 25;
constexpr int kClockRows = 16;
constexpr int kMostRowsUnticked = 4096;

class RowPace {
public:
    explicit RowPace(const std::function<bool(double)>& tick) : m_tick(tick) {}
    // A tick of the work, `share` of it done: false once it was stopped.
    bool operator()(double share)
    {
        m_share = share;
        if (m_going)
            m_going = m_tick(share);
        m_ticked = platform::clock().monotonicMs();
        return m_going;
    }
    // A row was handed on: a tick when it is due.
    void row()
    {
        if (++m_rows % kClockRows == 0 && platform::clock().monotonicMs() - m_ticked >= kTickMs)
            (*this)(m_share);
    }
    // A row of the list's own, its share of the whole known: a tick when it is due, and at least
    // every kMostRowsUnticked rows.
    void row(double share)
    {
        m_share = share;
        if (m_rows % kMostRowsUnticked == kMostRowsUnticked - 1)
            (*this)(share);
        else
            row();
    }
    bool going() const { return m_going; }

private:
    const std::function<bool(double)>& m_tick;
    qint64 m_ticked = platform::clock().monotonicMs();
    qint64 m_rows = 0;
    double m_share = 0;
    bool m_going = true;
};

}  // namespace

bool message_view::history_rows(const std::function<void(const HistoryLine&)>& sink,
                                const std::function<bool(double)>& tick) const
{
    std::optional<RowPace> pace;
    if (tick)
        pace.emplace(tick);
    if (m_model->all_fetched()) {
        const auto cell = [this](int row, int column) { return m_proxy->index(row, column).data().toString(); };
        const int rows = m_proxy->rowCount();
        for (int r = 0; r < rows; ++r) {
            sink({cell(r, kHistRequested), cell(r, kHistSent), cell(r, kHistStatus), cell(r, kHistTo),
                  cell(r, kHistFrom), cell(r, kHistMessage)});
            if (!pace)
                continue;
            pace->row(double(r + 1) / rows);
            if (!pace->going() || m_proxy->rowCount() != rows)
                return false;
        }
        return true;
    }
    if (!pace)
        return views::history_rows(*m_model, sink, {});
    const bool whole = views::history_rows(
        *m_model,
        [&](const HistoryLine& line) {
            sink(line);
            pace->row();
        },
        std::ref(*pace));
    return whole && pace->going();
}

void message_view::print()
{
    const core::DisabledWindow work(this);
    platform::do_events();
    std::unique_ptr<QPagedPaintDevice> device = choose_printer(this);
    std::optional<LinePrinter> printing;
    if (device)
        printing.emplace(*device, QStringLiteral("Courier New"), 6);
    if (printing && !printing->refused()) {
        LinePrinter& printer = *printing;
        // Read from the database a slice at a time, the window answering meanwhile, as the copy
        // is; a print stopped half way is abandoned.
        const QPointer<message_view> self = this;
        bool whole = false;
        {
            core::WorkProgress progress(this, QStringLiteral("Printing..."));
            for (const QString& line : history_heading_lines(HistoryTextForm::Print))
                printer.add(line);
            whole = history_rows(
                [&](const HistoryLine& row) { printer.add(history_row_text(HistoryTextForm::Print, row)); },
                std::ref(progress));
        }
        if (!whole) {
            printer.abort();
        } else {
            printer.finish();
        }
        if (!self)
            return;
    }
}

namespace {
// How much of the history is copied before its whole size is reckoned from it.
constexpr double kReckonAfterShare = 0.01;
}  // namespace

void message_view::to_clipboard()
{
    const core::DisabledWindow work(this);
    platform::do_events();
    // Read from the database a slice at a time, the window answering meanwhile; a copy stopped
    // half way leaves the clipboard as it was. The text is gathered once, as UTF-8 (half the
    // size of the same text in a QString), and the clipboard keeps that very buffer.
    QByteArray text;
    const QPointer<message_view> self = this;
    bool whole = false;
    {
        core::WorkProgress progress(this, QStringLiteral("Copying..."));
        // The whole text's size, reckoned from the first part of it, is reserved at once: doubling
        // a buffer of a gigabyte or more moves it, a step of a second or more on a busy machine.
        bool reckoned = false;
        const auto tick = [&](double share) {
            if (!reckoned && share >= kReckonAfterShare && !text.isEmpty()) {
                reckoned = true;
                const auto whole_size = qsizetype(double(text.size()) / share * 1.125);
                if (whole_size > text.capacity())
                    text.reserve(whole_size);
            }
            return progress(share);
        };
        text = history_heading(HistoryTextForm::Clipboard).toUtf8();
        whole = history_rows(
            [&](const HistoryLine& row) { append_history_line_utf8(text, HistoryTextForm::Clipboard, row); }, tick);
    }
    if (!self)
        return;
    if (whole) {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("text/plain"), text);
        QGuiApplication::clipboard()->setMimeData(data);
    }
}

void message_view::find() { frmFind::open_for(this, Status_Grid); }

void message_view::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    apply_layout();
}

void message_view::apply_layout()
{
    if (m_laying_out)
        return;
    m_laying_out = true;
    const ViewSpec& spec = view_spec(m_kind);
    const LayoutRule rule{spec.least_client_width, spec.spacing_parts, spec.spacing_less_border, 975,
                          int(m_buttons.size())};
    const QRect outer = frameGeometry();
    const FrameLayout l = frame_layout(rule, core::twips(outer.width()), core::twips(outer.height()),
                                       core::twips(width()), core::twips(height()));
    Status_Grid->setGeometry(px(l.list.left()), px(l.list.top()), px(l.list.width()), px(l.list.height()));
    for (size_t k = 0; k < m_buttons.size(); ++k)
        m_buttons[k]->setGeometry(px(l.button_lefts[k]), px(l.button_top), px(975), px(375));
    const QSize client(px(l.window_width) - (outer.width() - width()),
                       px(l.window_height) - (outer.height() - height()));
    m_laying_out = false;
    if (client != size())
        QTimer::singleShot(0, this, [this, client] { resize(client); });
}

void message_view::reject() { close(); }

void message_view::closeEvent(QCloseEvent* e)
{
    store_placement(this, QLatin1String(view_spec(m_kind).prefix));
    // The counters follow what the view did (its Cancel and Requeue).
    if (is_queue_view(m_kind) && m_owner && m_owner->metaObject()->indexOfMethod("update_counters()") >= 0)
        QMetaObject::invokeMethod(m_owner, "update_counters", Qt::QueuedConnection);
    e->accept();
}

sched_form::sched_form(const core::WindowContext& c) : message_view(ViewKind::Scheduled, c.owner, c.compose) {}
pending_form::pending_form(const core::WindowContext& c) : message_view(ViewKind::Pending, c.owner, c.compose) {}
sent_form::sent_form(const core::WindowContext& c) : message_view(ViewKind::Sent, c.owner, c.compose) {}
bad_form::bad_form(const core::WindowContext& c) : message_view(ViewKind::Bad, c.owner, c.compose) {}
log_form::log_form(const core::WindowContext& c) : message_view(ViewKind::History, c.owner, c.compose) {}

}  // namespace views
