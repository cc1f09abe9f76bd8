/*
 * Edits the on-call rows of one group in a grid, with a small form for a single row.
 * frmOnCallSched loads the rows into m_rows, and grid row r shows m_rows[r]; adding, editing and
 * deleting change m_rows first and then call show_rows() to draw the grid anew. frmAddOncall
 * stores nothing itself: it leaves a finished row in result(), which the grid window takes over
 * after an accepted exec(). The database is written only by the grid window's apply(), once
 * check_oncall() reports no problem, so Close drops every change.
 */
#include "twp/groups/ui/oncall_windows.h"

#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/ui/disabled_window.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>

namespace groups {

namespace {

// show_rows() writes its cells in this order, and the number of headers sets the number of grid
// columns; a new column needs a change in both places.
const QStringList kHeaders{QStringLiteral("Group"),      QStringLiteral("Recipient"), QStringLiteral("Start Day"),
                           QStringLiteral("Start Time"), QStringLiteral("Stop Day"),  QStringLiteral("Stop Time")};

// Enter on the grid edits the selected row, as a double click does.
class GridKeys : public QObject {
public:
    GridKeys(QObject* parent, std::function<void()> edit) : QObject(parent), m_edit(std::move(edit)) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent*>(e)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                m_edit();
                // Swallowed so that Enter does not go on to the dialog, whose default button is
                // Apply.
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> m_edit;
};

}  // namespace

// --- frmOnCallSched

frmOnCallSched::frmOnCallSched(platform::db::Database& db, const QString& group, QWidget* parent)
    : DialogFrame(parent, QStringLiteral("On-Call Schedule")), m_db(db), m_group(group)
{
    setObjectName(QStringLiteral("frmOnCallSched"));
    OnCallGrid = new QTableWidget(0, int(kHeaders.size()), this);
    OnCallGrid->setObjectName(QStringLiteral("OnCallGrid"));
    OnCallGrid->setAccessibleName(QStringLiteral("On-Call Schedule"));
    OnCallGrid->setHorizontalHeaderLabels(kHeaders);
    OnCallGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be picked for Delete; Edit takes the topmost of them.
    OnCallGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Text typed into a cell would never reach m_rows, so changes go through the form only.
    OnCallGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    OnCallGrid->verticalHeader()->hide();
    OnCallGrid->horizontalHeader()->setStretchLastSection(true);
    OnCallGrid->setMinimumSize(620, 220);
    OnCallGrid->installEventFilter(new GridKeys(this, [this] { edit_row(); }));
    body()->addWidget(OnCallGrid);

    btnAdd = add_button(QStringLiteral("Add"), QDialogButtonBox::ActionRole);
    btnEdit = add_button(QStringLiteral("Edit"), QDialogButtonBox::ActionRole);
    btnDelete = add_button(QStringLiteral("Delete"), QDialogButtonBox::ActionRole);
    btnCancel = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    btnAccept = add_button(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    // The buttons stand Add, Edit, Delete, Close, Apply whatever the platform's order.
    button_box()->setCenterButtons(false);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : {btnAdd, btnEdit, btnDelete, btnCancel, btnAccept}) {
        // removeButton() leaves the button without a parent, so the next line gives it this window
        // as its owner before it joins the row.
        button_box()->removeButton(b);
        b->setParent(this);
        row->addWidget(b);
    }
    body()->addLayout(row);
    button_box()->hide();
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnAccept->setObjectName(QStringLiteral("btnAccept"));
    btnAccept->setDefault(true);
    setTabOrder(OnCallGrid, btnAdd);
    setTabOrder(btnAdd, btnEdit);
    setTabOrder(btnEdit, btnDelete);
    setTabOrder(btnDelete, btnCancel);
    setTabOrder(btnCancel, btnAccept);

    connect(btnAdd, &QPushButton::clicked, this, &frmOnCallSched::add_row);
    connect(btnEdit, &QPushButton::clicked, this, &frmOnCallSched::edit_row);
    // The cell's position is dropped: edit_row() goes by the selection, as it does for the button
    // and for Enter.
    connect(OnCallGrid, &QTableWidget::cellDoubleClicked, this, [this] { edit_row(); });
    connect(btnDelete, &QPushButton::clicked, this, &frmOnCallSched::delete_rows);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnAccept, &QPushButton::clicked, this, &frmOnCallSched::apply);

    m_rows = load_oncall(m_db, m_group);
    show_rows();
}

