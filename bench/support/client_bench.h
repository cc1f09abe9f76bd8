#pragma once
// What the benches of the real engine against a plain client share: their command line, a load
// of busy loops beside them, the peer's record (one line per message taken) timed as it grows,
// strace attached to the engine for the counts of its system calls, and the rounds' shares given
// as min / median / max beside the goal.
//
// A rate is taken over the peer's own record: from the first message it took to the last,
// (n - 1) messages in that time, so neither side's start counts; what is left is each side's
// cost per message.
#include "bench/support/goals.h"
#include "bench/support/engine_process.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace bench {

struct ClientBenchOptions {
    int messages = 0;
    int rounds = 3;
    bool load = false;  // 8 busy loops run beside both sides
    QString strace;  // when set: one more round first, not counted, with the engine's system calls
        // traced into this file (each call, then a summary)
};

// [messages] [--rounds N] [--load] [--strace FILE]
inline ClientBenchOptions clientBenchOptions(int argc, char** argv, int defaultMessages)
{
    ClientBenchOptions o;
    o.messages = defaultMessages;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--load"))
            o.load = true;
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            o.rounds = std::max(1, atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--strace") && i + 1 < argc)
            o.strace = QString::fromLocal8Bit(argv[++i]);
        else
            o.messages = std::max(3, atoi(argv[i]));
    }
    return o;
}

// Busy loops of their own processes, one per CPU the load is meant to take, for as long as this
// lives.
class BusyLoops {
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            p->waitForStarted(5000);
            m_loops.push_back(std::move(p));
        }
    }
    ~BusyLoops()
    {
        for (auto& p : m_loops) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_loops;
};

inline int recordedLines(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}

// Polls the record until it holds `until` lines; the times (ns of `clock`) the first line past
// `from` and the last one showed, or {-1, -1} when alive() turns false or the time runs out.
inline std::pair<qint64, qint64> watchRecord(const QString& record, int from, int until, const QElapsedTimer& clock,
                                             const std::function<bool()>& alive, int timeoutMs)
{
    qint64 first = -1;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs && alive()) {
        const int n = recordedLines(record);
        if (n > from && first < 0)
            first = clock.nsecsElapsed();
        if (n >= until)
            return {first, clock.nsecsElapsed()};
        runEvents(1);
    }
    return {-1, -1};
}

// Messages a second over a span of watchRecord.
inline double spanRate(int messages, const std::pair<qint64, qint64>& span)
{
    return span.first < 0 || span.second <= span.first ? 0.0 : (messages - 1) * 1e9 / double(span.second - span.first);
}

// strace tracing the system calls of a running process until stopped into a file: each call
// with its arguments (which files it opened, which it looked at), then the summary per call.
class SyscallCount {
public:
    bool attach(qint64 pid, const QString& file)
    {
        m_strace.start(QStringLiteral("strace"),
                       {QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-o"), file, QStringLiteral("-p"),
                        QString::number(pid)});
        if (!m_strace.waitForStarted(5000))
            return false;
        runEvents(300);  // strace has stopped the threads once it reports nothing more
        return m_strace.state() == QProcess::Running;
    }
    // strace writes its summary when interrupted.
    void detach()
    {
        if (m_strace.state() != QProcess::Running)
            return;
        m_strace.terminate();
        m_strace.waitForFinished(10000);
    }
    ~SyscallCount() { detach(); }

private:
    QProcess m_strace;
};

// The engine's cost a message: system calls (traced round) and CPU time on a quiet machine.
inline constexpr double kCallsGoal = 100;
inline constexpr double kCpuMsGoal = 1.0;

