// "Add Group" and "Edit Group" offscreen, driven with key presses: the proposed short name, the
// messages and what stays in the boxes, the edit that clears On-Call.
#include "groups_ui_fixture.h"

#include "twp/groups/ui/group_editor.h"
#include "twp/groups/ui/oncall_windows.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using namespace groups;

namespace groups_ui_test {
namespace {

// Drives the windows that add and edit a group in-process, with simulated keys and clicks, and
// compares prompts, box contents and stored rows. Rows are seeded through the fixture's helpers
// before a window is made, because add_group looks at the directory while it is constructed and
// edit_group::open looks up the short name it is given. A handler for a window opened by a button
// has to be registered before the click. Changes count as stored only when a query on the tables
// shows them.
class GroupEditorTest : public GroupsUi {};

TEST_F(GroupEditorTest, EmptyDirectoryClosesAddGroupAtOnce)
{
    add_group w(db());
    // The message is expected from the constructor, before the window is shown.
    EXPECT_EQ(prompts.texts(), QStringList{"At Least One Recipient Must Be Setup First"});
    w.show();
    QApplication::setActiveWindow(&w);
    // Waiting runs the event loop, which lets the window close itself after show().
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }));
}

TEST_F(GroupEditorTest, AddGroupProposesTheShortNameAndStaysOpenForTheNext)
{
    group(QStringLiteral("others"), QStringLiteral("Others"));  // groups alone make a directory
    add_group w(db());
    show_active(&w);
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_FALSE(w.Command1->isEnabled());
    EXPECT_FALSE(w.btnOnCall->isEnabled());

    w.ffull_name->setFocus();
    QTest::keyClicks(w.ffull_name, QStringLiteral("Night Shift"));
    // Leaving the box makes the proposal: "Night Shift" is lowered and its space becomes an
    // underscore, giving "night_shift".
    QTest::keyClick(w.ffull_name, Qt::Key_Tab);
    EXPECT_EQ(w.fuser->text(), "night_shift");
    EXPECT_TRUE(w.Command1->isEnabled());
    QTest::keyClick(w.fuser, Qt::Key_Tab);  // on to the comments, then the tick
    // The blanks at both ends are typed on purpose; the row below must hold "pager rota" without
    // them.
    QTest::keyClicks(w.fExtra1, QStringLiteral(" pager rota "));
    w.fon_call->setFocus();
    QTest::keyClick(w.fon_call, Qt::Key_Space);
    EXPECT_TRUE(w.btnOnCall->isEnabled());
    screenshot(&w, "add_group");
    QTest::keyClick(w.fon_call, Qt::Key_Return);  // the default button

    EXPECT_EQ(prompts.texts(), QStringList{"Group record added"});
    // Joined into one string, the ticked flag reads -1; the cleared flag selected by itself in the
    // Edit Group test reads "false".
    EXPECT_EQ(column(QStringLiteral("select tw_full_name || '|' || tw_extra1 || '|' || tw_on_call from tw_recipients "
                                    "where tw_name = 'night_shift'")),
              QStringList{"Night Shift|pager rota|-1"});
    for (QLineEdit* box : {w.ffull_name, w.fuser, w.fExtra1, w.fExtra2})
        EXPECT_TRUE(box->text().isEmpty());
    // The tick survives the reset of the texts, so the schedule button stays enabled, while
    // Command1 waits for a new entry.
    EXPECT_TRUE(w.fon_call->isChecked());
    EXPECT_TRUE(w.btnOnCall->isEnabled());
    EXPECT_FALSE(w.Command1->isEnabled());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w.ffull_name);
}

TEST_F(GroupEditorTest, AddGroupRefusalsKeepTheTypedTexts)
{
    recipient(QStringLiteral("alice"), QStringLiteral("Alice"));
    add_group w(db());
    show_active(&w);
    struct Case {
        const char* description;
        const char* short_name;
        const char* message;
        const char* box_after;  // the Short Name box after Apply
    } cases[] = {
        {"Day Shift", "ops team", "Illegal Characters in the Short Name", "ops team"},
        {"Day Shift", "o'neil@x", "Illegal Characters in the Short Name", "o`neil@x"},
        {"Day (Shift)", "day", "Illegal Characters in Description", "day"},
        {"Day Shift", "ALICE", "That Short Name is already in use", "alice"},  // left: lowered
    };
    // One window serves all the cases, so a refusal must also leave it usable for the next. The
    // box can change although the entry is refused: "o'neil@x" comes back with a backquote for the
    // apostrophe, and "ALICE" is lowered to "alice", which then matches the seeded recipient.
    for (const Case& c : cases) {
        prompts.clear();
        w.ffull_name->setText(QString::fromUtf8(c.description));
        w.fuser->setFocus();
        w.fuser->setText(QString::fromUtf8(c.short_name));
        // Enabled by hand, as a disabled button would ignore the click and no message would come.
        w.Command1->setEnabled(true);
        // Clicked as a user clicks it: the Short Name box is left for the button.
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8(c.message)}) << c.short_name;
        EXPECT_EQ(w.fuser->text(), QString::fromUtf8(c.box_after));
        EXPECT_EQ(w.ffull_name->text(), QString::fromUtf8(c.description));
    }
    // None of the four refusals may have added a row.
    EXPECT_EQ(column(QStringLiteral("select tw_name from tw_recipients")), QStringList{"alice"});
}

