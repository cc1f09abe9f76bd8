#pragma once
// What the benches of the real engine against the bare client share: their command line, a load
// of busy loops beside them, the peer's record (one line per message taken) timed as it grows,
// strace attached to the engine for the counts of its system calls, and the rounds' shares given
// as min / median / max beside the goal.
//
// A rate is taken over the peer's own record: from the first message it took to the last,
// (n - 1) messages in that time, so neither side's start counts; what is left is each side's
// cost per message.
#include "bench/support/bare_client.h"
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
    int rounds = 5;  // a median of five: a round of a shared machine can be twice another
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

// What a bench holds the engine to: its rate as a share of the bare client's, also beside 8 busy
// loops; its system calls a message in a traced round; its CPU time a message as a multiple of the
// bare client's in the same round, on a quiet machine (the bare client costs what a system call, a
// wake-up and a connection cost on the machine at hand, which drifts twice over within half an
// hour on a shared one).
struct EngineGoals {
    double share = 0;  // at least
    double callsPerMessage = 0;  // at most
    double cpuOfClient = 0;  // at most
};

// What a traced round cost a message: the waits for the disk, the opens of the log, the looks at
// the zone file, the opens of any file and all system calls.
inline void printTraceCounts(const QString& file, int messages, double callsGoal)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        bench::judge(false, "  no trace in %s (goal: at most %.0f system calls a message)", qPrintable(file),
                     callsGoal);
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
    bench::judge(calls / n <= callsGoal,
                 "  traced round (%s), a message: %.2f fdatasync/fsync, %.2f opens of TWP.log, %.2f looks at "
                 "/etc/localtime, %.2f opens in all, %.1f system calls (goal: at most %.0f)",
                 qPrintable(file), syncs / n, logOpens / n, zoneLooks / n, opens / n, calls / n, callsGoal);
}

// "min / median / max" of the shares, judged by the median against the goal.
inline void reportShares(const char* name, std::vector<double> shares, double goal, bool load)
{
    std::sort(shares.begin(), shares.end());
    const double med = shares[shares.size() / 2];
    bench::judge(med >= goal,
                 "%s: engine / bare client%s over %zu rounds: min %.2f, median %.2f, max %.2f (goal: at least %.2f)",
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

// The bare client's part of a round: the span of the peer's record it took, what it said on its
// error output, and its CPU time a message when it prints one ("cpu_ms <figure>", taken over its
// loop alone, without its start).
struct ClientSide {
    std::pair<qint64, qint64> span{-1, -1};
    QString complaint;
    double cpuMs = 0;
};

// This bench's own program as the bare client (bare_client.h) holding count conversations on the
// port, watched on the peer's record from the `from` lines already there until count more arrived.
inline ClientSide runBareClient(quint16 port, const QString& record, int from, int count, const QElapsedTimer& clock)
{
    QProcess client;
    client.start(QCoreApplication::applicationFilePath(), bareClientArgs(port, count));
    ClientSide side;
    side.span = watchRecord(
        record, from, from + count, clock, [] { return true; }, 300000);
    client.waitForFinished(30000);
    side.complaint = QString::fromLocal8Bit(client.readAllStandardError());
    for (const QByteArray& line : client.readAllStandardOutput().split('\n'))
        if (line.startsWith("cpu_ms "))
            side.cpuMs = line.mid(7).trimmed().toDouble();
    return side;
}

struct RoundFigures {
    double engine = 0;  // messages a second
    double client = 0;
    double engineCpuMs = 0;
    double clientCpuMs = 0;
    int statusLines = 0;
};

// The bench's rounds (and a traced round first with --strace, whose system calls are judged), each
// printed, then the shares' spread and the engine's CPU a message against the bare client's, each
// judged; the exit code: 0 within every goal, 1 short of one, 2 a round failed.
inline int runRounds(int argc, char** argv, const char* name, const char* unit, int defaultMessages,
                     const EngineGoals& goals,
                     const std::function<std::optional<RoundFigures>(int messages, const QString& strace)>& round)
{
    const ClientBenchOptions o = clientBenchOptions(argc, argv, defaultMessages);
    std::unique_ptr<BusyLoops> load;
    if (o.load)
        load = std::make_unique<BusyLoops>(8);
    if (!o.strace.isEmpty()) {
        if (!round(o.messages, o.strace))
            return 2;
        printTraceCounts(o.strace, o.messages, goals.callsPerMessage);
    }
    std::vector<double> shares;
    std::vector<double> cpu;
    std::vector<double> cpuOfClient;
    for (int i = 0; i < o.rounds; ++i) {
        const std::optional<RoundFigures> r = round(o.messages, QString());
        if (!r)
            return 2;
        if (r->clientCpuMs <= 0) {
            std::printf("%s: the bare client did not report its CPU time\n", name);
            return 2;
        }
        std::printf("  round %d: engine %7.1f %ss/s (%.2f ms a %s, %.3f ms of CPU, %d status lines); bare client: "
                    "%7.1f %ss/s (%.2f ms, %.3f ms of CPU); share %.2f, CPU x%.2f\n",
                    i + 1, r->engine, unit, 1e3 / r->engine, unit, r->engineCpuMs, r->statusLines, r->client, unit,
                    1e3 / r->client, r->clientCpuMs, r->engine / r->client, r->engineCpuMs / r->clientCpuMs);
        std::fflush(stdout);
        shares.push_back(r->engine / r->client);
        cpu.push_back(r->engineCpuMs);
        cpuOfClient.push_back(r->engineCpuMs / r->clientCpuMs);
    }
    std::printf("%s: %d %ss a round\n", name, o.messages, unit);
    std::sort(cpu.begin(), cpu.end());
    std::sort(cpuOfClient.begin(), cpuOfClient.end());
    const double cpuMedian = cpuOfClient[cpuOfClient.size() / 2];
    // The CPU goal holds on a quiet machine: beside busy loops the two sides share the CPUs with
    // the loops unevenly (the engine's waits wake more often), so it is shown and not judged there.
    if (o.load)
        std::printf("%s: engine CPU a %s beside 8 busy loops: min %.3f, median %.3f, max %.3f ms; x%.2f the bare "
                    "client's (its goal holds on a quiet machine)\n",
                    name, unit, cpu.front(), cpu[cpu.size() / 2], cpu.back(), cpuMedian);
    else
        bench::judge(cpuMedian <= goals.cpuOfClient,
                     "%s: engine CPU a %s (min %.3f, median %.3f, max %.3f ms) / the bare client's in the same round: "
                     "min %.2f, median %.2f, max %.2f (goal: at most %.1f)",
                     name, unit, cpu.front(), cpu[cpu.size() / 2], cpu.back(), cpuOfClient.front(), cpuMedian,
                     cpuOfClient.back(), goals.cpuOfClient);
    reportShares(name, shares, goals.share, o.load);
    return bench::verdict(name);
}

}  // namespace bench
