// The main window driven through its controls: creation from the settings, picking entries with
// mouse and keyboard, the ad-hoc prompt, Send, the counter, the message limit and the closing.
#include "mainwin_fixture.h"
#include "twp/core/ui/window_procs.h"
#include "twp/mainwin/ui/counter_bar.h"
#include "twp/mainwin/ui/frm_adhoc.h"
#include "twp/mainwin/ui/frm_schedule.h"
#include "twp/mainwin/ui/message_box_edit.h"
#include "twp/mainwin/ui/send_form.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

using namespace core;
using namespace intake;
using namespace mainwin;
using core::picked_list;
using core::unpicked_list;

namespace {

// Drives the main window through its controls and checks the lists, the written message rows, the
// stored settings and the calls it makes to the rest of the program. Those calls go through
// hooks(), which puts counters and records in place of the scheduler, the counters' update, the
// info window and the program's end. Settings that creation must see are put before open(), which
// builds the window, fills the lists and waits until it is active. The recipient lists are reached
// through core functions, so the tests click in the views and compare the models. Modal dialogs
// block the click that opens them, so their answers are queued first.
class SendFormTest : public mainwin_test::MainwinDb {
protected:
    void SetUp() override
    {
        MainwinDb::SetUp();
        // The first flag marks a group, shown with "(G)", the second an ad-hoc recipient, shown
        // with "(A)". The number is the priority that Send writes into the row: 3 for jdoe, 1 for
        // ops. The captions, not these short names, decide the order of the lists.
        addRecipient("jdoe", "John Doe", false, false, 3);
        addRecipient("ops", "Operations", true, false, 1);
        addRecipient("field", "Field Tech", false, true, 9);
        addRecipient("zed", "Zed", false, false, 0);
    }

    void TearDown() override
    {
        // The window goes while the base fixture still stands, the reverse of the order in which
        // they came up; its hooks also point into this fixture.
        w.reset();
        MainwinDb::TearDown();
    }

    // Every function here captures this fixture, so a window built with them must not outlive it.
    SendFormHooks hooks()
    {
        SendFormHooks h;
        h.schedule_messages = [this] {
            ++scheduled;
            // Runs in the middle of Send, which lets a test change the window before Send has
            // finished.
            if (while_scheduling)
                while_scheduling();
        };
        h.update_counters = [this] { ++counted; };
        // Records what the window was asked to show and returns no window, so nothing opens over
        // the form and takes its focus.
        h.windows.add(core::WindowId::frmInfo, [this](const core::WindowContext& c) -> QWidget* {
            info.push_back({c.params.info_filter, c.params.info_name, c.params.info_group_label});
            return nullptr;
        });
        h.end_program = [this] { ++ended; };
        // Counts up before returning: starting from 700, the first Send gets 701.
        h.draw_unique = [this] { return ++unique; };
        h.update_integration_running = [this](int s) { running.push_back(s); };
        return h;
    }

    send_form& open()
    {
        // The new window is built before the assignment destroys an old one, so a test that opens
        // twice has to empty w in between.
        w = std::make_unique<send_form>(hooks());
        core::show_users();
        w->show();
        w->activateWindow();
        // Without an active window the focus checks and the keyboard tests would fail for reasons
        // of their own.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return *w;
    }

    QStringList shown(const core::RecipientListModel& m)
    {
        QStringList s;
        for (const auto& it : m.items())
            s << it.text();
        return s;
    }

    // Looks the caption up in the model behind the list and clicks the middle of that row, so the
    // view must show its rows in the model's order. If a caption occurs twice, the last one is
    // clicked.
    void click(QListView* list, const QString& text, Qt::KeyboardModifiers mods = {},
               Qt::MouseButton b = Qt::LeftButton)
    {
        const core::RecipientListModel& entries = list == w->unpicked ? unpicked_list() : picked_list();
        int row = -1;
        for (int i = 0; i < entries.count(); ++i)
            if (entries.item(i).text() == text)
                row = i;
        // Leaves just this helper: after a missing caption the test itself goes on, without the
        // click.
        ASSERT_GE(row, 0) << text.toStdString();
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        QTest::mouseClick(list->viewport(), b, mods, at);
    }