TEST_F(GroupEditorTest, ClearingOnCallInEditGroupRemovesTheRowsAndCloses)
{
    group(QStringLiteral("desk"), QStringLiteral("Help Desk"), true);
    oncall(QStringLiteral("desk"), QStringLiteral("alice"), 1, QTime(8, 0), 1, QTime(9, 0));
    // With no parent the test owns the window, so it can still be questioned after it has closed.
    std::unique_ptr<edit_group> w(edit_group::open(db(), QStringLiteral("desk"), nullptr));
    ASSERT_TRUE(w);
    show_active(w.get());
    EXPECT_EQ(w->windowTitle(), "Edit Group");
    // The short name is what the on-call row refers to, so an existing group's is not open to
    // editing.
    EXPECT_FALSE(w->fuser->isEnabled());
    EXPECT_TRUE(w->btnOnCall->isEnabled());
    EXPECT_EQ(w->ffull_name->text(), "Help Desk");
    screenshot(w.get(), "edit_group");
    w->fon_call->setFocus();
    QTest::keyClick(w->fon_call, Qt::Key_Space);
    EXPECT_FALSE(w->btnOnCall->isEnabled());
    QTest::keyClick(w->fon_call, Qt::Key_Return);
    EXPECT_FALSE(w->isVisible());
    // The schedule row seeded above must go together with the tick.
    EXPECT_EQ(column(QStringLiteral("select count(*) from tw_oncalltable")), QStringList{"0"});
    EXPECT_EQ(column(QStringLiteral("select tw_on_call from tw_recipients")), QStringList{"false"});
    // An unknown short name yields a null pointer instead of an empty editor.
    EXPECT_FALSE(edit_group::open(db(), QStringLiteral("nobody"), nullptr));
}

TEST_F(GroupEditorTest, OnCallTickedByAScreenReaderOffersTheSchedule)
{
    recipient(QStringLiteral("alice"), QStringLiteral("Alice"));
    add_group w(db());
    show_active(&w);
    // A screen reader's toggle action, which changes the tick without a click.
    QAccessibleInterface* tick = QAccessible::queryAccessibleInterface(w.fon_call);
    ASSERT_NE(tick, nullptr);
    ASSERT_NE(tick->actionInterface(), nullptr);
    tick->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(w.fon_call->isChecked());
    EXPECT_TRUE(w.btnOnCall->isEnabled());
    EXPECT_TRUE(w.Command1->isEnabled());
    // setChecked emits toggled but not clicked, so the schedule button has to follow the state of
    // the tick, not the click.
    w.fon_call->setChecked(false);
    EXPECT_FALSE(w.btnOnCall->isEnabled());
}

TEST_F(GroupEditorTest, OnCallScheduleOpensForTheNamedGroup)
{
    recipient(QStringLiteral("alice"), QStringLiteral("Alice"));
    group(QStringLiteral("desk"), QStringLiteral("Help Desk"), true);
    oncall(QStringLiteral("desk"), QStringLiteral("alice"), 2, QTime(8, 0), 6, QTime(17, 0));
    std::unique_ptr<edit_group> w(edit_group::open(db(), QStringLiteral("desk"), nullptr));
    show_active(w.get());
    bool seen = false;
    // No list has -1 rows, so a handler that never ran cannot pass for an empty schedule.
    int rows = -1;
    // Registered before the click because the schedule opens and closes within it; reject() is
    // what lets click() return.
    when_open<frmOnCallSched>(
        [&](frmOnCallSched* s) {
            rows = int(s->rows().size());
            s->reject();
        },
        &seen);
    w->btnOnCall->click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(rows, 1);
    // The editor must be usable again once the schedule has closed.
    EXPECT_TRUE(w->isEnabled());
}

}  // namespace
}  // namespace groups_ui_test
