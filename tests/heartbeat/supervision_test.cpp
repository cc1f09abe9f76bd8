// The main window's heartbeat with a stand-in engine program in the program folder: started at the
// first tick, "Not Running" and started again after it was killed, "/localdb" in local mode, and a
// stop request that ends the program.
#include "heartbeat_fixture.h"

#include "platform/ipc/main_window_client.h"
#include "platform/process/named_lock.h"
#include "platform/registry/registry.h"
#include "twp/mainwin/ui/counter_bar.h"
#include "twp/mainwin/heartbeat.h"

#include <QLabel>
#include <QTimer>

using namespace heartbeat_test;
using mainwin::kEngineNotRunning;

namespace {

using Supervision = HeartbeatFixture;

bool engineHoldsItsLock() { return twproc::NamedLock::heldByAnyone(QString::fromLatin1(twproc::kEngineLock)); }

TEST_F(Supervision, TheFirstTickStartsTheEngineALaterOneRestartsItWhenItIsGone)
{
    installEngine();
    mainwin::send_form& f = open();
    ASSERT_TRUE(twipc::mainWindowExists());
    TWNet::state().first_tick = true;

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

    ::kill(pid_t(first), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return !processes.isAlive(first); }));
    f.repeat_timer_Timer();
    EXPECT_EQ(f.dialer_status(), kEngineNotRunning);
    EXPECT_EQ(f.fDialerStatus->text(), "Delivery Engine\nNot Running");
    ASSERT_TRUE(waitFor([&] { return engineStarts().size() == 2; }));

    ASSERT_TRUE(waitFor([&] { return engineHoldsItsLock(); }));
    f.repeat_timer_Timer();
    EXPECT_EQ(f.dialer_status(), "");
    EXPECT_EQ(processes.starts, 2);
}

TEST_F(Supervision, LocalModePassesTheSwitch)
{
    installEngine();
    TWNet::state().local_db_mode = true;
    TWNet::state().first_tick = true;
    open().repeat_timer_Timer();
    ASSERT_TRUE(waitFor([&] { return engineStarts().size() == 1; }));
    EXPECT_EQ(engineStarts()[0].mid(1), (QStringList{QDir(programFolder()).absolutePath(), "/localdb"}));
}

TEST_F(Supervision, WithoutTheEngineProgramEveryLaterTickShowsNotRunning)
{
    TWNet::state().first_tick = true;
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
    TWNet::state().first_tick = true;
    mainwin::send_form& f = open();
    f.repeat_timer_Timer();
    ASSERT_TRUE(waitFor([&] { return engineStarts().size() == 1; }));
    f.sbrCounters->setCount(3, 2);  // pending work does not hold a stop request up
    twreg::registry().writeDword(twreg::Root::LocalMachine, TWNet::kTransferKey, "Stop", 1);

    f.repeat_timer_Timer();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_FALSE(f.repeat_timer->isActive());
    EXPECT_FALSE(TWNet::window_hooked());
    EXPECT_EQ(TWNet::reg_read_machine(TWNet::kTransferKey, "Running"), QVariant(0));
    // The engine finds no main window and ends by itself.
    const qint64 engine = engineStarts()[0][0].toLongLong();
    EXPECT_TRUE(waitFor([&] { return !processes.isAlive(engine); }));
}

}  // namespace