    // One request for the info window: filter is false for a Shift+click and true for a right
    // click, and group stays empty for a recipient that is no group.
    struct Info {
        bool filter;
        QString name, group;
    };
    std::unique_ptr<send_form> w;
    int scheduled = 0, counted = 0, ended = 0;
    long unique = 700;
    std::vector<Info> info;
    std::vector<int> running;
    // Runs inside Send where its scheduler does, as other windows' work may.
    std::function<void()> while_scheduling;
};

TEST_F(SendFormTest, CreationWithoutAStoredPlacement)
{
    send_form& f = open();
    EXPECT_EQ(f.windowTitle(), "Tidewell Pro");
    EXPECT_TRUE(f.view_connection_monitor->isChecked());
    // Nothing was stored, so these values were written by the window as it was created; a true
    // flag is stored as -1.
    EXPECT_EQ(core::get_setting_long("display", "connection_monitor_width"), 4000);
    EXPECT_EQ(core::get_setting_flag("display", "connection_monitor_visible"), -1);
    EXPECT_EQ(core::get_setting_flag("display", "connection_monitor_scroll"), -1);
    // The minimum outer size of the layout rules holds.
    EXPECT_GE(f.frameGeometry().width() * f.layout_scale(), kMinOuterWidth - f.layout_scale());
    // The frame is measured in whole pixels and the minimum is in twips, so rounding may cost up
    // to one pixel, which is what layout_scale stands for here.
    EXPECT_GE(f.frameGeometry().height() * f.layout_scale(), kMinOuterHeight - f.layout_scale());
    // Creation reports a 1 once; closing adds a 0, as the closing test shows.
    EXPECT_EQ(running, std::vector<int>{1});
    EXPECT_EQ(f.sbrCounters->panelText(3), "Pend:");
    EXPECT_EQ(f.send->text(), "SEND");
    // Creating the window does not start the timer; pressing Send does, even when Send refuses.
    EXPECT_FALSE(f.repeat_timer->isActive());
    EXPECT_EQ(core::main_window(), &f);
}

TEST_F(SendFormTest, CreationFromAStoredPlacementAndTheDisplayFlags)
{
    core::put_setting("display", "send_form_top", 1500);
    core::put_setting("display", "send_form_left", 3000);
    core::put_setting("display", "send_form_width", 12000);
    core::put_setting("display", "send_form_height", 9000);
    core::put_setting("display", "connection_monitor_visible", 0);
    core::put_setting("display", "remove_presets", -1);
    core::put_setting("display", "remove_options", 1);  // only True (-1) counts
    core::put_setting("display", "remove_logs", -1);
    core::put_setting("display", "remove_reports", -1);
    // Both sizes are switched on together to show which wins where; the checks at the end tell
    // them apart by the lists and the message box.
    core::put_setting("display", "large_font", -1);
    core::put_setting("display", "small_font", -1);
    send_form& f = open();
    EXPECT_FALSE(f.view_connection_monitor->isChecked());
    // Positions are stored in twips, left and top separately, and turned into pixels for the
    // window.
    EXPECT_EQ(f.pos(), QPoint(core::to_pixels(3000), core::to_pixels(1500)));
    EXPECT_EQ(f.frameGeometry().width(), core::to_pixels(12000));
    for (QPushButton* b : f.btnProg)
        EXPECT_FALSE(b->isVisible());
    EXPECT_FALSE(f.btnProgMore->isVisible());
    EXPECT_FALSE(f.presets->isVisible());
    // remove_options holds 1, which does not count as true, so the schedule button stays.
    EXPECT_TRUE(f.tbrSchedule->isVisible());
    for (QAction* a : {f.pending, f.bad, f.sent, f.scheduled, f.history, f.log})
        EXPECT_FALSE(a->isVisible());
    // Hiding the logs takes away the six entries above but not the connection monitor's, which
    // shares the setting's neighbourhood but not its effect.
    EXPECT_TRUE(f.view_connection_monitor->isVisible());
    EXPECT_FALSE(f.mnuReports->menuAction()->isVisible());
    // Small wins over large for the lists, the message keeps large.
    EXPECT_LT(f.unpicked->font().pointSizeF(), QApplication::font().pointSizeF());
    EXPECT_GT(f.message->font().pointSizeF(), QApplication::font().pointSizeF());
}

TEST_F(SendFormTest, ClicksMoveEntriesArrowKeysDoNot)
{
    send_form& f = open();
    EXPECT_EQ(shown(unpicked_list()), (QStringList{"(A) Field Tech", "(G) Operations", "John Doe", "Zed"}));

    click(f.unpicked, "John Doe");
    click(f.unpicked, "(G) Operations");
    // John Doe was clicked first yet stands second: Selected Recipients is kept in the order of
    // the captions, not of the clicks.
    EXPECT_EQ(shown(picked_list()), (QStringList{"(G) Operations", "John Doe"}));
    EXPECT_EQ(shown(unpicked_list()), (QStringList{"(A) Field Tech", "Zed"}));
    EXPECT_FALSE(f.pick_mouse_down);
    EXPECT_TRUE(f.main_enabled());

    click(f.picked, "John Doe");
    EXPECT_EQ(shown(picked_list()), (QStringList{"(G) Operations"}));
    EXPECT_EQ(unpicked_list().count(), 3);

    // A selection moved with the arrow keys moves nothing; Enter moves the selected entry.
    f.unpicked->setFocus();
    // John Doe is back in Recipients, so the rows are Field Tech, John Doe, Zed. From row 0 Down
    // reaches John Doe, and Enter moves that entry.
    f.unpicked->setCurrentIndex(f.unpicked->model()->index(0, 0));
    QTest::keyClick(f.unpicked, Qt::Key_Down);
    EXPECT_EQ(unpicked_list().count(), 3);
    QTest::keyClick(f.unpicked, Qt::Key_Return);
    EXPECT_EQ(shown(picked_list()), (QStringList{"(G) Operations", "John Doe"}));
    // The focus stays in the list after the move, so the next entry can be picked from the
    // keyboard at once.
    EXPECT_EQ(f.focusWidget(), f.unpicked);
}

TEST_F(SendFormTest, TheKeyboardPicksTheRowItIsShown)
{
    send_form& f = open();
    f.message->setFocus();
    // Ctrl+R: the list shows its first row selected; Down goes to the second, Enter moves it.
    const auto selected = [&] {
        // Gives a row only if exactly one is selected and it is also the current one, since Enter
        // acts on the current row while the user sees the selected one; anything else gives -1.
        const QModelIndexList s = f.unpicked->selectionModel()->selectedIndexes();
        return s.size() == 1 && s[0] == f.unpicked->currentIndex() ? s[0].row() : -1;
    };
    QTest::keyClick(&f, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(f.focusWidget(), f.unpicked);
    EXPECT_EQ(selected(), 0);
    QTest::keyClick(f.unpicked, Qt::Key_Down);
    EXPECT_EQ(selected(), 1);
    QTest::keyClick(f.unpicked, Qt::Key_Return);
    EXPECT_EQ(shown(picked_list()), QStringList{"(G) Operations"});
    EXPECT_EQ(f.focusWidget(), f.unpicked);
    // The moved row is gone, but some other row must be selected in its place, or the list would
    // show no row for the next Enter.
    EXPECT_GE(selected(), 0);

    // Ctrl+E refills the list while it has the focus: again its first row, selected.
    QTest::keyClick(f.unpicked, Qt::Key_E, Qt::ControlModifier);
    // Ctrl+E has put Operations back, so the second row is Operations again and the same two keys
    // pick it once more.
    EXPECT_EQ(picked_list().count(), 0);
    EXPECT_EQ(f.focusWidget(), f.unpicked);
    EXPECT_EQ(selected(), 0);
    QTest::keyClick(f.unpicked, Qt::Key_Down);
    QTest::keyClick(f.unpicked, Qt::Key_Return);
    EXPECT_EQ(shown(picked_list()), QStringList{"(G) Operations"});

    // Tab into Selected Recipients: its row is shown selected too.
    f.picked->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(f.picked->selectionModel()->selectedIndexes().size(), 1);
    QTest::keyClick(f.picked, Qt::Key_Return);
    // Enter works the other way round in this list: it takes the entry out.
    EXPECT_EQ(picked_list().count(), 0);
}

TEST_F(SendFormTest, AdhocRecipientsAskForTheirAddressAndStay)
{
    send_form& f = open();
    // Queues the reply to the next address prompt. It has to come before the click, which does not
    // return until the prompt is closed. pin and apply are captured by value because this function
    // has returned by the time the timer fires.
    auto answer = [](const QString& pin, bool apply) {
        QTimer::singleShot(0, [pin, apply] {
            auto* d = qobject_cast<frmAdhoc*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            d->fpin->setText(pin);
            QTest::mouseClick(apply ? d->btnApply : d->btnCancel, Qt::LeftButton);
        });
    };
    answer("555 1212", true);
    click(f.unpicked, "(A) Field Tech");
    // The same recipient picked again with another address makes a second entry; the cancelled
    // third prompt adds none.
    answer("999", true);
    click(f.unpicked, "(A) Field Tech");
    answer("123", false);
    click(f.unpicked, "(A) Field Tech");
    EXPECT_EQ(shown(picked_list()), (QStringList{"(A) Field Tech | 555 1212", "(A) Field Tech | 999"}));
    // Still found at row 0: picking an ad-hoc recipient copies it and leaves the original in
    // Recipients.
    EXPECT_EQ(unpicked_list().find_short_name("field"), 0);
    EXPECT_TRUE(f.main_enabled());
    EXPECT_FALSE(f.pick_mouse_down);

    // Taken out again, an ad-hoc pick does not go back to Recipients.
    click(f.picked, "(A) Field Tech | 999");
    EXPECT_EQ(picked_list().count(), 1);
    // Still four, since the original was there all along; putting the pick back would list it
    // twice.
    EXPECT_EQ(unpicked_list().count(), 4);
}

TEST_F(SendFormTest, ShiftClickAndRightClickOpenTheInfoWindow)
{
    send_form& f = open();
    click(f.unpicked, "(G) Operations", Qt::ShiftModifier);
    // Control added to Shift changes nothing: the info window is asked for and the entry stays.
    click(f.unpicked, "John Doe", Qt::ShiftModifier | Qt::ControlModifier);
    click(f.unpicked, "Zed", {}, Qt::RightButton);
    ASSERT_EQ(info.size(), 3u);
    EXPECT_FALSE(info[0].filter);
    EXPECT_EQ(info[0].name, "ops");
    EXPECT_EQ(info[0].group, "Operations");
    EXPECT_EQ(info[1].name, "jdoe");
    EXPECT_EQ(info[1].group, "");
    EXPECT_TRUE(info[2].filter);
    EXPECT_EQ(unpicked_list().count(), 4);  // nothing moved
    EXPECT_EQ(f.focusWidget(), f.unpicked);

    // An ordinary click first moves Zed across, so that there is an entry to right-click in the
    // other list.
    click(f.unpicked, "Zed");
    click(f.picked, "Zed", {}, Qt::RightButton);  // a right click on Selected Recipients moves nothing
    EXPECT_EQ(picked_list().count(), 1);
    EXPECT_EQ(info.size(), 3u);
}

TEST_F(SendFormTest, SendWritesTheRowsAndRunsTheScheduler)
{
    send_form& f = open();
    click(f.unpicked, "John Doe");
    click(f.unpicked, "(G) Operations");
    // Blanks at both ends are there to be trimmed, and the line break inside to be stored as CR
    // LF.
    f.message->setPlainText("  Disk full\non db1  ");
    f.compose().schedule.set = true;
    f.compose().schedule.deferred = true;
    f.compose().schedule.start = QDateTime(QDate(2024, 3, 6), QTime(7, 0));
    f.compose().schedule.stop = f.compose().schedule.start;

    // Taken just before the click, because last_try is expected at exactly fifteen seconds before
    // the time of sending.
    const QDateTime sent_at = clock.now();
    QTest::mouseClick(f.send, Qt::LeftButton);
    const auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    // Rows are written in the order of Selected Recipients, so ops comes first although John Doe
    // was clicked first.
    EXPECT_EQ(r[0].recipient, "ops");
    EXPECT_EQ(*r[0].priority, 1);
    EXPECT_EQ(r[1].recipient, "jdoe");
    EXPECT_EQ(*r[1].priority, 3);
    for (const auto& m : r) {
        // All rows of one Send share one transaction number; the second Send below draws the next,
        // 702.
        EXPECT_EQ(m.transaction, 701);
        EXPECT_EQ(m.message, "Disk full\r\non db1");  // CR LF, as every other intake path writes
        EXPECT_EQ(m.requested, QDateTime(QDate(2024, 3, 6), QTime(7, 0)));
        EXPECT_EQ(m.last_try, sent_at.addSecs(-15));
    }
    EXPECT_EQ(scheduled, 1);
    EXPECT_EQ(counted, 1);
    // The schedule counts for one Send. With its flags cleared, the second Send asks for the
    // present time and not for 6 March again.
    EXPECT_FALSE(f.compose().schedule.set || f.compose().schedule.deferred);
    EXPECT_EQ(f.send->text(), "SEND");
    EXPECT_TRUE(f.main_enabled());
    EXPECT_TRUE(f.repeat_timer->isActive());
    // clear_on_send is off: the picks and the text stay, and a second Send writes again.
    EXPECT_EQ(picked_list().count(), 2);
    const QDateTime again_at = clock.now();
    QTest::mouseClick(f.send, Qt::LeftButton);
    const auto again = rows();
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[3].transaction, 702);
    EXPECT_EQ(again[3].requested, again_at.addMSecs(-again_at.time().msec()));  // stored to the second
}

TEST_F(SendFormTest, SendWithClearOnSendResetsTheLists)
{
    core::put_setting("display", "clear_on_send", -1);
    send_form& f = open();
    click(f.unpicked, "Zed");
    f.message->setPlainText("x");
    QTest::mouseClick(f.send, Qt::LeftButton);
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(picked_list().count(), 0);
    // Zed has gone back to Recipients, which is whole again with its four entries.
    EXPECT_EQ(unpicked_list().count(), 4);
    EXPECT_EQ(f.message->toPlainText(), "");
    EXPECT_EQ(f.cc->text(), "0");
}

// Send lets other windows run after its rows are written (its caption's turn, its scheduler):
// a message a queue view's Copy hands the main window meanwhile is kept and sent as handed, with or
// without clear_on_send.
TEST_F(SendFormTest, AMessageHandedOverWhileSendFinishesIsKept)
{
    const QDateTime copied(QDate(2024, 1, 10), QTime(9, 15));
    for (const bool clear_on_send : {false, true}) {
        SCOPED_TRACE(clear_on_send);
        core::put_setting("display", "clear_on_send", clear_on_send ? -1 : 0);
        send_form& f = open();
        click(f.unpicked, "John Doe");
        f.message->setPlainText("first");
        // Send calls this after writing its rows but before it has finished, so any clearing it
        // still does would hit the new message.
        while_scheduling = [&] {
            // What Copy does: its recipient picked alone, its text and its schedule.
            core::show_users();
            core::RecipientListModel& unpicked = f.compose().unpicked();
            // Walks from the end, so that taking a row out does not shift the rows still to be
            // looked at.
            for (int row = unpicked.count() - 1; row >= 0; --row)
                if (unpicked.item(row).text() == QLatin1String("Zed")) {
                    // Added before it is removed, because the row is the source of the entry.
                    f.compose().picked().add(unpicked.item(row));
                    unpicked.remove(row);
                }
            f.message->setPlainText("Router down");
            core::ScheduleState& s = f.compose().schedule;
            s.start = s.start_shown = copied;
            s.stop = QDateTime();
            s.deferred = s.repeating = s.set = true;
        };
        QTest::mouseClick(f.send, Qt::LeftButton);
        // Emptied so that the second Send does not hand the message over once more, and because
        // the function refers to a window that goes at the end of this pass.
        while_scheduling = nullptr;
        // Send normally drops these flags when it is done; here they belong to the new message and
        // must survive.
        EXPECT_TRUE(f.compose().schedule.set && f.compose().schedule.deferred);
        EXPECT_EQ(shown(picked_list()), QStringList{"Zed"});
        EXPECT_EQ(f.message->toPlainText(), "Router down");

        QTest::mouseClick(f.send, Qt::LeftButton);
        const auto r = rows();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].message, "first");
        EXPECT_EQ(r[1].recipient, "zed");
        EXPECT_EQ(r[1].message, "Router down");
        EXPECT_EQ(r[1].requested, copied);
        // Clears the table for the second pass, which expects exactly two rows again.
        db().execute("DELETE FROM tw_messages");
        // Destroys this window before the next open() builds another, and before the next pass
        // puts its setting.
        w.reset();
    }
}

