// One heartbeat tick against a recording host: its order, its rhythm, engine supervision, the stop
// request and what it does with errors of its steps.
#include "platform/seams/error_trap.h"
#include "platform/seams/wait.h"
#include "twp/core/twnet_state.h"
#include "twp/mainwin/heartbeat.h"
#include "twp/mainwin/heartbeat_work.h"
#include "twp/views/monitor_lines.h"

#include <map>
#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

using namespace core;
using namespace mainwin;
using namespace scheduler;

namespace {

class RecordingHost : public HeartbeatHost {
public:
    void set_running() override { call("running"); }
    ScheduleResult queue_work() override
    {
        call("queue");
        if (during_queue)
            during_queue();
        return result;
    }
    void update_counters() override { call("counters"); }
    bool engine_running() override
    {
        call("engine?");
        return running;
    }
    void start_engine() override { call("start"); }
    QString dialer_status() const override { return status; }
    void set_dialer_status(const QString& text) override { status = text; }
    bool stop_requested() override
    {
        call("stop?");
        return stop;
    }
    void stop_program() override { call("stop"); }

    void call(const QString& name)
    {
        calls << name;
        const auto it = failures.find(name);
        if (it != failures.end()) {
            const platform::TwError e = it->second;
            failures.erase(it);  // once: the retry succeeds
            throw e;
        }
    }

    QStringList calls;
    bool running = true;
    bool stop = false;
    QString status;
    ScheduleResult result;
    std::map<QString, platform::TwError> failures;
    std::function<void()> during_queue;
};

class RecordingPolicy : public platform::ErrorPolicy {
public:
    void report(const QString& procedure, const platform::TwError& error, platform::RetryState&) override
    {
        reports << procedure + ": " + QString::number(error.number());
    }
    // The box of the real policy.
    void warn(const QString& procedure, const QString& text) override
    {
        if (on_warn)
            on_warn(procedure + ": " + text);
    }
    QStringList reports;
    std::function<void(const QString&)> on_warn;
};

class HeartbeatTick : public ::testing::Test {
protected:
    void SetUp() override
    {
        core::reset_state();
        platform::setErrorPolicy(&policy);
        timer.setInterval(100);
        timer.start();
    }
    void TearDown() override
    {
        platform::setErrorPolicy(nullptr);
        core::reset_state();
    }

    QTimer timer;
    RecordingHost host;
    RecordingPolicy policy;
    Heartbeat heartbeat{timer, host};
};

TEST_F(HeartbeatTick, StepsInOrderThenTheTimerAgainAtFiveSeconds)
{
    host.status = "Connecting to\r\nPageCo";
    heartbeat.tick();
    EXPECT_EQ(host.calls, QStringList({"running", "queue", "counters", "engine?", "stop?"}));
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), kHeartbeatMs);
    EXPECT_EQ(host.status, "Connecting to\r\nPageCo");  // an engine's status text stays
    EXPECT_TRUE(policy.reports.isEmpty());
}

// Compaction lets events run while the databases are closed: a tick that falls due then does
// nothing (its work would open the file being replaced), and the timer brings the next one.
TEST_F(HeartbeatTick, NothingRunsWhileTheDatabasesAreClosedForCompaction)
{
    core::state().compacting = true;
    heartbeat.tick();
    EXPECT_TRUE(host.calls.isEmpty()) << host.calls.join(", ").toStdString();
    EXPECT_TRUE(timer.isActive());
    core::state().compacting = false;
    heartbeat.tick();
    EXPECT_TRUE(host.calls.contains("queue"));
}

