// The compaction of every eleventh start over a large history: core::compact_databases() as the
// start runs it (both databases compacted through twptmp.mdb, reopened, Nulls repaired), against
// Debian's sqlite3 running VACUUM INTO on the same file, in the same run. Each round starts from a
// fresh copy of the shared history (bench/support/shared_history.h), its file cache warmed alike
// for both sides and the copy flushed to the disk before either side's timed part, as a start
// finds its database. The rounds run on a quiet machine first, then beside 8 busy loops of their own
// (ended after). Goal: at most 1.1 times the sqlite3 figure (the median), both ways.
//
//   bench_compaction [history rows, default 1000000] [rounds, default 3]
#include "bench/support/goals.h"
#include "bench/support/client_bench.h"
#include "bench/support/shared_history.h"
#include "bench/support/timing.h"
#include "platform/db/database.h"
#include "twp/core/db_access.h"
#include "twp/core/twnet_state.h"
#include "twp/schema/create_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

bool copyOf(const QString& from, const QString& to)
{
    QFile::remove(to);
    // cp reads and writes in the kernel where it can; the copy also warms the file cache.
    if (QProcess::execute(QStringLiteral("cp"), {from, to}) != 0)
        return false;
    // A start finds its database long written to the disk, not a whole file's worth of pages
    // waiting to be: left so, the kernel would write them back inside the timed part, on either
    // side, beside the work being timed. The pages stay in the cache.
    const int fd = ::open(QFile::encodeName(to).constData(), O_RDONLY | O_CLOEXEC);
    const bool flushed = fd >= 0 && ::fdatasync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return flushed;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const QString shared = bench::sharedHistory(rows, 10000, 3);
    if (shared.isEmpty())
        return 2;
    QTemporaryDir dir(
        QDir(qEnvironmentVariable("TW_BENCH_DATA", QStringLiteral("/tmp"))).filePath(QStringLiteral("compact-XXXXXX")));
    const QString global = dir.filePath(QStringLiteral("global/"));
    const QString user = dir.filePath(QStringLiteral("user/"));
    QDir().mkpath(global);
    QDir().mkpath(user);
    schema::CreateNewUserDatabase(user + QStringLiteral("twp.mdb"));
    core::state().global_db_folder = global;
    core::state().user_db_folder = user;
    core::state().layout_current = true;

    const auto measure = [&](std::vector<double>& ours, std::vector<double>& vacuum, std::vector<double>& ratio) {
        for (int r = 0; r < rounds; ++r) {
            // sqlite3 on its own copy.
            const QString plain = dir.filePath(QStringLiteral("plain.mdb"));
            const QString into = dir.filePath(QStringLiteral("into.mdb"));
            if (!copyOf(shared, plain))
                return false;
            QFile::remove(into);
            vacuum.push_back(bench::sqlite3Seconds(plain, QStringLiteral("VACUUM INTO '%1'").arg(into)));
            QFile::remove(plain);
            QFile::remove(into);

            // The program's on a copy placed as its global database, opened as the start has it.
            if (!copyOf(shared, global + QStringLiteral("twp.mdb")))
                return false;
            QFile::remove(global + QStringLiteral("twptmp.mdb"));
            QFile::remove(user + QStringLiteral("twptmp.mdb"));
            core::open_database();
            QElapsedTimer t;
            t.start();
            core::compact_databases();
            ours.push_back(t.nsecsElapsed() / 1e9);
            core::close_database();
            core::close_user_database();
            if (!QFile::exists(global + QStringLiteral("twptmp.mdb")))
                std::fprintf(stderr, "compaction: the global database was not compacted\n");
            ratio.push_back(ours.back() / vacuum.back());
            QFile::remove(global + QStringLiteral("twp.mdb"));
            QFile::remove(global + QStringLiteral("twptmp.mdb"));
        }
        return true;
    };

    constexpr double kGoal = 1.1;
    for (const bool load : {false, true}) {
        std::vector<double> ours, vacuum, ratio;
        {
            std::unique_ptr<bench::BusyLoops> loops;
            if (load)
                loops = std::make_unique<bench::BusyLoops>(8);
            if (!measure(ours, vacuum, ratio))
                return 2;
        }
        bench::judge(bench::median(ratio) <= kGoal,
                     "compaction of a %ld-row history, %s, min/median/max of %d rounds:\n"
                     "  compact_databases %s s, sqlite3 VACUUM INTO %s s, ratio %s (goal: at most %.1f)",
                     rows, load ? "beside 8 busy loops" : "quiet", rounds, bench::spread(ours).c_str(),
                     bench::spread(vacuum).c_str(), bench::spread(ratio, 2).c_str(), kGoal);
    }
    return bench::verdict("compaction");
}
