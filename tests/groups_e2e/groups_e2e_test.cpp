// The real main program on a virtual display, driven through the accessibility bus as a screen
// reader user would: a group made in "Add Group", its members set in "Set Group Members", an
// on-call row added with the defaults; a message to the group reaches the member on call only;
// the group deleted; a drop file taken in while the quick preset editor is open.
#include "accessible_desktop.h"

#include "platform/db/database.h"
#include "platform/ipc/main_window_client.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/program_run.h"
#include "twp/schema/create_database.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace groups_e2e {
namespace {

using Node = AccessibleDesktop::Node;

// Each test gets its own desktop, folders, database and running program. The helpers drive the
// program through `desktop` and read the outcome through `db`, the test's own connection to the
// database file in the global folder. ASSERT in a void helper such as menu, press or type ends
// only that helper: the failure is recorded but the test body goes on, so the body checks what it
// needs next for itself.
class GroupsOnTheDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(desktop.ready()) << desktop.error().toStdString();
        ASSERT_TRUE(run.installEngine(QStringLiteral(TW_STANDIN_ENGINE)));
        ASSERT_TRUE(QDir().mkpath(globalFolder()));
        // The database is created and filled before the program starts, so the program comes up
        // with both recipients already there.
        schema::CreateNewGlobalDatabase(globalFolder() + "twp.mdb");
        db = platform::db::Database::open(globalFolder() + "twp.mdb");
        // The loop makes "Alice" the full name of "alice" by putting the first letter in upper
        // case. tw_group 0 marks a person; the queries below pick out groups with tw_group <> 0.
        for (const char* name : {"alice", "bob"})
            db->execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_group, tw_ad_hoc) "
                        "VALUES (?, ?, '555', 'PageCo', 0, 0)",
                        {QString(name), QString(name).replace(0, 1, QString(name).at(0).toUpper())});

        app = desktop.start(run, QStringLiteral("twp"));
        ASSERT_TRUE(app.valid());
    }
    void TearDown() override { run.kill(); }

    QString programFolder() const { return run.programDir(); }
    // Ends in a slash because file names are appended to it directly.
    QString globalFolder() const { return folders.commonAppData() + "/Corvane/Tidewell Pro/5.0/"; }

    // A menu item of the main window, through its menu.
    void menu(const char* top, const char* item)
    {
        const Node m = desktop.find(app, "menu item", QString::fromUtf8(top));
        ASSERT_TRUE(m.valid()) << top;
        // Searched below the top menu, not below the whole program, so that an "Add" or "Edit"
        // elsewhere is not taken for this one.
        const Node i = desktop.find(m, "menu item", QString::fromUtf8(item));
        ASSERT_TRUE(i.valid()) << item;
        // press does not wait for the action, so the caller has to wait for the window the item
        // opens.
        ASSERT_TRUE(desktop.press(i));
    }
    // Gives an invalid node when no such dialog shows in time; callers test valid() before using
    // it.
    Node window(const char* caption) { return desktop.find(app, "dialog", QString::fromUtf8(caption), 30000); }
    void press(const Node& in, const char* button)
    {
        const Node b = desktop.find(in, "push button", QString::fromUtf8(button));
        ASSERT_TRUE(b.valid()) << button;
        ASSERT_TRUE(desktop.press(b)) << button;
    }
    void type(const Node& in, const char* box, const QString& text)
    {
        const Node b = desktop.find(in, "text", QString::fromUtf8(box));
        ASSERT_TRUE(b.valid()) << box;
        ASSERT_TRUE(desktop.set_text(b, text)) << box;
    }
    // Runs the query anew at each call, so it can be polled from waitFor. Only the first column is
    // returned, which is why the queries join several values into one with ||. No rows give an
    // empty list.
    QStringList column(const QString& sql)
    {
        QStringList out;
        platform::db::Recordset rs = db->query(sql);
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            out << rs.value(0).toString();
        return out;
    }
    bool gone(const char* caption)
    {
        // The timeout of 0 keeps find from waiting for the dialog to appear; waitFor does the
        // repeating. A dialog that has not opened yet also counts as gone, so call this only after
        // window() has found it.
        return twtest::waitFor([&] { return !desktop.find(app, "dialog", QString::fromUtf8(caption), 0).valid(); },
                               20000);
    }

    AccessibleDesktop desktop;
    twtest::TempFolders folders;
    // Built from folders, so folders has to be declared before it.
    twtest::ProgramRun run{folders};
    Node app;
    std::unique_ptr<platform::db::Database> db;
};

