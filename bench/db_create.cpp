// Time to create a new global database (tables, indexes and all default rows), median of a few runs.
// Goal: at most 0.1 s, so a first start or a rebuilt database costs the user no wait.
#include "bench/support/goals.h"
#include "twp/schema/create_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir dir;
        QElapsedTimer t;
        t.start();
        schema::CreateNewGlobalDatabase(dir.filePath("twp.mdb"));
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    constexpr double kGoalMs = 100;
    bench::judge(ms[ms.size() / 2] <= kGoalMs,
                 "db_create: new global database, %d runs: median %.2f ms, min %.2f ms, max %.2f ms (goal: at most "
                 "%.0f ms)",
                 runs, ms[ms.size() / 2], ms.front(), ms.back(), kGoalMs);
    return bench::verdict("db_create");
}
