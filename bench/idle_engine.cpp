// The real engine program, idle, beside a main window played by this program: the share of one
// core it uses between its ticks, from the scheduler's own account of the process (every thread's
// time on a CPU, /proc/<pid>/task/*/schedstat), on a new data set and on the same with a history
// of a million sent rows (dated inside the purge age, so the engine's daily purge keeps them;
// checked after the run). Nothing is due, so every tick is the main-window test, the settings
// reload and an empty delivery pass.
//
// Goals: at most 0.5 % of a core with the history, and at most 1.5 times the figure without it.
//
// Usage: bench_idle_engine [seconds per data set] [history rows]   (defaults 60 and 1000000)
// The engine gets a few seconds to start and make its first pass before the count starts.
#include "bench/support/goals.h"
#include "bench/support/engine_process.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

constexpr double LimitPercent = 0.5;
constexpr double LimitRatio = 1.5;
constexpr int SettleMs = 5000;

struct Figure {
    double percent = -1;
    double wakeups = 0;
    long historyAfter = 0;
};

qint64 voluntarySwitches(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& l : status.readAll().split('\n'))
            if (l.startsWith("voluntary_ctxt_switches:"))
                return l.mid(l.indexOf(':') + 1).trimmed().toLongLong();
    return 0;
}

Figure measure(int seconds, long history)
{
    Figure f;
    bench::EngineProcess e(history);
    {
        platform::db::Database& db = e.database();
        db.execute(QStringLiteral("UPDATE tw_settings SET tw_value = '100000' WHERE tw_category = 'logging' AND "
                                  "tw_name = 'length'"));
    }
    if (!e.start()) {
        std::fprintf(stderr, "idle engine: the engine is not running its ticks\n");
        return f;
    }
    bench::runEvents(SettleMs);
    const qint64 pid = e.pid();
    const qint64 cpu0 = bench::cpuNs(pid);
    const qint64 sw0 = voluntarySwitches(pid);
    const qint64 wall0 = e.nowNs();
    bench::runEvents(seconds * 1000);
    const qint64 cpu1 = bench::cpuNs(pid);
    const qint64 sw1 = voluntarySwitches(pid);
    const double wallNs = double(e.nowNs() - wall0);
    if (!e.running()) {
        std::fprintf(stderr, "idle engine: the engine ended during the count\n");
        return f;
    }
    e.stop();
    f.percent = 100.0 * double(cpu1 - cpu0) / wallNs;
    f.wakeups = double(sw1 - sw0) * 1e9 / wallNs;
    f.historyAfter = bench::historyRows(e.databasePath());
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(5, atoi(argv[1])) : 60;
    const long history = argc > 2 ? qMax(1L, atol(argv[2])) : 1000000L;

    const Figure empty = measure(seconds, 0);
    const Figure full = measure(seconds, history);
    if (empty.percent < 0 || full.percent < 0)
        return 2;
    std::printf("idle engine, %d s each: new data set %.3f %% of a core (%.1f wake-ups/s), with %ld history rows "
                "%.3f %% (%.1f wake-ups/s)\n",
                seconds, empty.percent, empty.wakeups, history, full.percent, full.wakeups);
    if (full.historyAfter != history) {
        std::printf("idle engine: the history holds %ld rows after the run, not %ld: the figure is not over a full "
                    "history\n",
                    full.historyAfter, history);
        return 2;
    }
    const double ratio = empty.percent > 0 ? full.percent / empty.percent : 0;
    bench::judge(full.percent < LimitPercent && ratio <= LimitRatio,
                 "idle engine: with history %.3f %% of a core (goal: below %.2f %%); ratio with history / new %.2f "
                 "(goal: at most %.1f)",
                 full.percent, LimitPercent, ratio, LimitRatio);
    return bench::verdict("idle engine");
}
