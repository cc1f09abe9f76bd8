// The on-call schedule and its row editor offscreen: a row added with the defaults, the check that
// refuses a bad row before anything is deleted, Delete and Close, the pickers dropping seconds.
#include "groups_ui_fixture.h"

#include "twp/groups/ui/oncall_windows.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>

using namespace groups;

namespace groups_ui_test {
namespace {

// Gives every test the on-call group desk with two members and no schedule rows, since the base
// class empties tw_oncalltable. A test adds the rows it needs with oncall() before it builds a
// window.
class OnCallWindowsTest : public GroupsUi {
protected:
    void SetUp() override
    {
        // Must come first: it opens the database that db() returns and deletes the old directory
        // rows, which would take these inserts with them.
        GroupsUi::SetUp();
        recipient(QStringLiteral("alice"), QStringLiteral("Alice"));
        recipient(QStringLiteral("bob"), QStringLiteral("Bob"));
        group(QStringLiteral("desk"), QStringLiteral("Help Desk"), true);
        // Bob goes in before Alice, so a list that reads Alice, Bob cannot owe its order to the
        // inserts.
        member(QStringLiteral("desk"), QStringLiteral("bob"));
        member(QStringLiteral("desk"), QStringLiteral("alice"));
    }
    // Reads the table itself and not the grid, so it shows only what a window has written. The
    // sort by tw_recipient fixes the order for whole-list comparisons.
    QStringList stored()
    {
        return column(QStringLiteral(
            "select tw_group || '|' || tw_recipient || '|' || tw_start_day || '|' || tw_start_time || '|' || "
            "tw_stop_day || '|' || tw_stop_time from tw_oncalltable order by tw_recipient"));
    }
    // Every cell of the row must hold an item, because item() returns null for a cell that was
    // never set.
    static QStringList row_texts(const QTableWidget* g, int r)
    {
        QStringList out;
        for (int c = 0; c < g->columnCount(); ++c)
            out << g->item(r, c)->text();
        return out;
    }
};

TEST_F(OnCallWindowsTest, RowAddedWithTheDefaultsIsStoredOnApply)
{
    frmOnCallSched w(db(), QStringLiteral("desk"));
    show_active(&w);
    EXPECT_EQ(w.OnCallGrid->rowCount(), 0);
    QStringList members;
    QString caption;
    // Has to be armed before the key press below: the editor is modal, so that call returns only
    // after the editor has closed. The captured locals are still alive then.
    when_open<frmAddOncall>([&](frmAddOncall* e) {
        caption = e->windowTitle();
        for (int i = 0; i < e->fuser->count(); ++i)
            members << e->fuser->itemText(i);
        screenshot(e, "frmAddOncall");
        // Return in the member box is enough to accept the editor with its defaults.
        QTest::keyClick(e->fuser, Qt::Key_Return);
    });
    w.btnAdd->setFocus();
    QTest::keyClick(w.btnAdd, Qt::Key_Space);
    EXPECT_EQ(caption, "Add Schedule");
    EXPECT_EQ(members, QStringList({"Alice", "Bob"}));
    ASSERT_EQ(w.OnCallGrid->rowCount(), 1);
    const QStringList cells = row_texts(w.OnCallGrid, 0);
    EXPECT_EQ(cells[0], "desk");
    // The grid shows the member's full name, while the table keeps the short one: Alice here,
    // alice in the stored row.
    EXPECT_EQ(cells[1], "Alice");
    EXPECT_EQ(cells[2], "Sunday");
    EXPECT_EQ(cells[3], time_text(QTime(12, 0)));
    EXPECT_EQ(cells[4], "Sunday");
    EXPECT_TRUE(stored().isEmpty());  // the grid is a working copy
    screenshot(&w, "frmOnCallSched");

    w.btnAccept->click();
    EXPECT_FALSE(w.isVisible());
    // Sunday is stored as day 1, and a time of day is stored on the date 1899-12-30, so the
    // default noon reads 1899-12-30 12:00:00.
    EXPECT_EQ(stored(), QStringList{"desk|alice|1|1899-12-30 12:00:00|1|1899-12-30 12:00:00"});
}

TEST_F(OnCallWindowsTest, ApplyRefusesABadRowAndKeepsTheStoredSet)
{
    oncall(QStringLiteral("desk"), QStringLiteral("bob"), 2, QTime(8, 0), 6, QTime(17, 0));
    oncall(QStringLiteral("desk"), QStringLiteral("alice"), 0, QTime(8, 0), 0, QTime(22, 0));  // repaired: day 0
    const QStringList before = stored();
    frmOnCallSched w(db(), QStringLiteral("desk"));
    show_active(&w);
    ASSERT_EQ(w.OnCallGrid->rowCount(), 2);
    // Bob's row was inserted first, yet Alice's is at the top, so grid row 0 is the one with day
    // 0.
    EXPECT_EQ(row_texts(w.OnCallGrid, 0)[1], "Alice");
    EXPECT_EQ(row_texts(w.OnCallGrid, 0)[2], "");  // no day shown for 0
    w.btnAccept->click();
    // The message counts rows from one: grid row 0 is reported as Row 1.
    EXPECT_EQ(prompts.texts(), QStringList{"Row 1 of the schedule needs a start day and a stop day."});
    EXPECT_TRUE(w.isVisible());
    // The refused Apply leaves the bad row selected, and the Enter key further down relies on that
    // to open the right row.
    EXPECT_TRUE(w.OnCallGrid->item(0, 0)->isSelected());
    EXPECT_EQ(stored(), before);

    // Mend the row in the editor: pick the days, keep the rest.
    when_open<frmAddOncall>([](frmAddOncall* e) {
        EXPECT_EQ(e->windowTitle(), "Edit Schedule");
        EXPECT_EQ(e->fuser->currentText(), "Alice");
        // Day 0 matches no entry of the day box, so nothing is chosen.
        EXPECT_EQ(e->fstart_day->currentIndex(), -1);
        // The stored day is the box's index plus one: index 1 becomes day 2, and index 2 for the
        // stop day becomes day 3.
        e->fstart_day->setCurrentIndex(1);
        e->fstop_day->setCurrentIndex(2);
        e->btnApply->click();
    });
    QTest::keyClick(w.OnCallGrid, Qt::Key_Return);  // Enter on the grid edits the selected row
    // Forgets the refusal recorded above, so the next check covers the second Apply alone.
    prompts.clear();
    w.btnAccept->click();
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_EQ(stored(),
              QStringList({"desk|alice|2|1899-12-30 08:00:00|3|1899-12-30 22:00:00",
                           "desk|bob|2|1899-12-30 08:00:00|6|1899-12-30 17:00:00"}));
}

TEST_F(OnCallWindowsTest, DeleteThenCloseLeavesTheDatabase)
{
    oncall(QStringLiteral("desk"), QStringLiteral("bob"), 2, QTime(8, 0), 6, QTime(17, 0));
    oncall(QStringLiteral("desk"), QStringLiteral("alice"), 1, QTime(8, 0), 1, QTime(22, 0));
    const QStringList before = stored();
    frmOnCallSched w(db(), QStringLiteral("desk"));
    show_active(&w);
    // Delete works on all selected rows at once, so a single click empties the grid.
    w.OnCallGrid->selectAll();
    w.btnDelete->click();
    EXPECT_EQ(w.OnCallGrid->rowCount(), 0);
    w.btnCancel->click();
    EXPECT_EQ(stored(), before);
    // Apply with the empty grid deletes every row of the group.
    frmOnCallSched again(db(), QStringLiteral("desk"));
    // This window reads the database afresh, so both rows are back after the Close above. It is
    // never shown; click() does not need a visible window.
    again.OnCallGrid->selectAll();
    again.btnDelete->click();
    again.btnAccept->click();
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(OnCallWindowsTest, PickerDropsSecondsWhenLeft)
{
    // Opened directly and not through the schedule's modal call, so the test can drive it without
    // when_open.
    frmAddOncall e(db(), QStringLiteral("desk"), nullptr);
    show_active(&e);
    // A time set by code keeps its 45 seconds at first; they go when the focus leaves the picker,
    // giving 9:30:00.
    e.fstart_time->setTime(QTime(9, 30, 45));
    e.fstart_time->setFocus();
    e.fstop_day->setFocus();  // Tab in a time picker moves between its sections
    EXPECT_EQ(e.fstart_time->time(), QTime(9, 30));
    EXPECT_EQ(e.fstop_time->time(), QTime(12, 0));
    EXPECT_EQ(e.fstop_day->currentText(), "Sunday");
}

TEST_F(OnCallWindowsTest, GroupWithoutMembersAddsNothing)
{
    // The group has no rows in tw_groups, so the editor has no member to offer and its Apply
    // yields no row.
    group(QStringLiteral("empty"), QStringLiteral("Empty"), true);
    frmOnCallSched w(db(), QStringLiteral("empty"));
    show_active(&w);
    when_open<frmAddOncall>([](frmAddOncall* e) { e->btnApply->click(); });
    w.btnAdd->click();
    EXPECT_EQ(w.OnCallGrid->rowCount(), 0);
}

}  // namespace
}  // namespace groups_ui_test
