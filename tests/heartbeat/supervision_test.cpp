// The main window's heartbeat with a stand-in engine program in the program folder: started at the
// first tick, "Not Running" and started again after it was killed, "/localdb" in local mode, and a
// stop request that ends the program.
#include "heartbeat_fixture.h"

#include "platform/ipc/main_window_client.h"
#include "platform/process/engine_lock.h"
#include "platform/registry/registry.h"
#include "twp/mainwin/ui/counter_bar.h"
#include "twp/mainwin/heartbeat.h"

#include <QLabel>
#include <QTimer>
#include <optional>

using namespace heartbeat_test;
using mainwin::kEngineNotRunning;

namespace {

using Supervision = HeartbeatFixture;

bool engineHoldsItsLock()
{
    return platform::proc::probeEngine(core::state().global_db_folder).state
        == platform::proc::EngineProbe::State::Running;
}

TEST_F(Supervision, TheFirstTickStartsTheEngineALaterOneRestartsItWhenItIsGone)
{
    installEngine();
    mainwin::send_form& f = open();
    ASSERT_TRUE(platform::ipc::mainWindowExists());
    core::state().first_tick = true;

    f.repeat_timer_Timer();
    ASSERT_TRUE(waitFor([&] { return engineStarts().size() == 1; }));
    EXPECT_EQ(engineStarts()[0].mid(1), QStringList{QDir(programFolder()).absolutePath()});  // no arguments
    EXPECT_EQ(f.dialer_status(), "");
    EXPECT_EQ(f.repeat_timer->interval(), mainwin::kHeartbeatMs);
    EXPECT_TRUE(f.repeat_timer->isActive());

    // While it runs, ticks start nothing.
    const qint64 first = engineStarts()[0][0].toLongLong();
    ASSERT_TRUE(waitFor([&] { return engineHoldsItsLock(); }));
    f.repeat_timer_Timer();
    EXPECT_EQ(processes.starts, 1);

    // Killed as the child of this process that the detached engine is.
    ASSERT_EQ(twtest::endAdopted([&](const twtest::AdoptedProcess& p) { return p.pid == first; }), 1);
    ASSERT_FALSE(processes.isAlive(first));
    f.repeat_timer_Timer();
    EXPECT_EQ(f.dialer_status(), kEngineNotRunning);
    EXPECT_EQ(f.fDialerStatus->text(), "Delivery Engine\nNot Running");
    ASSERT_TRUE(waitFor([&] { return engineStarts().size() == 2; }));

    ASSERT_TRUE(waitFor([&] { return engineHoldsItsLock(); }));
    f.repeat_timer_Timer();
    EXPECT_EQ(f.dialer_status(), "");
    EXPECT_EQ(processes.starts, 2);
}

// The engine of the global database may have been started by another user of it (a member of the
// group that shares the folder): its lock beside the database says so, not this user's processes.
enum class EngineLockState { Free, HeldByAnotherUsersEngine, CannotBeOpened };
struct EngineLockCase {
    const char* name;
    EngineLockState lock;
    int starts;  // after three ticks
    bool toldOnce;  // the problem in the activity monitor, once
};
class EngineLockSupervision : public HeartbeatFixture, public ::testing::WithParamInterface<EngineLockCase> {};

TEST_P(EngineLockSupervision, DecidesWhetherAnEngineIsStarted)
{
    const EngineLockCase& c = GetParam();
    installEngine();
    const QString file = core::state().global_db_folder + "twpdial.lock";
    std::optional<platform::proc::EngineLock> other;
    if (c.lock == EngineLockState::HeldByAnotherUsersEngine) {
        other.emplace(core::state().global_db_folder);
        ASSERT_EQ(other->acquire(), platform::proc::LockResult::Acquired);
    } else if (c.lock == EngineLockState::CannotBeOpened) {
        ASSERT_TRUE(QFile::link(file, file));  // a loop that nobody, root neither, can open
    }
    core::state().first_tick = true;
    mainwin::send_form& f = open();
    for (int tick = 0; tick < 3; ++tick) {
        f.repeat_timer_Timer();
        if (c.starts > 0) {
            ASSERT_TRUE(waitFor([&] { return engineHoldsItsLock(); }));
        }
    }
    EXPECT_EQ(processes.starts, c.starts);
    EXPECT_EQ(f.dialer_status(), "");
    const QString told = "The lock file " + file
        + ", which shows whether the delivery engine runs, cannot be opened: it is a symbolic link "
          "(to "
        + file
        + "), which Tidewell Pro does not follow in its data folders; remove the "
          "link. No delivery engine is started while Tidewell Pro cannot tell whether one runs for "
          "this database.";
    EXPECT_EQ(views::monitor_lines().lines().count(told), c.toldOnce ? 1 : 0)
        << views::monitor_lines().lines().join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineLockSupervision,
                         ::testing::Values(EngineLockCase{"Free", EngineLockState::Free, 1, false},
                                           EngineLockCase{"HeldByAnotherUsersEngine",
                                                          EngineLockState::HeldByAnotherUsersEngine, 0, false},
                                           // Perhaps another member's engine runs: a second one could deliver every
                                           // message twice.
                                           EngineLockCase{"CannotBeOpened", EngineLockState::CannotBeOpened, 0, true}),
                         [](const ::testing::TestParamInfo<EngineLockCase>& i) { return std::string(i.param.name); });

TEST_F(Supervision, LocalModePassesTheSwitch)
{
    installEngine();
    core::state().local_db_mode = true;
    core::state().first_tick = true;
    open().repeat_timer_Timer();
    ASSERT_TRUE(waitFor([&] { return engineStarts().size() == 1; }));
    EXPECT_EQ(engineStarts()[0].mid(1), (QStringList{QDir(programFolder()).absolutePath(), "/localdb"}));
}

TEST_F(Supervision, WithoutTheEngineProgramEveryLaterTickShowsNotRunning)
{
    core::state().first_tick = true;
    mainwin::send_form& f = open();
    f.repeat_timer_Timer();
    EXPECT_EQ(f.dialer_status(), "");
    f.repeat_timer_Timer();
    EXPECT_EQ(f.dialer_status(), kEngineNotRunning);
    f.repeat_timer_Timer();
    EXPECT_EQ(f.dialer_status(), kEngineNotRunning);
    EXPECT_EQ(processes.starts, 0);  // nothing of that name is started from anywhere else
}

TEST_F(Supervision, StopOneEndsTheProgramThroughTheClosing)
{
    installEngine();
    core::state().first_tick = true;
    mainwin::send_form& f = open();
    f.repeat_timer_Timer();
    ASSERT_TRUE(waitFor([&] { return engineStarts().size() == 1; }));
    f.sbrCounters->setCount(3, 2);  // pending work does not hold a stop request up
    platform::reg::registry().writeDword(platform::reg::Root::LocalMachine, core::kTransferKey, "Stop", 1);

    f.repeat_timer_Timer();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_FALSE(f.repeat_timer->isActive());
    EXPECT_FALSE(core::window_hooked());
    EXPECT_EQ(core::reg_read_machine(core::kTransferKey, "Running"), QVariant(0));
    // The engine finds no main window and ends by itself.
    const qint64 engine = engineStarts()[0][0].toLongLong();
    EXPECT_TRUE(waitFor([&] { return !processes.isAlive(engine); }));
}

}  // namespace