TEST_F(SendFormTest, SendRefusesWithoutRecipientOrText)
{
    send_form& f = open();
    f.message->setPlainText("text");
    QTest::mouseClick(f.send, Qt::LeftButton);
    click(f.unpicked, "Zed");
    // Blanks alone count as no text, in keeping with the trimming that Send does.
    f.message->setPlainText("   ");
    QTest::mouseClick(f.send, Qt::LeftButton);
    ASSERT_EQ(prompter.shown().size(), 2u);
    EXPECT_EQ(prompter.shown()[0].title, "No Recipient");
    EXPECT_EQ(prompter.shown()[0].text, "You must select a recipient to send the message to.");
    EXPECT_EQ(prompter.shown()[1].title, "No Message");
    EXPECT_EQ(prompter.shown()[1].text, "You must enter a message to send.");
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(scheduled, 0);
    // A refused Send leaves the timer running too, and the pick made before it is kept.
    EXPECT_TRUE(f.repeat_timer->isActive());
    EXPECT_EQ(picked_list().count(), 1);
}

TEST_F(SendFormTest, CounterAndMessageLimit)
{
    core::put_setting("display", "max_msg_length", 10);
    send_form& f = open();
    f.message->setFocus();
    // Twelve characters are typed and ten fit, so "d!" is lost.
    QTest::keyClicks(f.message, "hello world!");
    EXPECT_EQ(f.message->toPlainText(), "hello worl");
    EXPECT_EQ(f.cc->text(), "10");
    // cc ends at the message box's right edge, its caption where cc begins.
    EXPECT_NEAR(f.cc->geometry().right() + 1, f.message->geometry().right() + 1, 1);
    EXPECT_NEAR(f.lblCC->geometry().right() + 1, f.cc->geometry().left(), 1);

    QTest::mouseClick(f.tbrClearMessage, Qt::LeftButton);
    EXPECT_EQ(f.cc->text(), "0");

    // A line break is stored as CR LF: it counts two, against the counter and the limit alike.
    QTest::keyClicks(f.message, "abc");
    QTest::keyClick(f.message, Qt::Key_Return);
    QTest::keyClicks(f.message, "defgh");
    // Three letters, two for the line break and five letters make exactly ten.
    EXPECT_EQ(f.cc->text(), "10");
    EXPECT_EQ(f.message->toPlainText(), "abc\ndefgh");
    // The limit also holds for text set as a whole: eight digits and the break fill the ten, and
    // "XY" is cut off.
    f.message->setPlainText("12345678\nXY");
    EXPECT_EQ(f.message->toPlainText(), "12345678\n");
    EXPECT_EQ(f.cc->text(), "10");

    core::put_setting("display", "max_msg_length", 0);
    send_form g(hooks());
    g.message->setPlainText(QString(7000, 'a'));
    EXPECT_EQ(g.message->toPlainText().size(), 7000);  // 0: no limit
}