TEST_F(GroupsOnTheDesktop, OnCallGroupMadeThroughTheWindowsReachesTheMemberOnCall)
{
    // "Add Group": an on-call group.
    menu("Groups", "Add");
    Node add = window("Add Group");
    ASSERT_TRUE(add.valid());
    type(add, "Description", QStringLiteral("Support Desk"));
    type(add, "Short Name", QStringLiteral("support"));
    const Node tick = desktop.find(add, "check box", QStringLiteral("On-Call Group"));
    ASSERT_TRUE(desktop.press(tick));
    press(add, "Apply");
    // The press on Apply returns before the program has acted, so wait for the group's row before
    // comparing its values.
    ASSERT_TRUE(
        twtest::waitFor([&] { return !column("select tw_name from tw_recipients where tw_group <> 0").isEmpty(); }));
    // Only the names and the tick were entered; 1024 and 100 are the values the program fills in
    // itself. The ticked box is stored as -1.
    EXPECT_EQ(column("select tw_full_name || '|' || tw_on_call || '|' || tw_maxchars || '|' || tw_priority "
                     "from tw_recipients where tw_name = 'support'"),
              QStringList{"Support Desk|-1|1024|100"});
    press(add, "Close");
    ASSERT_TRUE(gone("Add Group"));

    // "Set Group Members": both recipients, moved with Space.
    menu("Groups", "Members");
    Node list = window("Group List");
    ASSERT_TRUE(list.valid());
    const Node groups = desktop.find(list, "table", QStringLiteral("Groups"));
    ASSERT_TRUE(desktop.select_row(groups, 0));
    press(list, "Edit");
    Node members = window("Set Group Members");
    ASSERT_TRUE(members.valid());
    const Node non = desktop.find(members, "list", QStringLiteral("Non-members"));
    // The keys go to whichever control has the keyboard focus, so the list must take it before
    // Space is typed. With row 0 selected, two presses are expected to move both recipients.
    ASSERT_TRUE(desktop.focus(non));
    ASSERT_TRUE(desktop.select_row(non, 0));
    const Node inGroup = desktop.find(members, "list", QStringLiteral("Members"));
    ASSERT_TRUE(inGroup.valid());
    ASSERT_TRUE(desktop.key("space space"));
    // Apply goes over the bus, the keys over the display: it waits for the keys' own effect, or it
    // may come first.
    ASSERT_TRUE(twtest::waitFor([&] { return desktop.row_count(inGroup) == 2; }))
        << desktop.row_count(inGroup) << " members";
    press(members, "Apply");
    ASSERT_TRUE(gone("Set Group Members"));
    EXPECT_EQ(column("select tw_group || '>' || tw_recipient from tw_groups order by tw_recipient"),
              QStringList({"support>alice", "support>bob"}));
    press(list, "Close");
    ASSERT_TRUE(gone("Group List"));

    // "Edit Group", "On-Call Schedule", "Add": a row with the defaults for the first member.
    menu("Groups", "Edit");
    list = window("Edit Group");
    ASSERT_TRUE(list.valid());
    ASSERT_TRUE(desktop.select_row(desktop.find(list, "table", QStringLiteral("Groups")), 0));
    press(list, "Edit");
    // The button is looked for below the whole program, since the window that Edit opens is not
    // looked up by its caption.
    ASSERT_TRUE(twtest::waitFor([&] { return desktop.find(app, "push button", "On-Call Schedule", 0).valid(); }));
    press(app, "On-Call Schedule");
    Node schedule = window("On-Call Schedule");
    ASSERT_TRUE(schedule.valid());
    press(schedule, "Add");
    Node row = window("Add Schedule");
    ASSERT_TRUE(row.valid());
    press(row, "Apply");
    ASSERT_TRUE(gone("Add Schedule"));
    press(schedule, "Apply");
    ASSERT_TRUE(gone("On-Call Schedule"));
    // Start and stop are the same moment, day 1 at 12:00. The test sets no clock, so the message
    // check below relies on this row putting alice on call whenever it runs. 1899-12-30 is the
    // zero date of OLE dates, so these values carry only a time of day.
    EXPECT_EQ(column("select tw_group || '|' || tw_recipient || '|' || tw_start_day || '|' || tw_start_time || '|' || "
                     "tw_stop_day || '|' || tw_stop_time from tw_oncalltable"),
              QStringList{"support|alice|1|1899-12-30 12:00:00|1|1899-12-30 12:00:00"});

    // A message to the group: the heartbeat makes one pending row, for the member on call.
    QFile drop(programFolder() + "/to-support.asc");
    ASSERT_TRUE(drop.open(QIODevice::WriteOnly));
    drop.write("support\r\nmonitor\r\ndisk full\r\n");
    // Closing writes out what QFile still buffers, so the whole message is on disk before the wait
    // begins.
    drop.close();
    ASSERT_TRUE(twtest::waitFor(
        [&] {
            return !column("select tw_recipient from tw_messages where tw_scheduled <> 0 and tw_sent = 0").isEmpty();
        },
        60000))
        << "messages: "
        << column("select tw_message_id || '|' || tw_recipient || '|' || tw_scheduled || '|' || tw_sent || '|' || "
                  "tw_error from tw_messages")
               .join(u';')
               .toStdString()
        << "\nprogram folder: " << QDir(programFolder()).entryList(QDir::Files).join(u',').toStdString();
    // The wait accepts any pending row; this check is the strict one. The list must be exactly
    // alice: a row for bob, who is also a member, would fail it, and so would a row with an error.
    EXPECT_EQ(column("select tw_recipient from tw_messages where tw_scheduled <> 0 and tw_sent = 0 and tw_error = 0"),
              QStringList{"alice"});

    // "Delete Group": the group's row and its own members go; its on-call rows and messages stay.
    const QStringList messages = column("select tw_message_id from tw_messages order by tw_message_id");
    menu("Groups", "Delete");
    list = window("Delete Group");
    ASSERT_TRUE(list.valid());
    ASSERT_TRUE(desktop.select_row(desktop.find(list, "table", QStringLiteral("Groups")), 0));
    press(list, "Delete");
    ASSERT_TRUE(
        twtest::waitFor([&] { return column("select tw_name from tw_recipients where tw_group <> 0").isEmpty(); }));
    EXPECT_EQ(column("select tw_name from tw_recipients order by tw_name"), QStringList({"alice", "bob"}));
    // Support was the only group, so removing its members leaves the whole table empty.
    EXPECT_TRUE(column("select tw_recipient from tw_groups").isEmpty());
    EXPECT_EQ(column("select tw_recipient from tw_oncalltable"), QStringList{"alice"});
    // Compared with the ids read just before the deletion, so a message lost or added meanwhile
    // fails here.
    EXPECT_EQ(column("select tw_message_id from tw_messages order by tw_message_id"), messages);
    press(list, "Close");
    ASSERT_TRUE(gone("Delete Group"));
}