// What a traced round cost a message: the waits for the disk, the opens of the log, the looks at
// the zone file, the opens of any file and all system calls.
inline void printTraceCounts(const QString& file, int messages)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        bench::judge(false, "  no trace in %s (goal: at most %.0f system calls a message)", qPrintable(file),
                     kCallsGoal);
        return;
    }
    long syncs = 0, logOpens = 0, zoneLooks = 0, opens = 0, calls = 0;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        // Trace lines begin with a process id and the call, "1234  openat(..." (a resumed call
        // is counted where it began).
        const int open = line.indexOf('(');
        if (open < 0 || line.contains("resumed>") || line.contains("+++") || line.contains("---"))
            continue;
        const QByteArray call = line.left(open).split(' ').last();
        if (call.isEmpty() || !std::isalpha(static_cast<unsigned char>(call.at(0))))
            continue;
        ++calls;
        if (call == "fdatasync" || call == "fsync")
            ++syncs;
        if (call == "openat" || call == "open") {
            ++opens;
            if (line.contains("TWP.log"))
                ++logOpens;
        }
        if (line.contains("\"/etc/localtime\"") && call != "openat" && call != "open")
            ++zoneLooks;
    }
    const double n = messages;
    bench::judge(calls / n <= kCallsGoal,
                 "  traced round (%s), a message: %.2f fdatasync/fsync, %.2f opens of TWP.log, %.2f looks at "
                 "/etc/localtime, %.2f opens in all, %.1f system calls (goal: at most %.0f)",
                 qPrintable(file), syncs / n, logOpens / n, zoneLooks / n, opens / n, calls / n, kCallsGoal);
}

// "min / median / max" of the shares, judged by the median against the goal.
inline void reportShares(const char* name, std::vector<double> shares, double goal, bool load)
{
    std::sort(shares.begin(), shares.end());
    const double med = shares[shares.size() / 2];
    bench::judge(med >= goal,
                 "%s: engine / plain client%s over %zu rounds: min %.2f, median %.2f, max %.2f (goal: at least %.2f)",
                 name, load ? " beside 8 busy loops" : "", shares.size(), shares.front(), med, shares.back(), goal);
}

// What the engine did in a round: the span of the peer's record it took, how many messages the
// peer took and the queue marks sent, its CPU time a message and the status lines it sent.
struct EngineSide {
    std::pair<qint64, qint64> span{-1, -1};
    int taken = 0;
    long sent = 0;
    double cpuMs = 0;
    int statusLines = 0;
};

// The engine's part of a round, with the engine started beside the peer: count messages queued
// in one write, taken up at its next pass, watched on the peer's record until all are there and
// marked sent (traced into the file strace when set); the engine is stopped then.
inline EngineSide runEngineSide(EngineProcess& e, const QString& record, const QString& carrier, const QString& text,
                                int count, const QString& strace)
{
    SyscallCount calls;
    if (!strace.isEmpty() && !calls.attach(e.pid(), strace))
        std::printf("  strace did not attach; no counts\n");
    EngineSide side;
    platform::db::Database& db = e.database();
    const qint64 cpuBefore = cpuNs(e.pid());
    queueMessages(db, carrier, text, count);
    side.span = watchRecord(
        record, 0, count, e.clock, [&] { return e.running(); }, 300000);
    side.taken = recordedLines(record);
    runEventsUntil(
        [&] {
            side.sent = long(
                db.scalar(QStringLiteral("SELECT Count(*) FROM tw_messages WHERE tw_sent <> 0 AND tw_error = 0"))
                    .toLongLong());
            return side.sent == count;
        },
        10000, 20);
    side.cpuMs = double(cpuNs(e.pid()) - cpuBefore) / 1e6 / count;
    calls.detach();
    side.statusLines = int(e.statuses.size());
    e.stop();
    return side;
}

// The plain client's part of a round: the span of the peer's record it took, what it said on its
// error output, and its CPU time a message when its script prints one ("cpu_ms <figure>", taken
// over its loop alone, without the interpreter's start).
struct ClientSide {
    std::pair<qint64, qint64> span{-1, -1};
    QString complaint;
    double cpuMs = 0;
};

// /usr/bin/python3 running script with args, watched on the peer's record from the `from` lines
// already there until count more arrived.
inline ClientSide runPlainClient(const QString& script, const QStringList& args, const QString& record, int from,
                                 int count, const QElapsedTimer& clock)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    ClientSide side;
    side.span = watchRecord(
        record, from, from + count, clock, [] { return true; }, 300000);
    python.waitForFinished(30000);
    side.complaint = QString::fromLocal8Bit(python.readAllStandardError());
    for (const QByteArray& line : python.readAllStandardOutput().split('\n'))
        if (line.startsWith("cpu_ms "))
            side.cpuMs = line.mid(7).trimmed().toDouble();
    return side;
}

