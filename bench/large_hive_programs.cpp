// Large hives as a user meets them: the real main program (offscreen, as the tests start it) with
// its engine beside it, the machine hive holding one value of 64 MB, or 100,000 subkeys of the
// message key (about 6.5 MB). The main program takes the messages in at every heartbeat; the engine
// reads its settings from the same hive. The figure of each program is its peak memory (VmHWM)
// above the same program's peak with a hive of a few lines, against the hive's size; the target is
// at most 5 times the size. Each hive is measured three times, each in fresh folders.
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
#include <cstdio>
#include <tuple>
#include <vector>

namespace {

constexpr double kTarget = 5.0;

// The most memory the process has held, in kB; 0 once it is gone.
long peakKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

struct Peaks {
    long main = 0;
    long engine = 0;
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
    }
    std::sort(out.main.begin(), out.main.end());
    std::sort(out.engine.begin(), out.engine.end());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Figures empty;
    if (!measureThrice(QStringLiteral("empty"), empty))
        return 1;
    bool met = true;
    for (const auto& [kind, what] : {std::pair{"value", "one value of 64 MB"}, std::pair{"subkeys", "100,000 subkeys"}}) {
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
            const bool ok = ratios[2] <= kTarget;
            met = met && ok;
            std::printf("hive with %s (%.0f bytes), %s: peak %ld / %ld / %ld kB (min / median / max of 3), "
                        "%ld kB with an empty hive: %.1f / %.1f / %.1f times the hive's size above it "
                        "(target <= %.0f): %s\n",
                        what, size, program, (*peaks)[0], (*peaks)[1], (*peaks)[2], base, ratios[0], ratios[1],
                        ratios[2], kTarget, ok ? "met" : "NOT met");
        }
    }
    return met ? 0 : 1;
}