TEST_F(SendFormTest, ClearRecipientsRefillsTheLists)
{
    send_form& f = open();
    click(f.unpicked, "Zed");
    QTest::mouseClick(f.tbrClearRecipients, Qt::LeftButton);
    EXPECT_EQ(picked_list().count(), 0);
    EXPECT_EQ(unpicked_list().count(), 4);
}

TEST_F(SendFormTest, ClosingAsksWhileTheCounterIsNotZero)
{
    send_form& f = open();
    // No count has been set, so the pending panel shows "Pend:" without a number; that is not
    // zero, and closing asks.
    prompter.script({platform::Answer::No});
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(ended, 0);
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].title, "Quit While Sending?");
    EXPECT_EQ(prompter.shown()[0].text, "Messages are still pending.  Are you sure you want to quit?");
    EXPECT_EQ(prompter.shown()[0].buttons, platform::Buttons::YesNo);

    // A new size, so that the values stored on closing cannot be those of creation.
    f.resize(700, 560);
    // Measured with the frame and before closing, since the outer size is what gets stored, in
    // twips.
    const QRect outer = f.frameGeometry();
    prompter.script({platform::Answer::Yes});
    EXPECT_TRUE(f.close());
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(f.repeat_timer->isActive());
    // One 0, not two: the close that was answered with No did not report an end.
    EXPECT_EQ(running, (std::vector<int>{1, 0}));
    EXPECT_EQ(core::get_setting_long("display", "send_form_width"),
              qlonglong(std::lround(core::to_twips(outer.width()))));
    EXPECT_EQ(core::get_setting_long("display", "send_form_height"),
              qlonglong(std::lround(core::to_twips(outer.height()))));
    // The settings reached the database (the user's: the placement is kept per user).
    EXPECT_EQ(
        core::user_db()
            .scalar("SELECT tw_value FROM tw_settings WHERE tw_category = 'display' AND tw_name = 'send_form_width'")
            .toString(),
        QString::number(std::lround(core::to_twips(outer.width()))));
}

