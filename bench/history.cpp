// The frequent work of both programs over a large history, beside the same work over none, in one
// run:
//   - the engine's delivery pass over 100 due rows: the real pass (due query, then for each
//     message the next due row, its recipient and its outcome rows) with a sender whose wire takes
//     every message at once, so what is left is the pass's own database work;
//   - the main window's counters, over that queue and this run's traffic.
// Goals: with a 1,000,000-row history (dated inside the purge age) the pass at most 1.5 times and
// the counters at most 1.2 times the time without one. Medians of several rounds. A pass waits a
// fixed half second before it hangs up, 40 times its database work: the bench's waits return at
// once (their time counted and shown) and a pass is timed by its CPU time, so what is held to the
// goal is its work alone; the two sides' passes alternate. A count takes a fraction of a
// millisecond, so the machine's drift between two phases would outweigh it: the counters are timed
// after both passes, over both files open at once, in alternation.
//
//   bench_history [history rows, default 1000000] [due rows, default 100] [rounds, default 9]
#include "bench/support/goals.h"
#include "bench/support/engine_bench.h"
#include "bench/support/history_fill.h"
#include "bench/support/timing.h"
#include "platform/db/database.h"
#include "platform/seams/clock.h"
#include "platform/seams/wait.h"
#include "tests/support/lib/recording_main_window.h"
#include "tests/support/lib/temp_folders.h"
#include "tests/support/lib/test_connections.h"
#include "twp/mainwin/counters.h"
#include "twp/schema/create_database.h"
#include "twpdial/engine/delivery_run.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/error_policy.h"
#include "twpdial/engine/startup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr long kMark = 500000;  // this run's start-up mark: the history's numbers lie below it

// A wire that takes every message at once.
class InstantProtocol : public twpdial::DeliveryProtocol {
public:
    QString procedureName() const override { return QStringLiteral("SendSNPP"); }
    QString protocolLine() const override { return QStringLiteral("Connect using SNPP protocol"); }
    QString delaySetting() const override { return {}; }
    Connect connect() override { return Connect::Connected; }
    Packet deliverPacket(const QString&, const QString&, twpdial::UnitGate&) override { return Packet::Delivered; }
    void disconnect() override {}
};

// The program's waits, less the plain ones (a pause of a fixed length): those return at once,
// their time kept, so what a pass is timed at is its work.
class NoPauseWaiter : public platform::EventLoopWaiter {
public:
    void sleepMs(qint64 ms) override
    {
        skippedMs += ms;
        processEvents();
    }
    qint64 skippedMs = 0;
};

struct InstantSender : twpdial::Sender {
    void run(const twpdial::CarrierRow& carrier, twpdial::PassContext& pass) override
    {
        InstantProtocol protocol;
        twpdial::DeliveryRun(protocol, carrier, pass).run();
    }
};

// Due rows of this run for the carrier, released by the scheduler and waiting for the engine.
void queueDue(platform::db::Database& db, int rows, long& transaction)
{
    const QDateTime past = QDateTime::currentDateTime().addSecs(-3600);
    platform::db::Transaction tx(db);
    for (int i = 0; i < rows; ++i)
        db.execute(QStringLiteral(
                       "INSERT INTO tw_messages (tw_recipient, tw_pin, tw_message, tw_carrier, "
                       "tw_date_time_requested, tw_from, tw_sent, tw_error, tw_scheduled, tw_repeat_interval, "
                       "tw_repeat_stop, tw_retries, tw_last_try, tw_transaction, tw_priority) "
                       "VALUES (?, '5551234', 'Server db2 is down', 'PageCo', ?, 'ops', 0, 0, -1, 0, ?, 0, ?, ?, 0)"),
                   {QStringLiteral("member%1").arg(i % 100), past, past, past, qlonglong(++transaction)});
    tx.commit();
}

// One side of the comparison: a data set (with or without the history) the engine is pointed at
// for each of its passes in turn, so the two sides' passes alternate and the machine's drift falls
// on both alike.
class Side {
public:
    Side(long history, int due) : m_due(due)
    {
        m_global = m_folders.path(QStringLiteral("global/"));
        m_user = m_folders.path(QStringLiteral("user/"));
        QDir().mkpath(m_global);
        QDir().mkpath(m_user);
        path = m_global + QStringLiteral("twp.mdb");
        schema::CreateNewGlobalDatabase(path);
        schema::CreateNewUserDatabase(m_user + QStringLiteral("twp.mdb"));
        if (history > 0) {
            bench::HistoryShape h;
            h.rows = history;
            h.recipients = 100;
            h.transactions = kMark - 1;
            bench::fillHistory(path, h);
        }
        auto db = platform::db::Database::open(path);
        db->execute(QStringLiteral("INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_priority, tw_maxchars) "
                                   "VALUES ('PageCo', 'snp', 0, 200)"));
        platform::db::Transaction tx(*db);
        for (int i = 0; i < 100; ++i)
            db->execute(
                QStringLiteral("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, "
                               "tw_alpha, tw_group, tw_ad_hoc) VALUES (?, ?, '5551234', 'PageCo', 200, -1, 0, 0)"),
                {QStringLiteral("member%1").arg(i), QStringLiteral("Member %1").arg(i)});
        tx.commit();
        m_connections.senders.insert(QStringLiteral("snp"), &m_sender);
    }

