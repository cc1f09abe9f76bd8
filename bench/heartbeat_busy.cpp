// The heartbeat's queue work while another program holds a write transaction on the global
// database (a second process in BEGIN IMMEDIATE), with a message waiting to be taken in: the
// longest time the window's event loop went without running a 10 ms timer during one beat, three
// beats (min/median/max). Goal: under 0.2 s. Then the holder commits and one more beat must take
// the message in.
//
//   bench_heartbeat_busy
#include "bench/support/goals.h"
#include "bench/support/pause_meter.h"
#include "bench/support/timing.h"
#include "platform/db/database.h"
#include "platform/ipc/record.h"
#include "platform/registry/file_registry.h"
#include "twp/core/error_handler.h"
#include "twp/core/settings_store.h"
#include "twp/mainwin/heartbeat_work.h"
#include "twp/schema/create_database.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {
constexpr double kLongestPauseS = 0.2;
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twp.mdb"));
    schema::CreateNewGlobalDatabase(path);
    auto db = platform::db::Database::open(path);
    core::load_settings({*db, nullptr});
    core::install_error_handler();
    db->execute(
        QStringLiteral("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_group, tw_ad_hoc) "
                       "VALUES ('bob', 'Bob', '2', 'PageCo', 0, 0)"));
    platform::reg::FileRegistry reg(dir.filePath(QStringLiteral("machine.reg")),
                                    dir.filePath(QStringLiteral("user.reg")));
    mainwin::HeartbeatWork work(*db, {dir.filePath(QStringLiteral("none/"))}, reg);
    work.windows.ReceiveWM(platform::ipc::COPYDATA_STATUS, QStringLiteral("sendpage bob win held up"));

    QProcess holder;
    holder.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sqlite3, sys\n"
                                 "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                 "c.execute('BEGIN IMMEDIATE')\n"
                                 "c.execute('UPDATE tw_recipients SET tw_id = tw_id')\n"
                                 "print('held', flush=True)\n"
                                 "sys.stdin.readline()\n"
                                 "c.execute('COMMIT')\n"),
                  path});
    if (!holder.waitForReadyRead(30000)) {
        std::printf("heartbeat busy: the holder did not start: %s\n", holder.readAllStandardError().constData());
        return 2;
    }
    std::vector<double> pauses;
    for (int beat = 0; beat < 3; ++beat) {
        PauseMeter meter;
        work.run();
        pauses.push_back(meter.longestSeconds());
    }
    holder.write("\n");
    holder.closeWriteChannel();
    holder.waitForFinished(30000);
    work.run();
    const long taken =
        db->scalar(QStringLiteral("SELECT COUNT(*) FROM tw_messages WHERE tw_message = 'held up'")).toLongLong();

    std::sort(pauses.begin(), pauses.end());
    bench::judge(pauses.back() < kLongestPauseS && taken == 1,
                 "heartbeat with another program's write transaction held: longest pause of a beat %.3f/%.3f/%.3f s "
                 "(min/median/max of three; goal: under %.1f s); the message taken in once the write ended: %s",
                 pauses[0], pauses[1], pauses[2], kLongestPauseS, taken == 1 ? "yes" : "NO");
    return bench::verdict("heartbeat");
}
