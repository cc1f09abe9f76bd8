// Large hives as a user meets them: the real main program (offscreen, as the tests start it) with
// its engine beside it, the machine hive holding one value that fills it to just under the most a
// hive may hold (16 MiB), one value of 64 MB or of 256 MB (over it: refused unread), or 100,000
// subkeys of the message key (about 6.5 MB). The main program takes the messages in at every
// heartbeat; the engine reads its settings from the same hive. The figures of each program are
// its peak memory (VmHWM) above the same program's peak with a hive of a few lines, against the
// hive's size (the goal is at most 5 times the size for a hive that is read, 6 for one of bare
// keys (bench::readHiveTarget), a tenth of it for one that is refused), the main program's
// resident size once it has settled, and the time from a termination signal to its end (goal: 5
// s). Each hive is measured three times, each in fresh folders.
#include "bench/support/goals.h"
#include "bench/support/large_hives.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/temp_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <limits>
#include <tuple>
#include <vector>

namespace {

constexpr double kRefusedTarget = 0.1;
constexpr qint64 kEndTargetMs = 5000;

// A field of the process's /proc status in kB ("VmHWM:", "VmRSS:"); 0 once it is gone.
long statusKb(qint64 pid, const char* field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    return 0;
}

// The most memory the process has held, in kB; 0 once it is gone.
long peakKb(qint64 pid) { return statusKb(pid, "VmHWM:"); }

struct Peaks {
    long main = 0;
    long engine = 0;
    long mainResident = 0;  // once settled
    qint64 endMs = -1;  // from the termination signal to the main program's end
};

// One start of the main program on a hive of that kind, until both programs' peaks stay put.
bool measure(const QString& kind, Peaks& out)
{
    twtest::TempFolders folders;
    twtest::ProgramRun twp{folders};
    if (!twp.installEngine())
        return false;
    bench::writeLargeHive(folders.registry() + QStringLiteral("/machine.reg"), kind);
    twp.start(QStringLiteral("twp"));
    const qint64 mainPid = twp.process().processId();
    qint64 enginePid = 0;
    QElapsedTimer t, still;
    t.start();
    still.start();
    // Settled: the engine runs, and neither peak grew for 5 s (several heartbeats).
    while (t.elapsed() < 120000 && (enginePid == 0 || still.elapsed() < 5000)) {
        QThread::msleep(200);
        if (twp.process().state() != QProcess::Running)
            return false;
        if (enginePid == 0) {
            const std::vector<qint64> pids = twp.enginePids();
            enginePid = pids.empty() ? 0 : pids.front();
        }
        const Peaks now{peakKb(mainPid), enginePid ? peakKb(enginePid) : 0};
        if (now.main > out.main || now.engine > out.engine)
            still.restart();
        out.main = std::max(out.main, now.main);
        out.engine = std::max(out.engine, now.engine);
    }
    out.mainResident = statusKb(mainPid, "VmRSS:");
    QElapsedTimer ending;
    ending.start();
    if (twtest::signalChild(twp.process(), SIGTERM) && twp.process().waitForFinished(60000))
        out.endMs = ending.elapsed();
    twp.stop();
    // The engine ends once the main program is gone; one that lingers is ended.
    QElapsedTimer gone;
    gone.start();
    while (!twp.enginePids().empty() && gone.elapsed() < 15000)
        QThread::msleep(200);
    twp.killEngines();
    return enginePid != 0 && out.engine > 0;
}

struct Figures {
    std::vector<long> main;
    std::vector<long> engine;
    std::vector<long> resident;
    std::vector<qint64> endMs;
};

bool measureThrice(const QString& kind, Figures& out)
{
    for (int run = 0; run < 3; ++run) {
        Peaks p;
        if (!measure(kind, p)) {
            std::printf("hive %s: the programs did not run\n", qPrintable(kind));
            return false;
        }
        out.main.push_back(p.main);
        out.engine.push_back(p.engine);
        out.resident.push_back(p.mainResident);
        out.endMs.push_back(p.endMs < 0 ? std::numeric_limits<qint64>::max() : p.endMs);
    }
    std::sort(out.main.begin(), out.main.end());
    std::sort(out.engine.begin(), out.engine.end());
    std::sort(out.resident.begin(), out.resident.end());
    std::sort(out.endMs.begin(), out.endMs.end());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Figures empty;
    if (!measureThrice(QStringLiteral("empty"), empty))
        return 1;
    for (const auto& [kind, what] :
         {std::pair{"value", "one value just under the limit"}, std::pair{"over", "one value of 64 MB, over the limit"},
          std::pair{"huge", "one value of 256 MB, over the limit"}, std::pair{"subkeys", "100,000 subkeys"}}) {
        const bool refused = QLatin1String(kind) == QLatin1String("over")
            || QLatin1String(kind) == QLatin1String("huge");
        const double target = refused ? kRefusedTarget : bench::readHiveTarget(QLatin1String(kind));
        Figures f;
        if (!measureThrice(QLatin1String(kind), f))
            return 1;
        QTemporaryDir dir;
        const QString hive = dir.path() + QStringLiteral("/machine.reg");
        bench::writeLargeHive(hive, QLatin1String(kind));
        const double size = double(QFileInfo(hive).size());
        for (const auto& [program, peaks, base] :
             {std::tuple{"main program", &f.main, empty.main[1]}, std::tuple{"engine", &f.engine, empty.engine[1]}}) {
            std::vector<double> ratios;
            for (long kb : *peaks)
                ratios.push_back(double(kb - base) * 1024.0 / size);
            bench::judge(ratios[2] <= target,
                         "hive with %s (%.0f bytes), %s: peak %ld / %ld / %ld kB (min / median / max of 3), "
                         "%ld kB with an empty hive: %.2f / %.2f / %.2f times the hive's size above it "
                         "(goal: at most %g)",
                         what, size, program, (*peaks)[0], (*peaks)[1], (*peaks)[2], base, ratios[0], ratios[1],
                         ratios[2], target);
        }
        bench::judge(f.endMs[2] <= kEndTargetMs,
                     "hive with %s, main program: resident once settled %ld / %ld / %ld kB (%ld / %ld / %ld kB with "
                     "an empty hive); from a termination signal to its end %lld / %lld / %lld ms (goal: at most %lld)",
                     what, f.resident[0], f.resident[1], f.resident[2], empty.resident[0], empty.resident[1],
                     empty.resident[2], qlonglong(f.endMs[0]), qlonglong(f.endMs[1]), qlonglong(f.endMs[2]),
                     qlonglong(kEndTargetMs));
    }
    return bench::verdict("large hive, the programs");
}
