// The real programs over a real-size data set beside the same programs over an empty one, in one
// run: the main program's start to its window (goal: at most 1.5 times the empty start) and the
// peak memory of the main program and of the engine it starts (goal: flat as the history grows).
//
//   bench_large_data_set [recipients, default 10000] [history rows, default 1000000] [starts, default 5]
//
// Each data set gets its own folders; a first start creates the databases (and adds the indexes a
// later start finds in place), then the rows go in through SQLite's C API, dated inside the purge
// age so that the engine's daily purge keeps them: the bench checks the history is whole after the
// engine's passes, so the figures are over the rows it names. A start counts as done when the
// program has published its integration values, the last step before the window shows.
#include "bench/support/goals.h"
#include "bench/support/history_fill.h"
#include "platform/registry/registry.h"
#include "tests/support/lib/adopted_processes.h"
#include "tests/support/lib/program_run.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <tuple>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr double kStartRatio = 1.5;
// Flat: a peak that grew with the history would grow by far more than this over a million rows;
// within it lie the pages SQLite reads of a larger file and the spread of one start to the next.
constexpr double kFlatPeak = 1.10;

const QString kTransfer = QStringLiteral("SOFTWARE\\Corvane\\Transfer");

// Peak resident memory of a process in kB, from /proc; nullopt once it is gone.
std::optional<long> peakKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return std::nullopt;
}

// The engine the main program started from this program folder: detached, it is this process's
// adopted child (tests/support/lib/adopted_processes.h).
std::optional<qint64> enginePid(const QString& programDir)
{
    const QString file = QFileInfo(programDir + QStringLiteral("/twpdial")).canonicalFilePath();
    for (const twtest::AdoptedProcess& p : twtest::adoptedProcesses())
        if (!p.ended && !file.isEmpty() && p.exe == file)
            return p.pid;
    return std::nullopt;
}

void exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "fill: %s\n", err ? err : "?");
        sqlite3_free(err);
    }
}

