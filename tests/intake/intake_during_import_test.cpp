// Heartbeats that fall due while an import lets events run inside its transaction: messages that
// arrive meanwhile, by every path, reach the queue once, also when the import fails and leaves
// nothing of itself.
#include "intake_fixture.h"
#include "tests/exchange/gateway_fixture.h"
#include "tests/support/lib/sqlite_cli.h"

#include "platform/db/jet_converter.h"
#include "platform/ipc/record.h"
#include "platform/registry/file_registry.h"
#include "platform/seams/wait.h"
#include "twp/core/integration.h"
#include "twp/exchange/gateway_import.h"
#include "twp/mainwin/heartbeat.h"
#include "twp/mainwin/heartbeat_work.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <functional>

namespace intake_test {
namespace {

// The main window's side of a tick, with the real queue work; the rest does nothing here.
class QueueWorkHost : public mainwin::HeartbeatHost {
public:
    explicit QueueWorkHost(mainwin::HeartbeatWork& work) : m_work(work) {}
    void set_running() override {}
    scheduler::ScheduleResult queue_work() override { return m_work.run(); }
    void update_counters() override {}
    bool engine_running() override { return true; }
    void start_engine() override {}
    QString dialer_status() const override { return {}; }
    void set_dialer_status(const QString&) override {}
    bool stop_requested() override { return false; }
    void stop_program() override {}

private:
    mainwin::HeartbeatWork& m_work;
};

// Every turn of events is a heartbeat's timer falling due: the import's waits run ticks as the
// main window's event loop would.
class TickEveryTurn : public platform::Waiter {
public:
    explicit TickEveryTurn(std::function<void()> tick) : m_tick(std::move(tick)) {}
    void sleepMs(qint64) override { m_tick(); }
    bool waitUntil(const std::function<bool()>& done, qint64) override
    {
        m_tick();
        return done();
    }
    void processEvents() override { m_tick(); }

private:
    std::function<void()> m_tick;
};

struct WaiterScope {
    explicit WaiterScope(platform::Waiter& w) { platform::setWaiter(&w); }
    ~WaiterScope() { platform::setWaiter(nullptr); }
};

using IntakeDuringImport = IntakeFixture;

TEST_F(IntakeDuringImport, MessagesTakenInWhileAFailingImportRanAreQueuedOnceAfterIt)
{
    for (const char* name : {"alice", "carol", "dave", "erin"})
        addRecipient(name, "1", "PageCo");
    ASSERT_TRUE(QDir(dir.path()).mkpath("app"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("gw"));
    // The gateway's last group names a member without a name: the import fails at its last row.
    twtest::sqliteScript(dir.path() + "/gw/relayhub.mdb",
                         exchangetest::gatewaySql(450) + "UPDATE groups SET user = NULL WHERE \"group\" = 'day';");
    platform::reg::FileRegistry reg(dir.path() + "/machine.reg", dir.path() + "/user.reg");
    mainwin::HeartbeatWork work(*db, {dir.path() + "/app/", dir.path() + "/none/"}, reg);
    const QString dropFile = dir.path() + "/app/x.asc";
    const QString regKey = core::kMessagesKey + "\\1";

    // A scheduled message falls due while the import is writing (a heartbeat comes every five
    // seconds), and a drop file, a registry message and a send request arrive then.
    addMessage({.recipient = "alice", .requested = clock.now().addSecs(7), .transaction = 7, .text = "scheduled"});
    bool arrived = false;
    const auto arrive = [&] {
        QFile f(dropFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("carol\r\nfile\r\nby file");
        f.close();
        reg.createKey(platform::reg::Root::LocalMachine, regKey);
        reg.writeText(platform::reg::Root::LocalMachine, regKey, "To", "dave");
        reg.writeText(platform::reg::Root::LocalMachine, regKey, "Message", "by registry");
        reg.writeDword(platform::reg::Root::LocalMachine, regKey, "Ready", 1);
        work.windows.ReceiveWM(platform::ipc::COPYDATA_STATUS, "sendpage erin win by window");
    };
    QTimer timer;
    QueueWorkHost host(work);
    mainwin::Heartbeat heartbeat(timer, host);
    TickEveryTurn beats([&] {
        if (!arrived && db->inTransaction()) {
            arrived = true;
            arrive();
        }
        clock.advanceMs(mainwin::kHeartbeatMs);
        heartbeat.tick();
    });
    {
        const WaiterScope scope(beats);
        const auto out = exchange::import_gateway(*db, dir.path() + "/gw/", {}, platform::db::JetTools{});
        EXPECT_EQ(out.title, "Error Importing");
    }
    ASSERT_TRUE(arrived);
    // Nothing of the import stays.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM tw_carriers").toInt(), 0);
    EXPECT_EQ(db->scalar("SELECT count(*) FROM tw_recipients").toInt(), 4);

    for (int beat = 0; beat < 3; ++beat) {
        clock.advanceMs(mainwin::kHeartbeatMs);
        heartbeat.tick();
    }
    QStringList pending;
    for (const Row& r : pendingRows())
        pending << r.recipient + ": " + r.message;
    pending.sort();
    EXPECT_EQ(pending, QStringList({"alice: scheduled", "carol: by file\r\n", "dave: by registry", "erin: by window"}));
    EXPECT_EQ(rows().size(), 4u);
    EXPECT_FALSE(QFile::exists(dropFile));
    EXPECT_FALSE(reg.keyExists(platform::reg::Root::LocalMachine, regKey));
}

}  // namespace
}  // namespace intake_test
