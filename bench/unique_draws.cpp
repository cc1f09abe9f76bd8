// Unique numbers drawn per second from one shared counter by two processes at once (each draw is
// its own immediate transaction, as in the programs). Goal: the two together draw at least half as
// many a second as one alone (waiting on each other's locks must not stall them).
#include "bench/support/goals.h"
#include "platform/db/database.h"
#include "twp/core/db_access.h"
#include "twp/schema/create_database.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    const int draws = argc > 1 ? std::atoi(argv[1]) : 2000;
    QTemporaryDir dir;
    const QString path = dir.filePath("twp.mdb");
    schema::CreateNewGlobalDatabase(path);

    auto run = [&](int procs) -> double {
        QElapsedTimer t;
        t.start();
        std::vector<pid_t> kids;
        for (int p = 0; p < procs; ++p) {
            pid_t pid = ::fork();
            if (pid == 0) {
                auto db = platform::db::Database::open(path);
                for (int i = 0; i < draws; ++i)
                    core::draw_unique(*db);
                ::_exit(0);
            }
            kids.push_back(pid);
        }
        for (pid_t k : kids)
            ::waitpid(k, nullptr, 0);
        const double secs = t.nsecsElapsed() / 1e9;
        std::printf("%d process(es): %d draws in %.3f s = %.0f draws/s\n", procs, procs * draws, secs,
                    procs * draws / secs);
        return procs * draws / secs;
    };
    const double alone = run(1);
    const double together = run(2);
    auto db = platform::db::Database::open(path);
    // A draw lost or counted twice makes the figures those of another program: the run failed.
    const qlonglong counter = db->scalar("select tw_unique from tw_counters").toLongLong();
    std::printf("counter now %lld (expected %d)\n", counter, 1 + 3 * draws);
    if (counter != 1 + 3 * draws)
        return 2;
    constexpr double kGoal = 0.5;
    bench::judge(together >= kGoal * alone, "two processes together / one alone: %.2f (goal: at least %.1f)",
                 together / alone, kGoal);
    return bench::verdict("unique draws");
}
