// Time to create a new global database (tables, indexes and all default rows), median of a few runs.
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
    std::printf("db_create: new global database, %d runs: median %.2f ms, min %.2f ms, max %.2f ms\n", runs,
                ms[ms.size() / 2], ms.front(), ms.back());
    return 0;
}
