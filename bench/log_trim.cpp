// The daily trim of the engine's log when another program (or a peer's text logged by an older
// installation) has left one line of 300 MB in it, followed by the day's short lines: the engine's
// peak memory above what it held before the trim, and the time the trim takes. The target is at
// most 8 MB above the start, whatever the length of the line. Measured three times, each in a
// process of its own, so that one measure's peak does not hide the next.
//
// Usage: bench_log_trim [MB of the long line]   (default 300)
#include "bench/support/goals.h"
#include "common/log_file.h"
#include "twpdial/engine/engine_log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr long kTargetKb = 8 * 1024;

long peakKb()
{
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (::sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// One trim in this process: "<kB above the start at the peak> <ms> <bytes kept>".
int measure(qint64 lineMb)
{
    QTemporaryDir dir;
    const QString log = dir.path() + QLatin1Char('/') + common::kLogFileName;
    {
        QFile f(log);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        const QByteArray chunk(1 << 16, 'x');
        for (qint64 written = 0; written < (lineMb << 20); written += chunk.size())
            f.write(chunk);
        f.write("\r\n");
        for (int i = 0; i < 1000; ++i)
            f.write("12/15/2026 4:00:00 PM  a line of the day's work\r\n");
    }
    const long startKb = residentKb();
    QElapsedTimer t;
    t.start();
    twpdial::engineLog().setFolder(dir.path());
    twpdial::engineLog().trim(common::kLogFileName, false, 1 << 20);
    const qint64 ms = t.elapsed();
    std::printf("%ld %lld %lld\n", peakKb() - startKb, qlonglong(ms), qlonglong(QFileInfo(log).size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--measure"))
        return measure(args[2].toLongLong());
    const qint64 lineMb = args.size() > 1 ? args[1].toLongLong() : 300;

    std::vector<long> kbs;
    std::vector<qint64> ms;
    for (int run = 0; run < 3; ++run) {
        QProcess p;
        p.start(app.applicationFilePath(), {QStringLiteral("--measure"), QString::number(lineMb)});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            std::printf("the measure failed\n");
            return 1;
        }
        const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
        kbs.push_back(f.value(0).toLong());
        ms.push_back(f.value(1).toLongLong());
        if (f.value(2).toLongLong() <= 0 || f.value(2).toLongLong() > (1 << 20)) {
            std::printf("the trim kept %s bytes, not the day's lines within 1 MB\n", f.value(2).constData());
            return 1;
        }
    }
    std::sort(kbs.begin(), kbs.end());
    std::sort(ms.begin(), ms.end());
    bench::judge(kbs[2] <= kTargetKb,
                 "log of one %lld MB line and 1,000 short ones, trimmed to 1 MB in %lld / %lld / %lld ms: peak %ld / "
                 "%ld / %ld kB above the start (min / median / max of 3; goal: at most %ld)",
                 qlonglong(lineMb), qlonglong(ms[0]), qlonglong(ms[1]), qlonglong(ms[2]), kbs[0], kbs[1], kbs[2],
                 kTargetKb);
    return bench::verdict("log trim");
}