struct RoundFigures {
    double engine = 0;  // messages a second
    double client = 0;
    double engineCpuMs = 0;
    double clientCpuMs = 0;  // 0: not measured
    int statusLines = 0;
};

// What the engine's CPU time a message is held to: the fixed kCpuMsGoal, or the plain client's
// own CPU time a message in the same round (a yardstick that costs what a system call, a wake-up
// and a connection cost on the machine at hand).
enum class CpuYardstick { Fixed, PlainClient };
inline constexpr double kCpuOfClientGoal = 1.0;

// The bench's rounds (and a traced round first with --strace, whose system calls are judged), each
// printed, then the shares' spread and the engine's CPU a message, each judged; the exit code: 0
// within every goal, 1 short of one, 2 a round failed.
inline int runRounds(int argc, char** argv, const char* name, const char* unit, int defaultMessages, double goal,
                     const std::function<std::optional<RoundFigures>(int messages, const QString& strace)>& round,
                     CpuYardstick yardstick = CpuYardstick::Fixed)
{
    const ClientBenchOptions o = clientBenchOptions(argc, argv, defaultMessages);
    std::unique_ptr<BusyLoops> load;
    if (o.load)
        load = std::make_unique<BusyLoops>(8);
    if (!o.strace.isEmpty()) {
        if (!round(o.messages, o.strace))
            return 2;
        printTraceCounts(o.strace, o.messages);
    }
    std::vector<double> shares;
    std::vector<double> cpu;
    std::vector<double> cpuOfClient;
    for (int i = 0; i < o.rounds; ++i) {
        const std::optional<RoundFigures> r = round(o.messages, QString());
        if (!r)
            return 2;
        std::printf("  round %d: engine %7.1f %ss/s (%.2f ms a %s, %.2f ms of CPU, %d status lines); plain client, "
                    "a session a %s: %7.1f %ss/s (%.2f ms",
                    i + 1, r->engine, unit, 1e3 / r->engine, unit, r->engineCpuMs, r->statusLines, unit, r->client,
                    unit, 1e3 / r->client);
        if (r->clientCpuMs > 0)
            std::printf(", %.2f ms of CPU", r->clientCpuMs);
        std::printf("); share %.2f\n", r->engine / r->client);
        std::fflush(stdout);
        shares.push_back(r->engine / r->client);
        cpu.push_back(r->engineCpuMs);
        if (yardstick == CpuYardstick::PlainClient) {
            if (r->clientCpuMs <= 0) {
                std::printf("%s: the plain client did not report its CPU time\n", name);
                return 2;
            }
            cpuOfClient.push_back(r->engineCpuMs / r->clientCpuMs);
        }
    }
    std::printf("%s: %d %ss a round\n", name, o.messages, unit);
    std::sort(cpu.begin(), cpu.end());
    std::sort(cpuOfClient.begin(), cpuOfClient.end());
    // The CPU goal holds on a quiet machine: beside busy loops a message's CPU time takes in what
    // the loops cost the caches and the scheduler, so it is shown and not judged there.
    if (o.load)
        std::printf("%s: engine CPU a %s beside 8 busy loops: min %.2f, median %.2f, max %.2f ms (its goal holds on a "
                    "quiet machine)\n",
                    name, unit, cpu.front(), cpu[cpu.size() / 2], cpu.back());
    else if (yardstick == CpuYardstick::PlainClient)
        bench::judge(cpuOfClient[cpuOfClient.size() / 2] <= kCpuOfClientGoal,
                     "%s: engine CPU a %s (min %.2f, median %.2f, max %.2f ms) / the plain client's: min %.2f, median "
                     "%.2f, max %.2f (goal: at most %.1f)",
                     name, unit, cpu.front(), cpu[cpu.size() / 2], cpu.back(), cpuOfClient.front(),
                     cpuOfClient[cpuOfClient.size() / 2], cpuOfClient.back(), kCpuOfClientGoal);
    else
        bench::judge(cpu[cpu.size() / 2] <= kCpuMsGoal,
                     "%s: engine CPU a %s: min %.2f, median %.2f, max %.2f ms (goal: at most %.1f ms)", name, unit,
                     cpu.front(), cpu[cpu.size() / 2], cpu.back(), kCpuMsGoal);
    reportShares(name, shares, goal, o.load);
    return bench::verdict(name);
}

}  // namespace bench
