// Pending rows made per second for one send to a group of 10,000 members, beside the rate at which
// the same database takes plain inserts of queue rows in the same run (goal: at least a quarter),
// and those plain inserts through the database layer beside the same inserts through SQLite's C API
// with one prepared statement (goal: the layer within 1.5 times the C API's time).
#include "bench/support/goals.h"
#include "bench/support/timing.h"
#include "platform/db/database.h"
#include "twp/core/settings_store.h"
#include "twp/scheduler/recent_transactions.h"
#include "twp/scheduler/scheduler.h"
#include "twp/schema/create_database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMembers = 10000;
// Cleared when a send made other than one pending row for each member: its time is not the figure.
bool g_allMade = true;

// Seconds to insert kMembers queue rows in one transaction, one statement per row.
double plainInserts(platform::db::Database& db)
{
    const QDateTime now = QDateTime::currentDateTime();
    QElapsedTimer t;
    t.start();
    platform::db::Transaction tx(db);
    for (int i = 0; i < kMembers; ++i)
        db.execute(QStringLiteral("INSERT INTO tw_messages (tw_recipient, tw_pin, tw_message, tw_carrier, "
                                  "tw_date_time_requested, tw_from, tw_sent, tw_error, tw_scheduled, "
                                  "tw_repeat_interval, tw_repeat_stop, tw_retries, tw_last_try, tw_transaction) "
                                  "VALUES (?, ?, ?, ?, ?, ?, 0, 0, -1, 0, ?, 0, ?, ?)"),
                   {QStringLiteral("member%1").arg(i), QString(), QStringLiteral("Server db1 is down"),
                    QStringLiteral("PageCo"), now, QStringLiteral("ops"), now, now, 7});
    tx.commit();
    const double s = t.nsecsElapsed() / 1e9;
    db.execute(QStringLiteral("DELETE FROM tw_messages"));
    return s;
}

// The same rows through SQLite's C API on a connection of its own: one prepared statement, reset
// and bound again for each row, in one transaction.
double cApiInserts(const QString& path)
{
    sqlite3* c = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &c);
    sqlite3_busy_timeout(c, 5000);
    const QByteArray now = platform::db::dateToStorage(QDateTime::currentDateTime()).toUtf8();
    QElapsedTimer t;
    t.start();
    sqlite3_exec(c, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c,
                       "INSERT INTO tw_messages (tw_recipient, tw_pin, tw_message, tw_carrier, tw_date_time_requested, "
                       "tw_from, tw_sent, tw_error, tw_scheduled, tw_repeat_interval, tw_repeat_stop, tw_retries, "
                       "tw_last_try, tw_transaction) VALUES (?, ?, ?, ?, ?, ?, 0, 0, -1, 0, ?, 0, ?, ?)",
                       -1, &st, nullptr);
    for (int i = 0; i < kMembers; ++i) {
        const QByteArray who = "member" + QByteArray::number(i);
        sqlite3_bind_text(st, 1, who.constData(), int(who.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, "", 0, SQLITE_STATIC);
        sqlite3_bind_text(st, 3, "Server db1 is down", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 4, "PageCo", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 5, now.constData(), int(now.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, "ops", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 7, now.constData(), int(now.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 8, now.constData(), int(now.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 9, 7);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr);
    const double s = t.nsecsElapsed() / 1e9;
    sqlite3_exec(c, "DELETE FROM tw_messages", nullptr, nullptr, nullptr);
    sqlite3_close(c);
    return s;
}

// Seconds for the scheduler to turn one due row for the group into a pending row per member.
double sendToGroup(platform::db::Database& db, long transaction)
{
    const QDateTime now = QDateTime::currentDateTime().addSecs(-1);
    db.execute(QStringLiteral("INSERT INTO tw_messages (tw_recipient, tw_pin, tw_message, tw_carrier, "
                              "tw_date_time_requested, tw_from, tw_sent, tw_error, tw_scheduled, tw_repeat_interval, "
                              "tw_repeat_stop, tw_retries, tw_last_try, tw_transaction) "
                              "VALUES ('everyone', '', 'Server db1 is down', '', ?, 'ops', 0, 0, 0, 0, ?, 0, ?, ?)"),
               {now, now, now, qlonglong(transaction)});
    scheduler::RecentTransactions recent;
    scheduler::Scheduler scheduler(db, recent);
    QElapsedTimer t;
    t.start();
    const scheduler::ScheduleResult r = scheduler.schedule_messages();
    const double s = t.nsecsElapsed() / 1e9;
    const qlonglong pending = db.scalar(QStringLiteral(
                                            "SELECT Count(*) FROM tw_messages WHERE tw_scheduled <> 0 AND tw_sent = 0"))
                                  .toLongLong();
    if (r.released != kMembers || pending != kMembers) {
        g_allMade = false;
        std::fprintf(stderr, "scheduler: expected %d pending rows, made %d (%lld in the table)\n", kMembers, r.released,
                     pending);
    }
    db.execute(QStringLiteral("DELETE FROM tw_messages"));
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twp.mdb"));
    schema::CreateNewGlobalDatabase(path);
    auto db = platform::db::Database::open(path);
    core::load_settings({*db, nullptr});

    {
        platform::db::Transaction tx(*db);
        db->execute(QStringLiteral("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_group, "
                                   "tw_ad_hoc, tw_on_call) VALUES ('everyone', 'Everyone', '', '', -1, 0, 0)"));
        for (int i = 0; i < kMembers; ++i) {
            const QString name = QStringLiteral("member%1").arg(i);
            db->execute(QStringLiteral("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_group, "
                                       "tw_ad_hoc, tw_on_call) VALUES (?, ?, ?, 'PageCo', 0, 0, 0)"),
                        {name, name, QString::number(5550000 + i)});
            db->execute(QStringLiteral("INSERT INTO tw_groups (tw_group, tw_recipient) VALUES ('everyone', ?)"),
                        {name});
        }
        tx.commit();
    }

    std::vector<double> plain, sched, capi;
    for (int i = 0; i < runs; ++i) {
        capi.push_back(cApiInserts(path));
        plain.push_back(plainInserts(*db));
        sched.push_back(sendToGroup(*db, 1000 + i));
    }
    const double plainRate = kMembers / bench::median(plain);
    const double schedRate = kMembers / bench::median(sched);
    std::printf("scheduler: one send to a group of %d members, %d runs (medians)\n", kMembers, runs);
    std::printf("  plain inserts of queue rows: %9.0f rows/s (%.1f ms)\n", plainRate, bench::median(plain) * 1e3);
    std::printf("  pending rows made:           %9.0f rows/s (%.1f ms)\n", schedRate, bench::median(sched) * 1e3);
    bench::judge(schedRate / plainRate >= 0.25 && g_allMade, "  ratio %.2f (goal: at least 0.25), every row made: %s",
                 schedRate / plainRate, g_allMade ? "yes" : "NO");
    std::printf("  the same inserts through the C API: %9.0f rows/s (%.1f ms)\n", kMembers / bench::median(capi),
                bench::median(capi) * 1e3);
    const double layer = bench::median(plain) / bench::median(capi);
    bench::judge(layer <= 1.5, "  layer time / C API time %.2f (goal: at most 1.5)", layer);
    return bench::verdict("scheduler");
}
