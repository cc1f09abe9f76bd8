// Large hives, as another program may leave them: one value that fills the hive to just under the
// most a hive may hold (16 MiB), one of 64 MB (over it), and 100,000 subkeys (about 6.5 MB). A
// fresh store reads each hive, lists and reads every message key as the intake does, and changes
// it twice (a value written, then the largest key deleted: two rewrites). The figure is the peak
// memory above what the process held before, against the hive's size; the target is at most 5
// times the size for a hive that is read, and for one over the limit that nothing of it is read and
// the peak stays within 1% of its size. Each hive is measured three times, each time in a process
// of its own, so that one measure's peak does not hide the next.
#include "bench/support/large_hives.h"
#include "platform/registry/file_registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using platform::reg::Root;

const QString kMessages = QStringLiteral("SOFTWARE\\Corvane\\Transfer\\Messages");
constexpr double kTarget = 5.0;
constexpr double kRefusedTarget = 0.01;

long peakKb()
{
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The resident size now (peakKb only grows).
long residentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (::sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// One measure, in this process, of a copy of the hive: "<kB above the start at the peak> <hive bytes>
// <message keys read>".
int measure(const QString& hive)
{
    QTemporaryDir dir;
    const QString machine = dir.path() + QStringLiteral("/machine.reg");
    if (!QFile::copy(hive, machine))
        return 1;
    const qint64 size = QFileInfo(machine).size();
    const long startKb = residentKb();
    qsizetype keysListed = 0;
    {
        platform::reg::FileRegistry reg(machine, dir.path() + QStringLiteral("/user.reg"));
        reg.readValue(Root::LocalMachine, QStringLiteral("SOFTWARE\\Corvane\\Transfer"), QStringLiteral("Stop"));
        qsizetype chars = 0;
        const QStringList keys = reg.subkeys(Root::LocalMachine, kMessages);
        keysListed = keys.size();
        for (const QString& key : keys)
            for (const platform::reg::NamedValue& v :
                 reg.values(Root::LocalMachine, kMessages + QLatin1Char('\\') + key))
                chars += v.value.text.size();
        reg.writeDword(Root::LocalMachine, QStringLiteral("SOFTWARE\\Corvane\\Transfer"), QStringLiteral("Running"), 1);
        reg.deleteKey(Root::LocalMachine, kMessages + QLatin1Char('\\') + keys.value(0));
        if (chars < 0)
            return 1;
    }
    std::printf("%ld %lld %lld\n", peakKb() - startKb, qlonglong(size), qlonglong(keysListed));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--measure"))
        return measure(args[2]);

    bool met = true;
    QTemporaryDir dir;
    for (const auto& [kind, what] :
         {std::pair{"value", "one value just under the limit"}, std::pair{"over", "one value of 64 MB, over the limit"},
          std::pair{"subkeys", "100,000 subkeys"}}) {
        const bool refused = QLatin1String(kind) == QLatin1String("over");
        const QString hive = dir.path() + QLatin1Char('/') + QLatin1String(kind) + QStringLiteral(".reg");
        bench::writeLargeHive(hive, QLatin1String(kind));
        std::vector<double> ratios;
        std::vector<long> kbs;
        qint64 size = 0;
        qint64 keysRead = 0;
        for (int run = 0; run < 3; ++run) {
            QProcess p;
            p.start(app.applicationFilePath(), {QStringLiteral("--measure"), hive});
            if (!p.waitForFinished(600000) || p.exitCode() != 0) {
                std::printf("%s: the measure failed\n", what);
                return 1;
            }
            const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
            kbs.push_back(f.value(0).toLong());
            size = f.value(1).toLongLong();
            keysRead += f.value(2).toLongLong();
            ratios.push_back(kbs.back() * 1024.0 / double(size));
        }
        std::sort(ratios.begin(), ratios.end());
        std::sort(kbs.begin(), kbs.end());
        const double target = refused ? kRefusedTarget : kTarget;
        const bool ok = ratios[2] <= target && (refused ? keysRead == 0 : keysRead > 0);
        met = met && ok;
        std::printf("hive with %s (%lld bytes), %s: peak %ld / %ld / %ld kB "
                    "above the start (min / median / max of 3) = %.3f / %.3f / %.3f times its size "
                    "(target <= %g%s): %s\n",
                    what, qlonglong(size),
                    refused ? "refused, nothing of it read" : "read, every message read, changed twice", kbs[0], kbs[1],
                    kbs[2], ratios[0], ratios[1], ratios[2], target, refused ? ", nothing read" : "",
                    ok ? "met" : "NOT met");
    }
    return met ? 0 : 1;
}
