// The menu items with their password gates and the windows they open, the status-bar clicks, the
// list headings, the help boxes and the Activity Monitor item.
#include "heartbeat_fixture.h"

#include "twp/mainwin/ui/counter_bar.h"
#include "twp/mainwin/help_texts.h"
#include "twp/mainwin/ui/message_box_edit.h"

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>

using namespace heartbeat_test;
using core::AccessPassword;

namespace {

// Fires the main window's menu actions, panel clicks and heading clicks, then compares what was
// recorded with tables of expected results. Each test sets any passwords first, opens the main
// window with hooks, and then triggers actions found by object name. With the recording hooks,
// opening a window runs a factory that writes a line into `opened` and shows nothing, while
// password prompts land in `asked` and message boxes in the fixture's `prompter`. The three lists
// build up until a test clears them, so the order of clearing and triggering decides what a
// comparison covers.
class Menus : public HeartbeatFixture {
protected:
    // Every window of the table, recorded as it opens with what its constructor is handed.
    mainwin::SendFormHooks recordingHooks()
    {
        // Starts from the program's own hooks, so whatever is not a window factory stays as the
        // fixture sets it.
        mainwin::SendFormHooks h = programHooks();
        for (const core::WindowInfo& info : core::window_infos()) {
            // The name is copied into the lambda because the factory runs long after this loop.
            // `w` is reached through `this` for the same reason: the hooks are built before open()
            // has made the main window, so it must be read when a window opens.
            h.windows.add(info.id, [this, name = QString(info.name)](const core::WindowContext& c) -> QWidget* {
                using Job = core::WindowParams::Job;
                const core::WindowParams& p = c.params;
                QString seen = name;
                // A mode is spelled out only for the windows whose job matters. A job outside the
                // expected ones gives " ?", which matches no row of the tables, so a wrong job
                // fails the comparison instead of passing unseen.
                if (name == "list_carriers" || name == "list_recipients")
                    seen += p.job == Job::Edit ? " edit" : p.job == Job::Delete ? " delete" : " ?";
                if (name == "frmAddCarrier" || name == "frmAddRecipient")
                    seen += p.job == Job::Add ? " add" : " ?";
                // Two flags, Edit and Members, printed as 1 or 0: editing groups gives
                // "list_groups 1/0", members "list_groups 0/1", and deleting, which is neither,
                // "list_groups 0/0".
                if (name == "list_groups")
                    seen += QString(" %1/%2").arg(p.job == Job::Edit).arg(p.job == Job::Members);
                if (name == "frmReports" || name == "frmRecipientList")
                    seen += QString(" %1").arg(p.report_type);
                // Read while the factory runs, so it tells whether the main window was already
                // disabled before the new window was made, not after.
                if (!w->main_enabled())
                    seen += " (main disabled)";
                opened << seen;
                return nullptr;  // seen, not shown
            });
        }
        return h;
    }

    // The tests call this before open(), so the password is in place when the main window is
    // built.
    void setPassword(AccessPassword which, const QString& clear)
    {
        core::set_access_password(core::settings_store(), core::password_state(), which, clear);
    }
    // The answers of the password prompt, in order; the prompts it showed go to `asked`.
    void answer(QStringList entries)
    {
        // The asker reads this member at each prompt, so a later call to answer() replaces what is
        // left of the earlier entries. `asked` is not emptied here; a test that counts prompts
        // clears it itself.
        answers = std::move(entries);
        core::set_password_asker([this](const QString& prompt) -> std::optional<QString> {
            asked << prompt;
            // An empty list stands for Cancel, so answer({}) refuses every prompt and a prompt
            // beyond the last entry is refused too.
            if (answers.isEmpty())
                return std::nullopt;
            return answers.takeFirst();
        });
    }
    // Looks the action up by its object name, so the names in the tables must match those of the
    // actions exactly.
    QAction* item(const char* name) { return w->findChild<QAction*>(name); }