void frmOnCallSched::show_rows()
{
    // Selection goes by row number, and after a deletion the same number can mean another entry,
    // so it is cleared before the rows change. Callers that want a row picked select it
    // afterwards.
    OnCallGrid->clearSelection();
    OnCallGrid->setRowCount(int(m_rows.size()));
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const OnCallRow& row = m_rows[size_t(r)];
        // A row without a group of its own shows the window's group. This is for display only; the
        // entry in m_rows stays empty.
        const QString cells[] = {row.group.isEmpty() ? m_group : row.group,
                                 row.label,
                                 day_name(row.start_day),
                                 time_text(row.start_time),
                                 day_name(row.stop_day),
                                 time_text(row.stop_time)};
        // The table owns its items and frees the one that setItem() replaces, so drawing over the
        // old cells needs no clean-up.
        for (int c = 0; c < 6; ++c)
            OnCallGrid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    OnCallGrid->resizeColumnsToContents();
    OnCallGrid->horizontalHeader()->setStretchLastSection(true);
}

int frmOnCallSched::first_selected() const
{
    // Whole rows are selected, so the cell in column 0 speaks for its row. Gives the topmost
    // selected row, or -1 for none.
    for (int r = 0; r < OnCallGrid->rowCount(); ++r)
        if (OnCallGrid->item(r, 0) && OnCallGrid->item(r, 0)->isSelected())
            return r;
    return -1;
}

void frmOnCallSched::add_row()
{
    // The null pointer makes the form start a new row instead of editing one.
    frmAddOncall editor(m_db, m_group, nullptr, this);
    if (editor.exec() == QDialog::Accepted && editor.result()) {
        m_rows.push_back(*editor.result());
        show_rows();
        // The new row is the last: with 3 rows before, there are now 4 and the current one becomes
        // row 3.
        OnCallGrid->setCurrentCell(int(m_rows.size()) - 1, 0);
    }
}

void frmOnCallSched::edit_row()
{
    const int r = first_selected();
    if (r < 0)
        return;
    // The form copies the row it is given, so m_rows stays untouched until an accepted result is
    // assigned below.
    frmAddOncall editor(m_db, m_group, &m_rows[size_t(r)], this);
    if (editor.exec() == QDialog::Accepted && editor.result()) {
        // Replaced in place, so the row keeps its number and can be selected again once
        // show_rows() has cleared the selection.
        m_rows[size_t(r)] = *editor.result();
        show_rows();
        OnCallGrid->selectRow(r);
    }
}

void frmOnCallSched::delete_rows()
{
    // The rows to keep are gathered in a new vector, because erasing from m_rows during the loop
    // would shift its numbers away from the grid's. With rows 0 to 3 and 1 and 2 selected, 0 and 3
    // remain; with nothing selected, all do.
    std::vector<OnCallRow> kept;
    for (int r = 0; r < int(m_rows.size()); ++r)
        if (!(OnCallGrid->item(r, 0) && OnCallGrid->item(r, 0)->isSelected()))
            kept.push_back(m_rows[size_t(r)]);
    // m_rows has to be replaced before the grid is redrawn, since show_rows() draws from it.
    m_rows = std::move(kept);
    show_rows();
}

void frmOnCallSched::apply()
{
    // Every row is checked before anything is deleted: a bad row is shown, and the stored set
    // stays as it was until the user mends it.
    if (const std::optional<OnCallProblem> p = check_oncall(m_db, m_rows)) {
        OnCallGrid->clearSelection();
        // The problem's row is an index into m_rows and so also the grid row. It is selected
        // before the message appears, and the window stays open for the correction.
        OnCallGrid->selectRow(p->row);
        OnCallGrid->setFocus();
        platform::msgbox(p->notice.text, platform::Buttons::Ok, p->notice.title);
        return;
    }
    {
        const core::DisabledWindow work(this);
        platform::do_events();
        store_oncall(m_db, m_group, m_rows);
    }
    accept();
}

// --- frmAddOncall

namespace {

// The list position is one less than the day number kept in a row; the constructor and apply() of
// the form convert between the two.
QComboBox* day_box(QWidget* parent, const char* name)
{
    auto* b = new QComboBox(parent);
    b->setObjectName(QLatin1String(name));
    b->addItems(day_names());
    return b;
}

QTimeEdit* time_box(QWidget* parent, const char* name)
{
    auto* t = new QTimeEdit(parent);
    t->setObjectName(QLatin1String(name));
    t->setDisplayFormat(time_format());
    return t;
}

}  // namespace