TEST_F(SendFormTest, ClosingWithNothingPendingAsksNothing)
{
    send_form& f = open();
    // Panel 3 is the pending count; an explicit 0 is what lets the window close without a
    // question.
    f.sbrCounters->setCount(3, 0);
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(ended, 1);
}

TEST_F(SendFormTest, AMaximisedWindowKeepsTheStoredPlacement)
{
    send_form& f = open();
    f.sbrCounters->setCount(3, 0);
    // Put after opening, so that a save on closing would overwrite it; finding 4321 afterwards
    // shows that a maximised window does not save its width.
    core::put_setting("display", "send_form_width", 4321);
    f.showMaximized();
    EXPECT_TRUE(f.close());
    EXPECT_EQ(core::get_setting_long("display", "send_form_width"), 4321);
}

TEST_F(SendFormTest, MinimisedStartAndTheMonitor)
{
    QWidget monitor;
    monitor.setObjectName("frmMonitor");
    core::state().start_minimized = true;
    send_form& f = open();
    f.set_monitor(&monitor);
    // Uses the flag up: the window is minimised this once, the flag is cleared, and the monitor
    // stays hidden as long as the window is down.
    f.on_activate();
    EXPECT_TRUE(f.isMinimized());
    EXPECT_FALSE(core::state().start_minimized);
    EXPECT_FALSE(monitor.isVisible());

    f.showNormal();
    f.on_activate();
    EXPECT_TRUE(monitor.isVisible());  // connection_monitor_visible was set by the first start
    core::put_setting("display", "connection_monitor_visible", 0);
    // The setting is read again at each activation, so switching it off hides a monitor that is
    // already showing.
    f.on_activate();
    EXPECT_FALSE(monitor.isVisible());
}

