// The real engine program, idle, on a temporary data set: the share of one core it uses between
// its ticks, from the kernel's own account of the process (/proc/<pid>/stat, user and system
// time), beside a main window played by this program. Nothing is due, so every tick is the
// main-window test, the settings reload and an empty delivery pass.
//
// Usage: bench_idle_engine [seconds] [engine program]   (defaults 60 and the build tree's twpdial)
// The engine gets a few seconds to start and make its first pass before the count starts.
#include "platform/ipc/main_window_server.h"
#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/temp_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr double LimitPercent = 0.5;
constexpr int SettleMs = 5000;

struct Usage {
    qint64 ticks = -1;          // user + system time in clock ticks
    qint64 voluntary = -1;      // sleeps: each one a wake-up later
    qint64 involuntary = -1;
};

Usage usageOf(qint64 pid)
{
    Usage u;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // The command name may hold blanks; the fields that follow start after its ')'.
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 12)
            u.ticks = f.at(11).toLongLong() + f.at(12).toLongLong();  // utime, stime
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& l : status.readAll().split('\n')) {
            if (l.startsWith("voluntary_ctxt_switches:"))
                u.voluntary = l.mid(l.indexOf(':') + 1).trimmed().toLongLong();
            else if (l.startsWith("nonvoluntary_ctxt_switches:"))
                u.involuntary = l.mid(l.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return u;
}

void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(5, atoi(argv[1])) : 60;
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                     : QCoreApplication::applicationDirPath() + QStringLiteral("/../twpdial/twpdial");

    twtest::TempFolders folders;
    const QString global = folders.commonAppData() + QStringLiteral("/Corvane/Tidewell Pro/5.0/");
    const QString user = folders.userAppData() + QStringLiteral("/Corvane/Tidewell Pro/5.0/");
    QDir().mkpath(global);
    QDir().mkpath(user);
    twtest::createEngineDatabases(global, user);
    {
        auto db = twdb::Database::open(global + QStringLiteral("twp.mdb"));
        twtest::setSetting(*db, QStringLiteral("logging"), QStringLiteral("length"), 100000);
    }

    twipc::MainWindowServer mainWindow;
    int records = 0;
    QObject::connect(&mainWindow, &twipc::MainWindowServer::recordReceived, [&](quint32, const QString&) { ++records; });
    if (!mainWindow.start()) {
        std::fprintf(stderr, "idle engine: the main window channel did not start\n");
        return 2;
    }
    QProcess engine;
    engine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    engine.start(program, {});
    if (!engine.waitForStarted(10000)) {
        std::fprintf(stderr, "idle engine: %s did not start\n", qPrintable(program));
        return 2;
    }
    const qint64 pid = engine.processId();
    runEvents(SettleMs);
    if (engine.state() != QProcess::Running || records == 0) {
        std::fprintf(stderr, "idle engine: the engine is not running its ticks (exit %d, %d records)\n",
                     engine.exitCode(), records);
        return 2;
    }

    const Usage before = usageOf(pid);
    QElapsedTimer wall;
    wall.start();
    runEvents(seconds * 1000);
    const Usage after = usageOf(pid);
    const double wallMs = double(wall.nsecsElapsed()) / 1e6;

    mainWindow.stop();  // the next tick ends the engine
    if (!engine.waitForFinished(10000)) {
        engine.kill();
        engine.waitForFinished(5000);
    }
    if (before.ticks < 0 || after.ticks < 0) {
        std::fprintf(stderr, "idle engine: /proc/%lld/stat could not be read\n", pid);
        return 2;
    }

    const double cpuMs = double(after.ticks - before.ticks) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
    const double percent = 100.0 * cpuMs / wallMs;
    const double wakeups = double(after.voluntary - before.voluntary) * 1000.0 / wallMs;
    std::printf("idle engine: %.2f %% of a core over %.1f s (%.0f ms of CPU), %.1f wake-ups/s, "
                "%lld preemptions; limit %.2f %%: %s\n",
                percent, wallMs / 1000.0, cpuMs, wakeups, after.involuntary - before.involuntary, LimitPercent,
                percent < LimitPercent ? "within" : "OVER");
    return percent < LimitPercent ? 0 : 1;
}