TEST_F(HeartbeatTick, EngineSupervision)
{
    const QString engineText = "Sending";
    struct Case {
        const char* name;
        bool first_tick;
        bool running;
        QString status_before;
        bool starts;
        QString status_after;
    } cases[] = {
        {"first tick, no engine: started, label untouched", true, false, "", true, ""},
        {"first tick, engine runs", true, true, "", false, ""},
        {"later tick, no engine", false, false, engineText, true, kEngineNotRunning},
        {"later tick, engine back: Not Running cleared", false, true, kEngineNotRunning, false, ""},
        {"later tick, engine back with its own text", false, true, engineText, false, engineText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::state().first_tick = c.first_tick;
        host.running = c.running;
        host.status = c.status_before;
        host.calls.clear();
        heartbeat.tick();
        EXPECT_EQ(host.calls.contains("start"), c.starts);
        if (c.starts) {
            EXPECT_EQ(host.calls.indexOf("start"), host.calls.indexOf("engine?") + 1);
        }
        EXPECT_EQ(host.status, c.status_after);
        EXPECT_FALSE(core::state().first_tick);
    }
}

TEST_F(HeartbeatTick, MemberRowsBringTheNextTickForwardOnce)
{
    host.result.member_rows = 2;
    heartbeat.tick();
    EXPECT_EQ(timer.interval(), kHeartbeatSoonMs);
    EXPECT_TRUE(timer.isActive());
    host.result = {};
    heartbeat.tick();
    EXPECT_EQ(timer.interval(), kHeartbeatMs);
}

TEST_F(HeartbeatTick, AStopRequestEndsTheProgramAndNoTickFollows)
{
    host.stop = true;
    heartbeat.tick();
    EXPECT_EQ(host.calls.mid(host.calls.size() - 2), QStringList({"stop?", "stop"}));
    EXPECT_FALSE(timer.isActive());
}

TEST_F(HeartbeatTick, FileNotFoundAndUnansweredExchangesArePassedOverOtherErrorsRetried)
{
    host.failures.emplace("queue", platform::TwError(53, "File not found"));
    host.failures.emplace("counters", platform::TwError(282, "No foreign application responded"));
    host.failures.emplace("engine?", platform::TwError(3218, "Could not update; currently locked."));
    heartbeat.tick();
    EXPECT_EQ(host.calls, QStringList({"running", "queue", "counters", "engine?", "engine?", "stop?"}));
    EXPECT_EQ(policy.reports, QStringList({"Procedure: send_form repeat_timer: 3218"}));
    EXPECT_TRUE(timer.isActive());
}

TEST_F(HeartbeatTick, ATickFiringInsideATickDoesNothing)
{
    // A handler run while the tick lets events run (a window's timer, a record from another
    // program) switches the timer on again.
    host.during_queue = [&] {
        timer.start(0);
        heartbeat.tick();
        EXPECT_FALSE(timer.isActive());
    };
    heartbeat.tick();
    EXPECT_EQ(host.calls.count("queue"), 1);
    EXPECT_TRUE(timer.isActive());
    EXPECT_FALSE(heartbeat.ticking());
}

// A problem a tick has to tell (a registry it cannot read, an engine lock it cannot look at) is in
// the activity monitor at once; its box waits for the user once the tick is over, with the timer
// running, so ticks go on taking messages in while it is up.
TEST_F(HeartbeatTick, AProblemToldInATickWaitsForTheUserOutsideTheTick)
{
    views::monitor_lines().clear();
    host.during_queue = [] { tell_problem("Procedure: check_registry", "The registry file cannot be opened."); };
    QStringList shown;
    policy.on_warn = [&](const QString& text) {
        EXPECT_FALSE(heartbeat.ticking());
        EXPECT_TRUE(timer.isActive());
        shown << text;
        host.during_queue = nullptr;
        heartbeat.tick();  // one falls due while the box waits
    };
    heartbeat.tick();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(views::monitor_lines().lines(), QStringList{"The registry file cannot be opened."});
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QStringList{"Procedure: check_registry: The registry file cannot be opened."});
    EXPECT_EQ(host.calls.count("queue"), 2);
    views::monitor_lines().clear();
}

}  // namespace