TEST_F(GroupsOnTheDesktop, DropFileIsTakenInWhileTheQuickPresetEditorIsOpen)
{
    const Node prog = desktop.find(app, "push button", QStringLiteral("Prog 1"));
    ASSERT_TRUE(prog.valid());
    // A real mouse click on the display, because press on the bus can only trigger the button's
    // first action.
    ASSERT_TRUE(desktop.click(prog, 3));  // another than the left button programs it
    const Node editor = window("Prog 1 - Preprogrammed Text");
    ASSERT_TRUE(editor.valid());

    QFile drop(programFolder() + "/while-editing.asc");
    ASSERT_TRUE(drop.open(QIODevice::WriteOnly));
    drop.write("alice\r\nmonitor\r\nwhile editing\r\n");
    drop.close();
    ASSERT_TRUE(twtest::waitFor(
        [&] {
            // "while editing" is 13 characters long, so only the start of the stored text is
            // compared and anything after it is ignored.
            return !column("select tw_recipient from tw_messages where substr(tw_message, 1, 13) = 'while editing'")
                        .isEmpty();
        },
        60000));
    // Looks once, without waiting: the editor must still be open now that the message is stored,
    // or the test would not show that the file was taken in meanwhile.
    EXPECT_TRUE(desktop.find(app, "dialog", QStringLiteral("Prog 1 - Preprogrammed Text"), 0).valid());
    press(editor, "Close");
    ASSERT_TRUE(gone("Prog 1 - Preprogrammed Text"));
}

}  // namespace
}  // namespace groups_e2e
