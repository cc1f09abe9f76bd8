// Large hives, as another program may leave them: one value that fills the hive to just under the
// most a hive may hold (16 MiB), one of 64 MB and one of 256 MB (over it), and 100,000 subkeys
// (about 6.5 MB). A fresh store reads each hive, lists and reads every message key as the intake
// does, and changes it twice (a value written, then a message key deleted: two rewrites). The
// figure is the peak memory above what the process held before, less what the same steps cost on
// a hive of the program's key alone (the store's code and first warning, the lock files: a cost of
// using the store at all, the same whatever the hive), against the hive's size. The goals: for a
// hive that is read, at most 5 times its size, or 6 for a hive of bare keys (bench::readHiveTarget);
// for one over the limit, nothing of it read and the peak within 1% of its size. Each hive is
// measured three times, each time in a process of its own, so that one measure's peak does not
// hide the next.
#include "bench/support/goals.h"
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

    QTemporaryDir dir;
    // Three measures of the hive of that kind, each in a process of its own: the peaks (sorted),
    // the hive's size and the message keys read in all; false when a measure failed.
    const auto measureThrice = [&](const char* kind, std::vector<long>& kbs, qint64& size, qint64& keysRead) {
        const QString hive = dir.path() + QLatin1Char('/') + QLatin1String(kind) + QStringLiteral(".reg");
        bench::writeLargeHive(hive, QLatin1String(kind));
        for (int run = 0; run < 3; ++run) {
            QProcess p;
            p.start(app.applicationFilePath(), {QStringLiteral("--measure"), hive});
            if (!p.waitForFinished(600000) || p.exitCode() != 0)
                return false;
            const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
            kbs.push_back(f.value(0).toLong());
            size = f.value(1).toLongLong();
            keysRead += f.value(2).toLongLong();
        }
        std::sort(kbs.begin(), kbs.end());
        return true;
    };
    // The same steps on a hive of the program's key alone: what the store costs whatever the hive
    // (its first warning, the lock files, the rewrite's temporary), which no hive's size explains.
    std::vector<long> base;
    qint64 baseSize = 0, baseKeys = 0;
    if (!measureThrice("empty", base, baseSize, baseKeys)) {
        std::printf("a hive of the program's key alone: the measure failed\n");
        return 2;
    }
    std::printf("hive of the program's key alone (%lld bytes): peak %ld / %ld / %ld kB above the start (min / median "
                "/ max of 3)\n",
                qlonglong(baseSize), base[0], base[1], base[2]);
    for (const auto& [kind, what] :
         {std::pair{"value", "one value just under the limit"}, std::pair{"over", "one value of 64 MB, over the limit"},
          std::pair{"huge", "one value of 256 MB, over the limit"}, std::pair{"subkeys", "100,000 subkeys"}}) {
        const bool refused = QLatin1String(kind) == QLatin1String("over")
            || QLatin1String(kind) == QLatin1String("huge");
        std::vector<long> kbs;
        qint64 size = 0;
        qint64 keysRead = 0;
        if (!measureThrice(kind, kbs, size, keysRead)) {
            std::printf("%s: the measure failed\n", what);
            return 2;
        }
        std::vector<double> ratios;
        for (long kb : kbs)
            ratios.push_back(double(std::max(0L, kb - base[1])) * 1024.0 / double(size));
        const double target = refused ? kRefusedTarget : bench::readHiveTarget(QLatin1String(kind));
        bench::judge(ratios[2] <= target && (refused ? keysRead == 0 : keysRead > 0),
                     "hive with %s (%lld bytes), %s: peak %ld / %ld / %ld kB above the start (min / median / max of "
                     "3) = %.3f / %.3f / %.3f times its size above the key alone's (goal: at most %g%s)",
                     what, qlonglong(size),
                     refused ? "refused, nothing of it read" : "read, every message read, changed twice", kbs[0],
                     kbs[1], kbs[2], ratios[0], ratios[1], ratios[2], target, refused ? ", nothing read" : "");
    }
    return bench::verdict("large hive");
}