// Recipients, then the sent rows of earlier runs (dated inside the purge age: the engine's daily
// purge keeps them).
void fill(const QString& path, int recipients, long history)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_busy_timeout(db, 10000);
    exec(db, "BEGIN");
    exec(db, "INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_priority) VALUES ('PageCo', 'tap', 0)");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_group, tw_ad_hoc) "
                       "VALUES (?1, ?2, '5551234', 'PageCo', 0, 0)",
                       -1, &st, nullptr);
    for (int i = 0; i < recipients; ++i) {
        const QByteArray name = "member" + QByteArray::number(i);
        const QByteArray full = "Member Number " + QByteArray::number(i);
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, full.constData(), int(full.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE)
            std::fprintf(stderr, "fill: %s\n", sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    sqlite3_close(db);
    bench::HistoryShape h;
    h.rows = history;
    h.recipients = std::max(1, recipients);
    bench::fillHistory(path, h);
}

struct Figures {
    double start = 0;  // seconds to the window, median
    long twpPeak = 0;  // kB
    long enginePeak = 0;  // kB
};

class DataSet {
public:
    DataSet(int recipients, long history)
    {
        twtest::ProgramRun run(m_folders);
        // The main program starts the engine of its own program folder.
        QFile::copy(twtest::ProgramRun::builtProgram(QStringLiteral("twpdial")),
                    run.programDir() + QStringLiteral("/twpdial"));
        startAndWait(run);
        run.stop();
        stopEngine(run);
        if (recipients > 0 || history > 0)
            fill(databasePath(), recipients, history);
        startAndWait(run);  // indexes a first open adds are not part of what a start costs
        run.stop();
        stopEngine(run);
    }

    // One start to the window, then the program is stopped again.
    double startOnce()
    {
        twtest::ProgramRun run(m_folders);
        const double t = startAndWait(run);
        run.stop();
        stopEngine(run);
        return t;
    }

    // Peak memory of both programs after a start and some heartbeats and engine passes.
    std::pair<long, long> peaks()
    {
        twtest::ProgramRun run(m_folders);
        startAndWait(run);
        const QDeadlineTimer settle(12000);
        std::optional<qint64> engine;
        while (!settle.hasExpired()) {
            QThread::msleep(200);
            if (!engine)
                engine = enginePid(run.programDir());
        }
        const long twp = peakKb(run.process().processId()).value_or(-1);
        const long dial = engine ? peakKb(*engine).value_or(-1) : -1;
        run.stop();
        stopEngine(run);
        m_historyAfter = bench::historyRows(databasePath());
        return {twp, dial};
    }

private:
    double startAndWait(twtest::ProgramRun& run)
    {
        // The registry store of this process follows the environment, which names the folders of
        // the data set made last; point it at this one's.
        qputenv("TWP_REGISTRY", m_folders.registry().toLocal8Bit());
        platform::reg::setRegistry(nullptr);
        platform::reg::registry().deleteValue(platform::reg::Root::LocalMachine, kTransfer, QStringLiteral("DBDir"));
        QElapsedTimer t;
        t.start();
        run.start(QStringLiteral("twp"));
        while (true) {
            platform::reg::setRegistry(nullptr);
            if (platform::reg::registry()
                    .readValue(platform::reg::Root::LocalMachine, kTransfer, QStringLiteral("DBDir"))
                    .exists())
                break;
            if (t.elapsed() > 600000 || run.process().state() == QProcess::NotRunning) {
                std::fprintf(stderr, "twp did not finish its start: %s\n",
                             qPrintable(run.prompts().join(QLatin1Char('\n'))));
                std::exit(1);
            }
            QThread::msleep(2);
        }
        return t.nsecsElapsed() / 1e9;
    }

    // An engine the main program started just before it stopped may still be on its way, so the
    // folders count as free only after half a second without one.
    void stopEngine(const twtest::ProgramRun& run)
    {
        const QString file = QFileInfo(run.programDir() + QStringLiteral("/twpdial")).canonicalFilePath();
        QDeadlineTimer quiet(500);
        while (!quiet.hasExpired()) {
            // Asked to end, and killed when it has not within 10 s.
            if (twtest::endAdopted([&](const twtest::AdoptedProcess& p) { return p.exe == file; }, 10000) > 0)
                quiet.setRemainingTime(500);
            QThread::msleep(50);
        }
    }

public:
    QString databasePath() const
    {
        return m_folders.commonAppData() + QStringLiteral("/Corvane/Tidewell Pro/5.0/twp.mdb");
    }
    // The history's rows after the engine's passes of peaks().
    long historyAfter() const { return m_historyAfter; }

private:
    twtest::TempFolders m_folders;
    long m_historyAfter = -1;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int recipients = argc > 1 ? std::max(0, atoi(argv[1])) : 10000;
    const long history = argc > 2 ? std::max(0L, atol(argv[2])) : 1000000L;
    const int starts = argc > 3 ? std::max(1, atoi(argv[3])) : 5;

    // The starts of the three data sets take turns, so a change in the machine's load falls on
    // all of them alike.
    DataSet sets[] = {{0, 0L}, {recipients, 0L}, {recipients, history}};
    Figures f[3];
    std::vector<double> times[3];
    for (int i = 0; i < starts; ++i)
        for (int k = 0; k < 3; ++k)
            times[k].push_back(sets[k].startOnce());
    for (int k = 0; k < 3; ++k) {
        std::sort(times[k].begin(), times[k].end());
        f[k].start = times[k][times[k].size() / 2];
        std::tie(f[k].twpPeak, f[k].enginePeak) = sets[k].peaks();
    }
    const Figures& empty = f[0];
    const Figures& directory = f[1];
    const Figures& large = f[2];

    std::printf("large data set: %d recipients, %ld history rows\n", recipients, history);
    if (sets[2].historyAfter() != history) {
        std::printf("  the history holds %ld rows after the engine's passes, not %ld: the figures are not over it\n",
                    sets[2].historyAfter(), history);
        return 2;
    }
    std::printf("  (history rows after the engine's passes: %ld)\n", sets[2].historyAfter());
    const double startRatio = large.start / empty.start;
    bench::judge(startRatio <= kStartRatio,
                 "  start to window, empty against full:   %7.3f s against %7.3f s   ratio %.2f (goal: at most %.1f)",
                 empty.start, large.start, startRatio, kStartRatio);
    std::printf("  (start with the directory and no history: %.3f s)\n", directory.start);
    const double twpRatio = double(large.twpPeak) / directory.twpPeak;
    bench::judge(twpRatio <= kFlatPeak,
                 "  twp peak, no history against full:     %7ld kB against %7ld kB  ratio %.2f (goal: flat, at most "
                 "%.2f)",
                 directory.twpPeak, large.twpPeak, twpRatio, kFlatPeak);
    const double engineRatio = double(large.enginePeak) / directory.enginePeak;
    bench::judge(engineRatio <= kFlatPeak,
                 "  twpdial peak, no history against full: %7ld kB against %7ld kB  ratio %.2f (goal: flat, at most "
                 "%.2f)",
                 directory.enginePeak, large.enginePeak, engineRatio, kFlatPeak);
    std::printf("  (empty data set: twp %ld kB, twpdial %ld kB)\n", empty.twpPeak, empty.enginePeak);
    return bench::verdict("large data set");
}