    QStringList opened;
    QStringList asked;
    QStringList answers;
};

TEST_F(Menus, EachItemOpensItsWindowWithItsModes)
{
    open(recordingHooks());
    // Any prompt would be cancelled and its window would not open, so a gate that asks with no
    // password set shows up both in `opened` and in `asked`.
    answer({});
    struct Case {
        const char* item;
        QString opened;
    } cases[] = {
        {"import_tidewell32", "frmImportTdw32"},
        {"import_relayhub", "frmImportRH"},
        {"import_text", "frmImportText"},
        {"export_relayhub", "frmExportToNet"},
        {"export_text", "frmExportText"},
        {"setup_general", "setup_form"},
        {"setup_modem", "modem_setup"},
        {"setup_display", "frmDisplayOptions"},
        {"setup_passwords", "frmPasswordSetup"},
        {"setup_user_global", "frmGlobalSettings"},
        {"presets", "frmMorePresets (main disabled)"},
        {"modem_scan", "frmModemScan (main disabled)"},
        {"port_scan", "frmPortScan (main disabled)"},
        {"carriers_add", "frmAddCarrier add"},
        {"carriers_edit", "list_carriers edit"},
        {"carriers_delete", "list_carriers delete"},
        {"recipients_add", "frmAddRecipient add"},
        {"recipients_edit", "list_recipients edit"},
        {"recipients_delete", "list_recipients delete"},
        {"groups_add", "add_group"},
        {"groups_edit", "list_groups 1/0"},
        {"groups_delete", "list_groups 0/0"},
        {"groups_members", "list_groups 0/1"},
        {"scheduled", "sched_form"},
        {"pending", "pending_form"},
        {"sent", "sent_form"},
        {"bad", "bad_form"},
        {"history", "log_form"},
        {"log", "modem_log_form"},
        {"rptSentRecipient", "frmReports 1"},
        {"rptSentDate", "frmReports 2"},
        {"rptSentCarrier", "frmReports 3"},
        {"mnuScheduledRecipient", "frmReports 11"},
        {"rptScheduledDate", "frmReports 12"},
        {"rptScheduledCarrier", "frmReports 13"},
        {"mnuStatisticsRecipient", "frmReports 21"},
        {"mnuStatisticsDate", "frmReports 22"},
        {"mnuStatisticsCarrier", "frmReports 23"},
        {"mnuListRecipients", "frmRecipientList 31"},
        {"mnuListGroups", "frmRecipientList 32"},
        {"mnuListCarriers", "frmRecipientList 33"},
        {"folders", "frmFolders"},
        {"about", "about_form"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Cleared for each row, so the comparison demands exactly one window per item. That the
        // carriers_add row expects no "(main disabled)" right after port_scan also shows that the
        // main window is enabled again when a factory returns no window.
        opened.clear();
        item(c.item)->trigger();
        EXPECT_EQ(opened, QStringList{c.opened});
    }
    EXPECT_TRUE(asked.isEmpty());  // no password is set
    EXPECT_TRUE(prompter.shown().empty());
}

TEST_F(Menus, GatesAskWithTheirPromptAndARefusalOpensNothing)
{
    // Both passwords are set, so the items of either level have something to ask for.
    setPassword(AccessPassword::Admin, "adm");
    setPassword(AccessPassword::Super, "sup");
    open(recordingHooks());
    struct Case {
        const char* item;
        QString prompt;
    } cases[] = {
        {"import_tidewell32", "A password is required to import data"},
        {"import_text", "A password is required to import data"},
        {"export_text", "A password is required to export data"},
        {"setup_general", "A password is required for the setup screens"},
        {"setup_user_global", "A password is required for the setup screens"},
        {"carriers_add", "A password is required to add carriers"},
        {"carriers_edit", "A password is required to edit carriers"},
        {"carriers_delete", "A password is required to delete carriers"},
        {"recipients_add", "A password is required to add recipients"},
        {"recipients_edit", "A password is required to edit recipients"},
        {"recipients_delete", "A password is required to delete recipients"},
        {"groups_add", "A password is required to add groups"},
        {"groups_edit", "A password is required to edit groups"},
        {"groups_delete", "A password is required to delete groups"},
        {"groups_members", "A password is required to edit groups"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        asked.clear();
        answer({});  // Cancel
        item(c.item)->trigger();
        EXPECT_EQ(asked, QStringList{c.prompt});
        // `opened` is not cleared within this loop, so a window that slipped through in one row
        // fails the later rows as well.
        EXPECT_TRUE(opened.isEmpty());
    }
    // One wrong entry and then nothing: should the prompt come again, the emptied list cancels it.
    answer({"wrong"});
    item("groups_edit")->trigger();
    EXPECT_TRUE(opened.isEmpty());

    // "To Relayhub" writes carrier passwords out: it asks as "To Text File" does. The super-user
    // password opens level 0 but not the setup screens.
    asked.clear();
    // The first entry serves the export. The second is left for whichever later item asks; the
    // checks below look at what opened, not at which item used it up.
    answer({"sup", "sup"});
    item("export_relayhub")->trigger();
    EXPECT_EQ(asked, QStringList{"A password is required to export data"});
    EXPECT_EQ(opened, QStringList{"frmExportToNet"});
    item("carriers_delete")->trigger();
    item("setup_display")->trigger();
    // setup_display leaves no entry: neither a remembered super-user password nor a typed one gets
    // past the setup gate.
    EXPECT_EQ(opened, (QStringList{"frmExportToNet", "list_carriers delete"}));
}

TEST_F(Menus, OnceTheAdministratorPasswordIsTypedNothingAsksAgain)
{
    setPassword(AccessPassword::Admin, "adm");
    open(recordingHooks());
    // A single entry for three items behind two kinds of gate. A second prompt would be added to
    // `asked` and cancelled, and its window would be absent from `opened`.
    answer({"adm"});
    item("setup_passwords")->trigger();
    item("setup_modem")->trigger();
    item("groups_members")->trigger();
    EXPECT_EQ(asked, QStringList{"A password is required for the setup screens"});
    EXPECT_EQ(opened, (QStringList{"frmPasswordSetup", "modem_setup", "list_groups 0/1"}));
}

TEST_F(Menus, ItemsOfWindowsNotBuiltAreDisabledAndAskNoPassword)
{
    setPassword(AccessPassword::Admin, "adm");
    // The program's windows but the two preset windows, as if still to come.
    mainwin::SendFormHooks h = programHooks();
    // Filled from the factories in `h.windows`, which must stay untouched until the loop ends
    // because find() hands out pointers that are read here. Windows without a factory are skipped.
    core::WindowFactories partial;
    for (const core::WindowInfo& info : core::window_infos()) {
        const bool toCome = info.id == core::WindowId::frmMorePresets || info.id == core::WindowId::preset_form;
        if (const core::WindowFactory* make = h.windows.find(info.id); make && !toCome)
            partial.add(info.id, *make);
    }
    h.windows = partial;
    mainwin::send_form& f = open(h);
    answer({});
    for (const char* name : {"presets"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(item(name)->isEnabled());
        // Triggering a disabled QAction does nothing, so neither a prompt nor a box may follow.
        item(name)->trigger();
    }
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_TRUE(item("exit")->isEnabled());
    EXPECT_TRUE(item("check_spell")->isEnabled());
    // Openers outside the menus say that the part is not there yet.
    QTest::mousePress(f.btnProg[0], Qt::RightButton);
    EXPECT_EQ(prompter.texts(), QStringList(1, "This part of Tidewell Pro is not there yet."));
    EXPECT_TRUE(asked.isEmpty());
    // The preset editor opens with the main window disabled; when it cannot open, the main window
    // must not be left without input.
    EXPECT_TRUE(f.main_enabled());
}

TEST_F(Menus, CheckSpellingFromTheMenuSaysWhenItIsOffADoubleClickSaysNothing)
{
    mainwin::send_form& f = open();
    // The double click comes first, while the prompter is still empty, so the one box counted
    // below can only be the menu item's. The event goes to the viewport, where a Qt text edit
    // receives its mouse input.
    QTest::mouseDClick(f.message->viewport(), Qt::LeftButton);
    EXPECT_TRUE(prompter.shown().empty());
    item("check_spell")->trigger();
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].title, "Spell Checking Not Enabled");
}

TEST_F(Menus, StatusBarClicks)
{
    mainwin::send_form& f = open(recordingHooks());
    prompter.script({platform::Answer::No});
    struct Case {
        int panel;
        bool right;
        QStringList opened;
        QStringList boxes;
    } cases[] = {
        {1, false, {}, {}},
        {2, false, {"sched_form"}, {}},
        {2, true, {"sched_form"}, {}},
        {3, false, {"pending_form"}, {}},
        {3,
         true,
         {},
         {"Are you sure you want to cancel all the pending messages (not scheduled or repeating messages)?"}},
        {4, true, {"sent_form"}, {}},
        {5, false, {"bad_form"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        opened.clear();
        prompter.clear();
        // The No is queued anew for each row. Only the right click on panel 3 asks, and the
        // refusal lets the test look at the question without cancelling anything.
        prompter.script({platform::Answer::No});
        // A real click on the panel: the press, then the release that makes the panel click.
        QWidget* panel = f.sbrCounters->panel(c.panel);
        const Qt::MouseButton b = c.right ? Qt::RightButton : Qt::LeftButton;
        QTest::mouseClick(panel, b);
        // The flag must follow the button of the latest click, so the left click on panel 3 has to
        // turn it off again after the right click on panel 2.
        EXPECT_EQ(f.status_right_click, c.right);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(prompter.texts(), c.boxes);
    }
    // The right click's cancel-all does not suppress the next failure warning.
    EXPECT_FALSE(f.work().counters.suppress_failure_warning);
}

TEST_F(Menus, HeadingsPutTheFocusOnTheirList)
{
    mainwin::send_form& f = open();
    // The two clicks send the focus to different lists, so the second check cannot pass on focus
    // left over from the first.
    QTest::mouseClick(f.Label3, Qt::LeftButton);
    EXPECT_TRUE(f.picked->hasFocus());
    QTest::mouseClick(f.Label2, Qt::LeftButton);
    EXPECT_TRUE(f.unpicked->hasFocus());
}

TEST_F(Menus, HelpBoxes)
{
    open();
    item("keyboard_shortcuts")->trigger();
    item("mouse_shortcuts")->trigger();
    item("Contents")->trigger();  // no help file in the program folder
    // Boxes are kept in the order shown, so the indexes below follow the three triggers above.
    ASSERT_EQ(prompter.shown().size(), 3u);
    EXPECT_EQ(prompter.shown()[0].title, "Keyboard Shortcuts");
    EXPECT_TRUE(
        prompter.shown()[0].text.startsWith("Abort All Messages\t\t\tCtrl-A\r\nSend Message\t\t\tAlt-Enter\r\n"));
    EXPECT_TRUE(prompter.shown()[0].text.endsWith("Filter Recipients\t\t\tCtrl-F\r\n"));
    // The text ends with a line break, so nine breaks mean nine lines; a shortcut added to the box
    // changes this number.
    EXPECT_EQ(prompter.shown()[0].text.count("\r\n"), 9);
    EXPECT_EQ(prompter.shown()[1].title, "Mouse Shortcuts");
    EXPECT_TRUE(prompter.shown()[1].text.endsWith("Autoscroll Monitor Log\tRight-Click in Activity Monitor\r\n"));
    EXPECT_EQ(prompter.shown()[1].text.count("\r\n"), 12);
    EXPECT_EQ(prompter.shown()[2].text, "Unable to open help file");
    EXPECT_EQ(prompter.shown()[2].title, "Help Not Available");
    // With the help file absent, no outside program may be started before the box is shown.
    EXPECT_EQ(processes.starts, 0);
}

TEST_F(Menus, ActivityMonitorToggle)
{
    mainwin::send_form& f = open();
    QWidget monitor;
    f.set_monitor(&monitor);
    QAction* toggle = item("view_connection_monitor");
    // Fixes the starting state whatever the settings gave. Each trigger flips the check mark, so
    // the first one shows the monitor and the second hides it.
    toggle->setChecked(false);
    toggle->trigger();
    EXPECT_TRUE(monitor.isVisible());
    // Compared with zero, not with one value, because a set flag may be stored as any nonzero
    // number.
    EXPECT_NE(core::get_setting_flag("display", "connection_monitor_visible"), 0);
    toggle->trigger();
    EXPECT_FALSE(monitor.isVisible());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(core::get_setting_flag("display", "connection_monitor_visible"), 0);
}

}  // namespace
