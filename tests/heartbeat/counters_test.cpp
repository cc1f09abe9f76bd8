// The counters in the main window's status bar, the failure warning, the open views' refresh and
// cancel-all from the toolbar.
#include "heartbeat_fixture.h"

#include "twp/mainwin/ui/counter_bar.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QToolBar>

using namespace heartbeat_test;

namespace {

class Counters : public HeartbeatFixture {
protected:
    void SetUp() override
    {
        HeartbeatFixture::SetUp();
        addRecipient("jdoe", "John Doe");
        core::state().startup_mark = 100;
        core::state().first_tick = true;  // no engine wanted here
    }
    // tw_scheduled, tw_sent, tw_error, transaction, requested minutes from now, repeat interval
    void row(bool scheduled, bool sent, bool error, int transaction, int minutes = -1, int interval = 0,
             const QString& recipient = "jdoe")
    {
        db().execute("INSERT INTO tw_messages (tw_recipient, tw_message, tw_date_time_requested, tw_sent, tw_error, "
                     "tw_scheduled, tw_repeat_interval, tw_transaction) VALUES (?, 'm', ?, ?, ?, ?, ?, ?)",
                     {recipient, clock.now().addSecs(60 * minutes), sent, error, scheduled, interval, transaction});
    }
    QStringList panels(mainwin::send_form& f)
    {
        QStringList out;
        for (int p = 2; p <= 5; ++p)
            out << f.sbrCounters->panelText(p);
        return out;
    }
    QAction* cancelAll(mainwin::send_form& f) { return f.tbrMain->actions().at(0); }
    // The failure warnings shown now.
    static std::vector<QWidget*> warnings()
    {
        std::vector<QWidget*> out;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->objectName() == "frmFailureWarning")
                out.push_back(top);
        return out;
    }
};

TEST_F(Counters, TheHeartbeatCountsThisRunsTraffic)
{
    row(false, false, false, 5, 60);  // scheduled for later, whatever its number
    row(true, false, false, 101);  // pending
    row(true, false, false, 99);  // pending from before the start: not counted
    row(true, true, false, 102);  // sent
    row(true, false, true, 103);  // bad
    row(true, false, false, 104, -1, 0, "twpscreen");
    mainwin::send_form& f = open();
    EXPECT_EQ(panels(f), (QStringList{"Sched:", "Pend:", "Sent:", "Bad:"}));
    f.repeat_timer_Timer();
    EXPECT_EQ(panels(f), (QStringList{"Sched: 1", "Pend: 1", "Sent: 1", "Bad: 1"}));
}

TEST_F(Counters, ACountWithMoreFailuresWarnsOnceWhenTheSettingAsks)
{
    core::put_setting("display", "warning_popup", -1);
    mainwin::send_form& f = open();
    QWidget view;
    view.setObjectName("Pending_Form");
    auto* refresh = new QPushButton(&view);
    refresh->setObjectName("refresh_button");
    int refreshed = 0;
    QObject::connect(refresh, &QPushButton::clicked, [&] { ++refreshed; });
    view.show();

    f.repeat_timer_Timer();  // nothing failed: "Bad:" becomes "Bad: 0", no change
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(refreshed, 1);

    row(true, false, true, 101);
    f.repeat_timer_Timer();
    // The warning stands over the main window; the tick did not wait for it.
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(f.sbrCounters->panelText(5), "Bad: 1");

    // While it is shown the heartbeat goes on: a drop file is taken in, and a further failure
    // brings the same warning to the front instead of a second one.
    {
        QFile drop(programFolder() + "/in.asc");
        ASSERT_TRUE(drop.open(QIODevice::WriteOnly));
        drop.write("jdoe\r\nfiler\r\nby file");
    }
    row(true, false, true, 102);
    f.repeat_timer_Timer();
    f.repeat_timer_Timer();  // a drop file is taken once it stood unchanged for a heartbeat
    EXPECT_FALSE(QFile::exists(programFolder() + "/in.asc"));
    EXPECT_EQ(rows("tw_from = 'filer'").size(), 1);
    EXPECT_EQ(f.sbrCounters->panelText(5), "Bad: 2");
    ASSERT_EQ(warnings().size(), 1u);

    // Closing it counts again without a second warning, even with a failure since its last count.
    row(true, false, true, 103);
    QTest::keyClick(warnings().front(), Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(f.sbrCounters->panelText(5), "Bad: 3");
    EXPECT_FALSE(f.work().counters.suppress_failure_warning);
    f.repeat_timer_Timer();
    EXPECT_TRUE(warnings().empty());

    core::put_setting("display", "warning_popup", 0);
    row(true, false, true, 104);
    f.repeat_timer_Timer();
    EXPECT_TRUE(warnings().empty());
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(f.sbrCounters->panelText(5), "Bad: 4");
}

TEST_F(Counters, CancelAllDeletesWhatIsDueOnYes)
{
    row(true, false, false, 101);  // pending
    row(false, false, false, 102, -5);  // scheduled, already due
    row(false, false, false, 103, 60);  // requested for later: stays
    row(true, false, false, 104, -5, 15);  // an occurrence of a repeating message: stays
    mainwin::send_form& f = open();
    f.repeat_timer_Timer();

    prompter.script({platform::Answer::No});
    cancelAll(f)->trigger();
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].title, "Cancel Pending Messages");
    EXPECT_EQ(prompter.shown()[0].buttons, platform::Buttons::YesNo);
    EXPECT_EQ(prompter.shown()[0].icon, platform::Icon::None);
    EXPECT_EQ(rows("1 = 1").size(), 4);

    prompter.script({platform::Answer::Yes});
    cancelAll(f)->trigger();
    EXPECT_EQ(rows("1 = 1").size(), 2);
    EXPECT_EQ(f.sbrCounters->panelText(3), "Pend: 0");
    EXPECT_FALSE(f.work().counters.suppress_failure_warning);
}

}  // namespace
