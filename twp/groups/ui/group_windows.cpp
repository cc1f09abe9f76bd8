/*
 * Lists the groups and acts on the one picked, and moves recipients in and out of a group.
 * list_groups shows the group rows through a TableModel that refill() reads again at each
 * activation and after a completed act(); act() opens the members window or the editor, or deletes
 * through GroupStore, depending on the mode. group_maint keeps the membership in its two list
 * widgets: clicks and keys arrive through eventFilter(), move_selected() shifts one entry across,
 * and nothing is stored until apply() hands over the member list.
 */
#include "twp/groups/ui/group_windows.h"

#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/integration.h"
#include "twp/core/recipient_list.h"
#include "twp/core/table_model.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/core/ui/tell_reader.h"
#include "twp/core/ui/window_factories.h"
#include "twp/groups/group_store.h"
#include "twp/groups/ui/group_editor.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

namespace groups {

namespace {

// Every job other than Members and Edit opens the list for deleting, so a job added to
// WindowParams needs its own case here.
list_groups::Mode mode_of(const core::WindowParams& p)
{
    using Job = core::WindowParams::Job;
    if (p.job == Job::Members)
        return list_groups::Mode::Members;
    return p.job == Job::Edit ? list_groups::Mode::Edit : list_groups::Mode::Delete;
}

// The item text is only a label, and two entries can share one. The short name under this role is
// what identifies an entry.
constexpr int kShortNameRole = Qt::UserRole + 1;

}  // namespace

// --- list_groups

list_groups::list_groups(platform::db::Database& db, Mode mode, QWidget* parent)
    : QDialog(parent), m_db(db), m_mode(mode)
{
    setObjectName(QStringLiteral("list_groups"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(mode == Mode::Edit         ? QStringLiteral("Edit Group")
                       : mode == Mode::Delete ? QStringLiteral("Delete Group")
                                              : QStringLiteral("Group List"));

    core::TableQuery q;
    // The order matters: column 0 is the short name, which refill() and act() read to identify a
    // group, and column 1 is the full name, which the sort key below refers to.
    for (const auto& [title, sql] : {std::pair{"short name", "tw_name"}, std::pair{"full name", "tw_full_name"}}) {
        core::TableColumn c;
        c.title = QLatin1String(title);
        c.sql = QLatin1String(sql);
        q.columns.push_back(c);
    }
    q.from = QStringLiteral("tw_recipients");
    q.where = QStringLiteral("tw_group = true");
    q.procedure = QStringLiteral("Procedure: list_groups activate");
    m_model = new core::TableModel([this]() -> platform::db::Database& { return m_db; }, q, this);
    m_model->set_sort_keys({{1, Qt::AscendingOrder, core::SortKind::Text}});

    auto* layout = new QVBoxLayout(this);
    lstgroups = new QTableView(this);
    lstgroups->setObjectName(QStringLiteral("lstgroups"));
    lstgroups->setAccessibleName(QStringLiteral("Groups"));
    lstgroups->setModel(m_model);
    lstgroups->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstgroups->setSelectionMode(QAbstractItemView::SingleSelection);
    lstgroups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstgroups->horizontalHeader()->setStretchLastSection(true);
    lstgroups->verticalHeader()->hide();
    layout->addWidget(lstgroups);
    auto* buttons = new QHBoxLayout;
    // Members mode shares the caption Edit with Edit mode; only deleting has its own.
    btnEdit = new QPushButton(mode == Mode::Delete ? QStringLiteral("Delete") : QStringLiteral("Edit"), this);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnEdit->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // An auto-default button takes over as the default while it has the focus. With that off for
    // Close, Enter stays with btnEdit.
    btnClose->setAutoDefault(false);
    buttons->addWidget(btnEdit);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    resize(380, 320);

    connect(btnEdit, &QPushButton::clicked, this, &list_groups::act);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // act() works on the selection, not on the index that was clicked, so the button and a double
    // click take the same path.
    connect(lstgroups, &QTableView::doubleClicked, this, &list_groups::act);
}

list_groups::list_groups(const core::WindowContext& context)
    : list_groups(core::global_db(), mode_of(context.params), context.owner)
{
}

// The constructor only sets up the query; the first activation is what fills the list.
bool list_groups::event(QEvent* e)
{
    // Each activation reads the list again, so an edit made in the editor shows on return.
    if (e->type() == QEvent::WindowActivate)
        refill();
    return QDialog::event(e);
}

int list_groups::first_selected() const
{
    // selectedRows() promises no order, so the smallest row number is searched for, with -1
    // standing for none found yet.
    const QModelIndexList rows = lstgroups->selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& r : rows)
        first = first < 0 ? r.row() : std::min(first, r.row());
    return first;
}

void list_groups::refill()
{
    // The group picked when the list is read again (the one just edited, after its editor closes)
    // stays current and selected, so that a screen reader is on it and Edit acts on it again; a
    // group no longer listed (just deleted) leaves no row picked.
    const int picked_row = first_selected();
    // The pick is remembered by short name because row numbers do not survive the reading. The
    // list is sorted by full name, so a group edited at row 3 may come back at row 5 and is still
    // found.
    const QString picked = picked_row >= 0 ? m_model->value(picked_row, 0).toString() : QString();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_model->open();
    m_model->fetch_all();
    // The old selection goes by row number and could now cover another group, so it is dropped
    // before the picked name is looked up.
    lstgroups->clearSelection();
    QApplication::restoreOverrideCursor();
    for (int r = 0; !picked.isEmpty() && r < m_model->rowCount(); ++r) {
        if (m_model->value(r, 0).toString() != picked)
            continue;
        const QModelIndex row = m_model->index(r, 0);
        // The whole row has to be selected, because first_selected() asks for selectedRows(),
        // which leaves out rows with only some cells selected.
        lstgroups->selectionModel()->setCurrentIndex(row,
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        lstgroups->scrollTo(row);
        break;
    }
}

void list_groups::act()
{
    const int first = first_selected();
    if (first < 0) {
        // A press that cannot act says why, rather than nothing.
        const QString why = m_model->rowCount() == 0 ? QStringLiteral("There are no groups.")
                                                     : QStringLiteral("No group was selected.");
        platform::msgbox(why, platform::Buttons::Ok, windowTitle());
        return;
    }
    // The name is copied out before any window opens: coming back from one activates this list,
    // and refill() may then give the rows new numbers.
    const QString name = m_model->value(first, 0).toString();
    std::optional<Notice> refusal;
    {
        const core::DisabledWindow work(this);
        platform::do_events();
        if (m_mode == Mode::Members) {
            group_maint members(m_db, name, this);
            members.exec();
        } else if (m_mode == Mode::Edit) {
            // open() gives nullptr when the group has gone since the list was read; nothing is
            // shown then, and the refill() below drops the row. The unique_ptr frees each editor
            // at once, where its parent alone would keep it until the list is destroyed.
            std::unique_ptr<edit_group> editor(edit_group::open(m_db, name, this));
            if (editor)
                editor->exec();
        } else {
            refusal = GroupStore(m_db).remove(name);
        }
    }
    if (refusal) {
        platform::msgbox(refusal->text, platform::Buttons::Ok, refusal->title);
        return;
    }
    // Deleting opens no window of its own, so the list is read again here and does not wait for an
    // activation.
    refill();
}

void list_groups::done(int r)
{
    // Edit mode skips this because edit_group::done() has rebuilt the lists each time an editor
    // closed. The other two modes rebuild once, when the list itself closes.
    if (m_mode != Mode::Edit) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        core::show_users();
        core::export_group_names();
        QApplication::restoreOverrideCursor();
    }
    QDialog::done(r);
}

// --- group_maint

group_maint::group_maint(platform::db::Database& db, const QString& group, QWidget* parent)
    : DialogFrame(parent, QStringLiteral("Set Group Members")), m_db(db), m_group(group)
{
    setObjectName(QStringLiteral("group_maint"));
    non_list = new QListWidget(this);
    non_list->setObjectName(QStringLiteral("non_list"));
    member_list = new QListWidget(this);
    member_list->setObjectName(QStringLiteral("member_list"));
    auto* grid = new QGridLayout;
    auto* lblNon = new QLabel(QStringLiteral("Non-members"), this);
    auto* lblMembers = new QLabel(QStringLiteral("Members"), this);
    lblNon->setBuddy(non_list);
    lblMembers->setBuddy(member_list);
    non_list->setAccessibleName(QStringLiteral("Non-members"));
    member_list->setAccessibleName(QStringLiteral("Members"));
    grid->addWidget(lblNon, 0, 0);
    grid->addWidget(lblMembers, 0, 1);
    grid->addWidget(non_list, 1, 0);
    grid->addWidget(member_list, 1, 1);
    // An item view gets its keys on the widget but its mouse events on the viewport, so the filter
    // sits on both, and list_of() maps either one back to its list.
    for (QListWidget* l : {non_list, member_list}) {
        l->setMinimumSize(220, 260);
        l->installEventFilter(this);
        l->viewport()->installEventFilter(this);
    }
    body()->addLayout(grid);
    btnClose = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    Command3 = add_button(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    Command3->setObjectName(QStringLiteral("Command3"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(Command3, &QPushButton::clicked, this, &group_maint::apply);
    setTabOrder(non_list, member_list);

    // The entries go in one by one through add_sorted(), so both lists start in the same order
    // that later moves keep.
    const Membership m = load_membership(m_db, m_group, group_label_after());
    for (const DirectoryEntry& e : m.non_members)
        add_sorted(non_list, e);
    for (const DirectoryEntry& e : m.members)
        add_sorted(member_list, e);
}

// Rebuilds the entries from the widgets, which hold the only copy of the unsaved membership. The
// label comes from the item text and the short name from its role.
std::vector<DirectoryEntry> group_maint::entries(const QListWidget* list) const
{
    std::vector<DirectoryEntry> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back({list->item(i)->text(), list->item(i)->data(kShortNameRole).toString()});
    return out;
}

void group_maint::add_sorted(QListWidget* list, const DirectoryEntry& e)
{
    // Stops at the first item that the new entry sorts before, or at the end. With two items, an
    // entry that sorts before only the second stops at 1 and lands between them; an entry equal to
    // an existing one goes after it.
    int at = 0;
    while (at < list->count()
           && !entry_before(e, {list->item(at)->text(), list->item(at)->data(kShortNameRole).toString()}))
        ++at;
    auto* item = new QListWidgetItem(e.label);
    item->setData(kShortNameRole, e.short_name);
    item->setToolTip(e.short_name);  // tells apart entries that share a full name
    list->insertItem(at, item);
}

// Gives nullptr for an object that is neither list nor viewport, which sends its events to the
// base filter.
QListWidget* group_maint::list_of(QObject* watched) const
{
    for (QListWidget* l : {non_list, member_list})
        if (watched == l || watched == l->viewport())
            return l;
    return nullptr;
}

void group_maint::move_selected(QListWidget* from)
{
    QListWidget* to = from == non_list ? member_list : non_list;
    const QList<QListWidgetItem*> selected = from->selectedItems();
    if (!selected.isEmpty()) {
        QListWidgetItem* item = selected.first();
        // The row is kept to choose the next selection. Taking row 4 of 5 leaves rows 0 to 3, so
        // the selection falls on min(4, 3) = 3; an emptied list gets none.
        const int row = from->row(item);
        // The entry is copied first because the next line destroys the item: takeItem() hands over
        // ownership, so the item must be deleted here.
        const DirectoryEntry e{item->text(), item->data(kShortNameRole).toString()};
        delete from->takeItem(row);
        add_sorted(to, e);
        // The entry that took its place is selected, so the next key moves it.
        if (from->count() > 0)
            from->setCurrentRow(std::min(row, from->count() - 1));
        from->setFocus();
        // The list left keeps the focus and reads the entry that took the place: what moved is
        // told there.
        core::tell_reader_on_focus(this, QStringLiteral("%1 moved to %2.").arg(e.label, to->accessibleName()));
        return;
    }
    from->setFocus();
}

bool group_maint::eventFilter(QObject* watched, QEvent* e)
{
    QListWidget* list = list_of(watched);
    if (!list)
        return DialogFrame::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        // The click that follows a press of the left button moves the entry.
        m_list_mouse_down = static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
        break;
    case QEvent::MouseButtonRelease:
        if (m_list_mouse_down && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            // One press allows one move. The second press of a double click arrives as a
            // double-click event, which does not set the flag, so its release moves nothing and a
            // double click shifts a single entry.
            m_list_mouse_down = false;
            // Let the list select the entry under the pointer first.
            const bool handled = DialogFrame::eventFilter(watched, e);
            // The move is queued because it deletes an item: the view still has this release to
            // process and must be finished with it first. With this window as context, the call is
            // dropped if the window is destroyed before it runs.
            QMetaObject::invokeMethod(
                this, [this, list] { move_selected(list); }, Qt::QueuedConnection);
            return handled;
        }
        break;
    case QEvent::KeyPress: {
        // A key pressed while the button is down cancels the click, so one gesture cannot move two
        // entries.
        m_list_mouse_down = false;
        const int k = static_cast<QKeyEvent*>(e)->key();
        if (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter) {
            move_selected(list);
            // The key is swallowed; passed on, Enter could reach the dialog and press its default
            // button.
            return true;
        }
        break;
    }
    default: break;
    }
    return DialogFrame::eventFilter(watched, e);
}

void group_maint::apply()
{
    {
        const core::DisabledWindow work(this);
        platform::do_events();
        // Only the member list is handed over, as it stands now. Closing the window any other way
        // stores nothing, so all moves made in it are dropped.
        store_membership(m_db, m_group, entries(member_list));
    }
    accept();
}

}  // namespace groups