// Minimised with "minimise to the tray" chosen, on a desktop that has no notification area (as
// here): there is nowhere to put the icon, so the window stays, minimised, on the task bar rather
// than vanishing with no way back.
TEST_F(SendFormTest, MinimisedToTheTrayWithoutANotificationAreaStaysOnTheTaskBar)
{
    // The test means something only without a notification area, so it stops here on a desktop
    // that has one.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    core::put_setting("display", "minimize_to_taskbar", 0);
    send_form& f = open();
    f.showMinimized();
    // The window system may report the new state a little later, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.isMinimized(); }));
    // A minimised window still counts as visible in Qt, whereas one hidden for the tray would not.
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.tray_icon_shown());
}

TEST_F(SendFormTest, AResizeBringsTheNextHeartbeatForward)
{
    send_form& f = open();
    // A long interval first, so that the 100 expected after the resize can only come from the
    // resize.
    f.repeat_timer->setInterval(5000);
    f.resize(f.width() + 40, f.height() + 30);
    EXPECT_EQ(f.repeat_timer->interval(), 100);
    // The layout follows the new size: SEND keeps 90 twips to the right edge.
    const double right = (f.send->geometry().right() + 1) * f.layout_scale();
    // Both edges are turned from pixels into twips before the margin is taken, and one pixel of
    // rounding is allowed.
    EXPECT_NEAR(f.centralWidget()->width() * f.layout_scale() - right, 90, f.layout_scale());
}

