// The frequent work of both programs over a large history, beside the same work over none, in one
// run: the engine's pass over 10,000 due rows (the due query, then for each message the next due
// row and its marking as sent) and the status bar's counters. Goal for each: with a 1,000,000-row
// history at most 1.5 times the time without one.
//
//   bench_history [history rows, default 1000000] [due rows, default 10000]
#include "platform/db/database.h"
#include "twp/mainwin/counters.h"
#include "twp/schema/create_database.h"
#include "twpdial/engine/delivery_queue.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/engine_state.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr long kMark = 500000;   // this run's start-up mark: the history's numbers lie below it

// Sent rows of earlier runs, straight through SQLite's C API in one transaction.
void fillHistory(const QString& path, long rows)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tw_messages (tw_recipient, tw_pin, tw_message, tw_carrier, tw_date_time_requested, "
                       "tw_date_time_sent, tw_from, tw_sent, tw_error, tw_scheduled, tw_repeat_interval, tw_repeat_stop, "
                       "tw_retries, tw_last_try, tw_transaction, tw_priority) "
                       "VALUES (?1, '5551234', 'Server db1 is down', 'PageCo', ?2, ?2, 'ops', -1, ?3, -1, 0, ?2, 0, ?2, ?4, 0)",
                       -1, &st, nullptr);
    const QDateTime start = QDateTime::currentDateTime().addDays(-300);
    for (long i = 0; i < rows; ++i) {
        const QByteArray who = "member" + QByteArray::number(qlonglong(i % 10000));
        const QByteArray when = twdb::dateToStorage(start.addSecs(i * 25)).toUtf8();
        sqlite3_bind_text(st, 1, who.constData(), int(who.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, when.constData(), int(when.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, i % 50 == 0 ? -1 : 0);
        sqlite3_bind_int64(st, 4, 1 + i % (kMark - 1));
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Due rows of this run for the carrier, released by the scheduler and waiting for the engine.
void queueDue(twdb::Database& db, int rows)
{
    const QDateTime past = QDateTime::currentDateTime().addSecs(-3600);
    twdb::Transaction tx(db);
    for (int i = 0; i < rows; ++i)
        db.execute(QStringLiteral("INSERT INTO tw_messages (tw_recipient, tw_pin, tw_message, tw_carrier, "
                                  "tw_date_time_requested, tw_from, tw_sent, tw_error, tw_scheduled, tw_repeat_interval, "
                                  "tw_repeat_stop, tw_retries, tw_last_try, tw_transaction, tw_priority) "
                                  "VALUES (?, '5551234', 'Server db1 is down', 'PageCo', ?, 'ops', 0, 0, -1, 0, ?, 0, ?, ?, 0)"),
                   {QStringLiteral("member%1").arg(i), past, past, past, qlonglong(kMark + 1 + i)});
    tx.commit();
}

struct Figures {
    double pass = 0;       // seconds
    double counters = 0;   // seconds per count
};

Figures measure(long history, int due)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twp.mdb"));
    TWNet::CreateNewGlobalDatabase(path);
    if (history > 0) fillHistory(path, history);
    const QString userPath = dir.filePath(QStringLiteral("user.mdb"));
    TWNet::CreateNewUserDatabase(userPath);
    mdlRHSched::state().user_db = twdb::Database::open(userPath);
    mdlRHSched::state().global_db = twdb::Database::open(path);
    twdb::Database& db = mdlRHSched::global_db();
    db.execute(QStringLiteral("INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_priority) VALUES ('PageCo', 'tap', 0)"));
    queueDue(db, due);
    mdlRHSched::load_settings();

    Figures f;
    mainwin::Counters counters(db);
    std::vector<double> counts;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer t;
        t.start();
        const mainwin::CounterValues c = counters.count(kMark);
        counts.push_back(t.nsecsElapsed() / 1e9);
        if (c.pending != due) std::fprintf(stderr, "counters: %ld pending, expected %d\n", c.pending, due);
    }
    std::sort(counts.begin(), counts.end());
    f.counters = counts[counts.size() / 2];

    QElapsedTimer t;
    t.start();
    long rows = 0;
    for (twdb::Cursor c = db.cursor(twpdial::due_query(), {QDateTime::currentDateTime()}); !c.eof(); c.moveNext()) ++rows;
    twpdial::DeliveryQueue queue(QStringLiteral("PageCo"), QStringLiteral("SendTAP"));
    int sent = 0;
    while (const auto m = queue.nextDue()) {
        queue.markSent(m->id);
        ++sent;
    }
    f.pass = t.nsecsElapsed() / 1e9;
    if (rows != due || sent != due) std::fprintf(stderr, "pass: %ld due rows, %d sent, expected %d\n", rows, sent, due);
    mdlRHSched::state().global_db.reset();
    mdlRHSched::state().user_db.reset();
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long history = argc > 1 ? std::max(1L, atol(argv[1])) : 1000000L;
    const int due = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;
    const Figures empty = measure(0, due);
    const Figures full = measure(history, due);
    std::printf("history: %d due rows, no history against %ld history rows\n", due, history);
    std::printf("  engine pass: %8.1f ms against %8.1f ms   ratio %.2f (goal: at most 1.5)\n", empty.pass * 1e3,
                full.pass * 1e3, full.pass / empty.pass);
    std::printf("  counters:    %8.2f ms against %8.2f ms   ratio %.2f (goal: at most 1.5)\n", empty.counters * 1e3,
                full.counters * 1e3, full.counters / empty.counters);
    return 0;
}