    // One pass over `due` rows queued for it; its CPU time is kept, its pauses left out.
    void pass(NoPauseWaiter& waiter)
    {
        bench::pointEngineAt(m_global, m_user);
        twpdial::mdlRHSched::open_database();
        twpdial::mdlRHSched::open_user_database();
        twpdial::frmRHSched::pass().factory = &m_connections;
        platform::db::Database& db = twpdial::mdlRHSched::global_db();
        queueDue(db, m_due, m_transaction);
        const qint64 before = sentNow(db);
        const qint64 paused = waiter.skippedMs;
        const double cpu = threadCpuSeconds();
        twpdial::frmRHSched::Send();
        passes.push_back(threadCpuSeconds() - cpu);
        pausedMs += double(waiter.skippedMs - paused);
        if (const qint64 sent = sentNow(db) - before; sent != m_due) {
            std::printf("  pass %zu: %lld sent, not %d\n", passes.size(), sent, m_due);
            ++wrongPasses;
        }
        twpdial::frmRHSched::pass().factory = nullptr;
        twpdial::mdlRHSched::reset_state();
    }

    // Leaves `due` rows queued, the queue the counters count.
    void queueForCounters()
    {
        auto db = platform::db::Database::open(path);
        queueDue(*db, m_due, m_transaction);
    }

    QString path;  // the global database
    std::vector<double> passes;  // CPU seconds of each pass
    double pausedMs = 0;  // the pauses left out of the passes, in all
    int wrongPasses = 0;  // passes that did not mark every due row sent

private:
    static qint64 sentNow(platform::db::Database& db)
    {
        return db
            .scalar(QStringLiteral("SELECT Count(*) FROM tw_messages WHERE tw_transaction > ? AND tw_sent <> 0"),
                    {qlonglong(kMark)})
            .toLongLong();
    }
    // The pass runs on this thread alone: its CPU time is its work, not the time other programs on
    // a shared machine took from it.
    static double threadCpuSeconds()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + t.tv_nsec / 1e9;
    }

    twtest::TempFolders m_folders;
    QString m_global;
    QString m_user;
    int m_due = 0;
    long m_transaction = kMark;
    InstantSender m_sender;
    twtest::TestConnections m_connections;
};

struct CountFigures {
    double empty = 0;  // seconds per count, median
    double full = 0;
    int wrongCounts = 0;  // counts that did not find the queue's due rows pending
};

// Seconds per count over each file, medians of `counts` counts each, taken in turn through the
// main window's own kind of connection.
CountFigures countersSeconds(const QString& empty, const QString& full, int due, int counts)
{
    CountFigures f;
    auto emptyDb = platform::db::Database::open(empty);
    auto fullDb = platform::db::Database::open(full);
    mainwin::Counters a(*emptyDb);
    mainwin::Counters b(*fullDb);
    std::vector<double> timesA;
    std::vector<double> timesB;
    const auto time = [&](mainwin::Counters& counters, std::vector<double>& times) {
        QElapsedTimer t;
        t.start();
        const mainwin::CounterValues c = counters.count(kMark);
        times.push_back(t.nsecsElapsed() / 1e9);
        if (c.pending != due && f.wrongCounts++ == 0)
            std::printf("  counters: %ld pending, not %d\n", c.pending, due);
    };
    for (int i = 0; i < counts; ++i) {
        time(a, timesA);
        time(b, timesB);
    }
    f.empty = bench::median(timesA);
    f.full = bench::median(timesB);
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long history = argc > 1 ? std::max(1L, atol(argv[1])) : 1000000L;
    const int due = argc > 2 ? std::max(1, atoi(argv[2])) : 100;
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 9;
    twpdial::mdlRHSched::install_error_policy();
    Side empty(0, due);
    Side full(history, due);
    twtest::RecordingMainWindow mainWindow;
    NoPauseWaiter waiter;
    platform::setWaiter(&waiter);
    for (int r = 0; r < rounds; ++r) {
        empty.pass(waiter);
        full.pass(waiter);
    }
    platform::setWaiter(nullptr);
    empty.queueForCounters();
    full.queueForCounters();
    if (const long after = bench::historyRows(full.path); after != history) {
        std::printf("history: %ld history rows after the run, not %ld\n", after, history);
        return 2;
    }
    const double emptyPass = bench::median(empty.passes);
    const double fullPass = bench::median(full.passes);
    const double passRatio = fullPass / emptyPass;
    const int counts = 301;
    const CountFigures count = countersSeconds(empty.path, full.path, due, counts);
    const double countRatio = count.full / count.empty;
    std::printf("history: %d due rows a pass, no history against %ld history rows, medians of %d rounds; the pauses "
                "of a pass (%.0f ms, %.0f ms) are not timed, its CPU time is\n",
                due, history, rounds, empty.pausedMs / rounds, full.pausedMs / rounds);
    // A pass or a count that got its rows wrong measured other work than the one timed.
    const int wrongPasses = empty.wrongPasses + full.wrongPasses;
    bench::judge(passRatio <= 1.5 && wrongPasses == 0,
                 "  engine pass: %8.2f ms against %8.2f ms   ratio %.2f (goal: at most 1.5); %d of %d passes sent "
                 "other than their %d rows",
                 emptyPass * 1e3, fullPass * 1e3, passRatio, wrongPasses, 2 * rounds, due);
    bench::judge(countRatio <= 1.2 && count.wrongCounts == 0,
                 "  counters:    %8.3f ms against %8.3f ms   ratio %.2f (goal: at most 1.2); %d of %d counts found "
                 "other than %d pending",
                 count.empty * 1e3, count.full * 1e3, countRatio, count.wrongCounts, 2 * counts, due);
    return bench::verdict("history");
}