// A null `edited` means a new row. Otherwise the row is copied into m_edited, so the pointer is
// not needed after construction, and m_edited tells the two cases apart from then on.
frmAddOncall::frmAddOncall(platform::db::Database& db, const QString& group, const OnCallRow* edited, QWidget* parent)
    : DialogFrame(parent, edited ? QStringLiteral("Edit Schedule") : QStringLiteral("Add Schedule")), m_group(group)
{
    setObjectName(QStringLiteral("frmAddOncall"));
    if (edited)
        m_edited = *edited;
    fuser = new QComboBox(this);
    fuser->setObjectName(QStringLiteral("fuser"));
    fuser->setMinimumWidth(220);
    fstart_day = day_box(this, "fstart_day");
    fstart_time = time_box(this, "fstart_time");
    fstop_day = day_box(this, "fstop_day");
    fstop_time = time_box(this, "fstop_time");

    auto* form = new QFormLayout;
    const std::pair<const char*, QWidget*> rows[] = {{"Recipient", fuser},
                                                     {"Start Day", fstart_day},
                                                     {"Start Time", fstart_time},
                                                     {"Stop Day", fstop_day},
                                                     {"Stop Time", fstop_time}};
    for (const auto& [caption, box] : rows) {
        auto* label = new QLabel(QLatin1String(caption), this);
        label->setBuddy(box);
        form->addRow(label, box);
    }
    body()->addLayout(form);
    btnCancel = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnApply = add_button(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnApply, &QPushButton::clicked, this, &frmAddOncall::apply);
    for (QTimeEdit* t : {fstart_time, fstop_time})
        t->installEventFilter(this);

    // Box entry i is m_members[i], which apply() relies on when it looks up the chosen member.
    // Sorting the box or putting an extra entry in it would break that.
    m_members = group_members(db, group);
    for (const DirectoryEntry& e : m_members)
        fuser->addItem(e.label, e.short_name);
    if (fuser->count() > 0)
        fuser->setCurrentIndex(0);

    if (!m_edited) {
        fstart_day->setCurrentIndex(0);
        fstop_day->setCurrentIndex(0);
        fstart_time->setTime(QTime(12, 0));
        fstop_time->setTime(QTime(12, 0));
        return;
    }
    // A member who is not in the group now is not found, and the first entry stays chosen.
    const int m = fuser->findData(m_edited->member);
    if (m >= 0)
        fuser->setCurrentIndex(m);
    // Days 1 to 7 become positions 0 to 6, so day 3 selects position 2. A day outside that range,
    // such as 0 or 8, gives -1, which leaves the box without a choice, and apply() reads that back
    // as 0.
    fstart_day->setCurrentIndex(m_edited->start_day - 1 >= 0 && m_edited->start_day <= 7 ? m_edited->start_day - 1
                                                                                         : -1);
    fstop_day->setCurrentIndex(m_edited->stop_day - 1 >= 0 && m_edited->stop_day <= 7 ? m_edited->stop_day - 1 : -1);
    // A picker cannot show an invalid time, so a row without one starts at noon, as a new row
    // does.
    fstart_time->setTime(m_edited->start_time.isValid() ? m_edited->start_time : QTime(12, 0));
    fstop_time->setTime(m_edited->stop_time.isValid() ? m_edited->stop_time : QTime(12, 0));
}

bool frmAddOncall::eventFilter(QObject* watched, QEvent* e)
{
    // A picker holds its time to the minute once the focus leaves it.
    if (e->type() == QEvent::FocusOut)
        if (auto* t = qobject_cast<QTimeEdit*>(watched))
            t->setTime(to_minute(t->time()));
    // The event goes on after the rounding, so the picker still handles its loss of focus.
    return DialogFrame::eventFilter(watched, e);
}

void frmAddOncall::apply()
{
    const int m = fuser->currentIndex();
    if (!m_edited && m < 0) {
        accept();  // no member to add: nothing is added
        return;
    }
    // An edit starts from a copy of the stored row, so whatever the form has no box for is carried
    // over unchanged.
    OnCallRow r = m_edited.value_or(OnCallRow{});
    // An edited row keeps its own group, even an empty one, for which the grid shows the window's
    // group.
    r.group = m_edited ? m_edited->group : m_group;
    // Position -1 gets this far only in an edit, when the group has no members; the row then goes
    // back with an empty member and label.
    r.member = m >= 0 ? m_members[size_t(m)].short_name : QString();
    r.label = m >= 0 ? m_members[size_t(m)].label : QString();
    r.start_day = fstart_day->currentIndex() + 1;  // 0 when no day is chosen
    r.stop_day = fstop_day->currentIndex() + 1;
    r.start_time = fstart_time->time();
    r.stop_time = fstop_time->time();
    // The result is set on this path alone. The early accept() above leaves it empty, which is why
    // the callers test result() as well as the return code of exec().
    m_result = r;
    accept();
}

}  // namespace groups
