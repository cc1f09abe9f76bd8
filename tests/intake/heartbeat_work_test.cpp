// The intake paths and the scheduler together over heartbeats: one message each way reaches the
// engine's queue once.
#include "intake_fixture.h"

#include "platform/ipc/record.h"
#include "platform/seams/error_trap.h"
#include "platform/registry/file_registry.h"
#include "twp/mainwin/heartbeat_work.h"
#include "twp/views/monitor_lines.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace intake_test {
namespace {

using HeartbeatWorkTest = IntakeFixture;

// A message another program leaves in the machine hive for the next heartbeat.
void leave_in_registry(platform::reg::FileRegistry& reg, const QString& to, const QString& message)
{
    const QString key = core::kMessagesKey + "\\1";
    reg.createKey(platform::reg::Root::LocalMachine, key);
    reg.writeText(platform::reg::Root::LocalMachine, key, "To", to);
    reg.writeText(platform::reg::Root::LocalMachine, key, "Message", message);
    reg.writeDword(platform::reg::Root::LocalMachine, key, "Ready", 1);
}

TEST_F(HeartbeatWorkTest, HeartbeatsTakeEveryPathInAndReleaseEachMessageOnce)
{
    addRecipient("alice", "1", "PageCo");
    addRecipient("bob", "2", "PageCo");
    addGroup("ops", {"alice", "bob"});
    ASSERT_TRUE(QDir(dir.path()).mkpath("app"));
    platform::reg::FileRegistry reg(dir.path() + "/machine.reg", dir.path() + "/user.reg");
    mainwin::HeartbeatWork work(*db, {dir.path() + "/app/", dir.path() + "/none/"}, reg);

    {
        QFile f(dir.path() + "/app/x.asc");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ops\r\nfile\r\nby file");
    }
    leave_in_registry(reg, "alice", "by registry");
    work.windows.ReceiveWM(platform::ipc::COPYDATA_STATUS, "sendpage bob win by window");

    EXPECT_FALSE(work.run().shorten_heartbeat());  // the file waits one heartbeat
    clock.advanceMs(5000);
    EXPECT_TRUE(work.run().shorten_heartbeat());
    clock.advanceMs(100);
    EXPECT_EQ(work.run().passes, 0);

    QStringList pending;
    for (const Row& r : pendingRows())
        pending << r.recipient + ": " + r.message;
    pending.sort();
    EXPECT_EQ(pending, QStringList({"alice: by file\r\n", "alice: by registry", "bob: by file\r\n", "bob: by window"}));
    EXPECT_EQ(work.counters.count(0), (mainwin::CounterValues{0, 4, 0, 0}));  // the closed group row has number 0
}

TEST_F(HeartbeatWorkTest, WhyADropFileWasMadeBadIsShownInTheActivityMonitor)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("app"));
    platform::reg::FileRegistry reg(dir.path() + "/machine.reg", dir.path() + "/user.reg");
    mainwin::HeartbeatWork work(*db, {dir.path() + "/app/"}, reg);
    {
        QFile f(dir.path() + "/app/x.asc");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("nobody\r\nfile\r\nlost");
    }
    views::monitor_lines().clear();
    work.run();
    clock.advanceMs(5000);
    work.run();
    EXPECT_EQ(views::monitor_lines().lines(),
              QStringList{"Drop file " + dir.path()
                          + "/app/x.asc made .bad: its recipient \"nobody\" is not in the directory."});
}

TEST_F(HeartbeatWorkTest, AWriteHeldByAnotherProgramLeavesTheWorkToTheNextBeat)
{
    addRecipient("alice", "1", "PageCo");
    addRecipient("bob", "2", "PageCo");
    platform::reg::FileRegistry reg(dir.path() + "/machine.reg", dir.path() + "/user.reg");
    mainwin::HeartbeatWork work(*db, {dir.path() + "/none/"}, reg);
    leave_in_registry(reg, "alice", "by registry");
    work.windows.ReceiveWM(platform::ipc::COPYDATA_STATUS, "sendpage bob win by window");

    // Another program holds a write transaction on the file until it reads a line.
    QProcess holder;
    holder.start("/usr/bin/python3",
                 {"-c",
                  "import sqlite3, sys\n"
                  "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                  "c.execute('BEGIN IMMEDIATE')\n"
                  "c.execute('UPDATE tw_recipients SET tw_id = tw_id')\n"
                  "print('held', flush=True)\n"
                  "sys.stdin.readline()\n"
                  "c.execute('COMMIT')\n",
                  dbPath()});
    ASSERT_TRUE(holder.waitForReadyRead(30000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), "held");

    // The beat tries, leaves its work, and goes on (the program's policy would end the program on
    // the first error it is handed); the database keeps its own busy time-out for other work.
    platform::ErrorPolicy* const policy = &platform::errorPolicy();
    const scheduler::ScheduleResult left = work.run();
    EXPECT_EQ(left.passes, 0);
    EXPECT_TRUE(pendingRows().empty());
    EXPECT_EQ(db->busyTimeout(), platform::db::Database::kBusyTimeoutMs);
    EXPECT_EQ(&platform::errorPolicy(), policy);

    holder.write("\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
    ASSERT_EQ(holder.exitCode(), 0) << holder.readAllStandardError().toStdString();

    // The next beats take every message in, once.
    for (int beat = 0; beat < 3; ++beat) {
        clock.advanceMs(5000);
        work.run();
    }
    QStringList pending;
    for (const Row& r : pendingRows())
        pending << r.recipient + ": " + r.message;
    pending.sort();
    EXPECT_EQ(pending, QStringList({"alice: by registry", "bob: by window"}));
}

}  // namespace
}  // namespace intake_test