TEST_F(SendFormTest, TheHeartbeatTickRunsItsHook)
{
    send_form& f = open();
    f.repeat_timer->setInterval(100);
    // Called directly, so the test need not wait for the timer; the short interval left by a
    // resize goes back to 5000.
    f.repeat_timer_Timer();  // the window's own tick: the rhythm goes on at 5 s
    EXPECT_EQ(f.repeat_timer->interval(), 5000);
    EXPECT_TRUE(f.repeat_timer->isActive());
    int ticks = 0;
    // Replaces the hook of a window already open, which works because hooks() hands out the
    // window's own set and not a copy.
    f.hooks().heartbeat = [&] { ++ticks; };
    f.repeat_timer_Timer();
    EXPECT_EQ(ticks, 1);
}

TEST_F(SendFormTest, TheScheduleButtonOpensTheDialogModallyOnTheComposeModel)
{
    send_form& f = open();
    bool seen = false;
    // Queued before the click, which stays inside the modal dialog until Apply closes it.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<frmSchedule*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        seen = true;
        EXPECT_EQ(d->parentWidget(), &f);
        QTest::mouseClick(d->btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(f.tbrSchedule, Qt::LeftButton);
    // Without this the test could pass over a dialog that did not open, as the checks inside the
    // timer would not have run.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(f.compose().schedule.set);
    EXPECT_TRUE(f.compose().schedule.deferred);
    EXPECT_EQ(f.findChild<frmSchedule*>(), nullptr);  // gone once closed
}

TEST_F(SendFormTest, MenusAsTheWindowNamesThem)
{
    send_form& f = open();
    QStringList bar;
    for (QAction* a : f.menuBar()->actions())
        bar << a->text();
    EXPECT_EQ(bar,
              (QStringList{"&File", "&Tools", "&Carriers", "&Recipients", "&Groups", "&View", "&Reports", "&Help"}));
    EXPECT_EQ(f.keyboard_shortcuts->text(), "&Keyboard Shorcuts");
    EXPECT_EQ(f.findChild<QAction*>("groups_members")->text(), "&Members");
    // Every window of the table is built, so every item of a window is enabled. (Items of a window
    // still to come are covered with the heartbeat's menu tests.)
    for (const core::WindowOpener& o : core::window_openers())
        if (*o.menu) {
            QAction* a = f.findChild<QAction*>(o.item);
            // Stops before the null pointer would be used, and names the item that has no action.
            ASSERT_NE(a, nullptr) << o.item;
            EXPECT_TRUE(a->isEnabled()) << o.item;
        }
}

}  // namespace
