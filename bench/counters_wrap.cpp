// The main window's status-bar counters over a large history whose transaction numbers lie above
// this run's start-up mark, as after the counter came back to 1 (or in a history another program
// numbered): the shared history of bench/support/shared_history.h (numbers 1 .. 400,000) with a
// run whose mark is 1,000 and which drew 100 numbers since. One count is what every beat of the
// heartbeat runs. Beside it, for scale, the read the counters made before they bounded the
// numbers by the counter (every row numbered above the mark). Goal: a count at most 10 ms.
//
//   bench_counters_wrap [history rows, default 1000000] [rounds, default 3]
#include "bench/support/goals.h"
#include "bench/support/shared_history.h"
#include "bench/support/timing.h"
#include "platform/db/database.h"
#include "twp/mainwin/counters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const QString path = bench::sharedHistory(rows, 10000, 3);
    if (path.isEmpty())
        return 2;
    constexpr long kMark = 1000;
    auto db = platform::db::Database::open(path);
    const QVariant was = db->scalar(QStringLiteral("SELECT tw_unique FROM tw_counters"));
    db->execute(QStringLiteral("UPDATE tw_counters SET tw_unique = ?"), {qlonglong(kMark + 100)});
    mainwin::Counters counters(*db);
    std::vector<double> ours, before;
    mainwin::CounterValues c;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        c = counters.count(kMark);
        ours.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        db->query(QStringLiteral("SELECT Sum(CASE WHEN tw_sent <> 0 AND tw_error = 0 THEN 1 ELSE 0 END), "
                                 "Sum(CASE WHEN tw_error <> 0 THEN 1 ELSE 0 END) FROM tw_messages "
                                 "WHERE tw_transaction > ? AND tw_recipient <> 'twpscreen'"),
                  {qlonglong(kMark)});
        before.push_back(t.nsecsElapsed() / 1e6);
    }
    db->execute(QStringLiteral("UPDATE tw_counters SET tw_unique = ?"), {was});
    bench::judge(bench::median(ours) <= 10,
                 "counters over %ld history rows numbered above the mark, min/median/max of %d rounds:\n"
                 "  every row above the mark read: %s ms; a count %s ms (sent %ld, bad %ld) (goal: at most 10 ms)",
                 rows, rounds, bench::spread(before, 0).c_str(), bench::spread(ours, 2).c_str(), c.sent, c.bad);
    return bench::verdict("counters after the numbers' return");
}
