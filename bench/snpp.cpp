// Pages per second from the real engine program to Debian's Net::SNPP::Server on 127.0.0.1,
// beside a main window played by this program, against a plain client in the same round: a
// Python client on a bare socket sending the same pages to the same server, one session a page.
// Rates are taken over the server's own record (bench/support/client_bench.h).
//
// Goal: the engine at least a quarter of the plain client's rate, also beside 8 busy loops
// (--load).
//
// Usage: bench_snpp [pages] [--rounds N] [--load] [--strace FILE]
//   (default 300 pages, 3 rounds)
#include "bench/support/client_bench.h"
#include "tests/support/lib/peer_process.h"

#include <optional>

namespace {

constexpr double kGoal = 0.25;

const QString kText = QStringLiteral("Disk full: the volume /srv on db1 is at 99 per cent.");

const QString kClient = QStringLiteral(
    "import socket, sys\n"
    "port, n, pin, text = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3].encode(), sys.argv[4].encode()\n"
    "for i in range(n):\n"
    "    s = socket.create_connection(('127.0.0.1', port))\n"
    "    f = s.makefile('rwb')\n"
    "    def command(line):\n"
    "        f.write(line + b'\\r\\n')\n"
    "        f.flush()\n"
    "        reply = f.readline()\n"
    "        if not reply.startswith(b'2'):\n"
    "            sys.exit('refused: %r' % reply)\n"
    "    f.readline()\n"
    "    command(b'PAGE ' + pin)\n"
    "    command(b'MESS ' + text)\n"
    "    command(b'SEND')\n"
    "    command(b'QUIT')\n"
    "    s.close()\n");

struct Round {
    double engine = 0;
    double engineCpuMs = 0;  // the engine's CPU time a message
    double client = 0;
};

std::optional<Round> round(int pages, const QString& strace)
{
    bench::EngineProcess e;
    const QString record = e.folders.path(QStringLiteral("pages.txt"));
    twtest::PeerProcess server;
    if (!server.start(QStringLiteral("perl"), {twtest::PeerProcess::script(QStringLiteral("snpp_peer.pl")),
                                              QStringLiteral("--transcript"), e.folders.path(QStringLiteral("t.txt")),
                                              QStringLiteral("--pages"), record})) {
        std::printf("snpp: the server did not start: %s\n", qPrintable(server.problem()));
        return std::nullopt;
    }
    twdb::Database& db = e.database();
    db.execute(QStringLiteral("PARAMETERS [1] Text; INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_phone_number, "
                              "tw_modem_settings, tw_maxchars, tw_retries, tw_message_limit, tw_auth_type, tw_priority) "
                              "VALUES ('Pages', 'snp', '127.0.0.1', [1], 240, 0, 0, 0, 1)"),
               {QString::number(server.port())});
    db.execute(QStringLiteral("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, "
                              "tw_alpha, tw_remove_from, tw_group, tw_ad_hoc) VALUES ('ann', 'Ann Smith', '5551234', "
                              "'Pages', 240, true, true, false, false)"));
    if (!e.start()) {
        std::printf("snpp: the engine is not running its ticks\n");
        return std::nullopt;
    }
    bench::SyscallCount calls;
    if (!strace.isEmpty() && !calls.attach(e.pid(), strace))
        std::printf("snpp: strace did not attach; no counts\n");

    const qint64 cpuBefore = bench::cpuNs(e.pid());
    bench::queueInOneWrite(db, QStringLiteral("Pages"), kText, pages);
    const auto engineSpan = bench::watchRecord(record, 0, pages, e.clock, [&] { return e.running(); }, 300000);
    const int engineTaken = bench::recordedLines(record);
    long sent = 0;
    bench::runEventsUntil([&] {
        sent = long(db.scalar(QStringLiteral("SELECT Count(*) FROM tw_messages WHERE tw_sent <> 0 AND tw_error = 0"))
                        .toLongLong());
        return sent == pages;
    }, 10000, 20);
    const qint64 cpuAfter = bench::cpuNs(e.pid());
    calls.detach();
    e.stop();

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), kClient, QString::number(server.port()),
                                                      QString::number(pages), QStringLiteral("5551234"), kText});
    const auto clientSpan = bench::watchRecord(record, engineTaken, engineTaken + pages, e.clock, [] { return true; }, 300000);
    python.waitForFinished(30000);
    const int clientTaken = bench::recordedLines(record) - engineTaken;

    Round r;
    r.engineCpuMs = double(cpuAfter - cpuBefore) / 1e6 / pages;
    r.engine = bench::spanRate(pages, engineSpan);
    r.client = bench::spanRate(pages, clientSpan);
    if (r.engine <= 0 || r.client <= 0 || sent != pages) {
        std::printf("snpp: the pages did not all arrive (engine %d of %d, %ld marked sent; client %d of %d: %s)\n",
                    engineTaken, pages, sent, clientTaken, pages, python.readAllStandardError().constData());
        return std::nullopt;
    }
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bench::ClientBenchOptions o = bench::clientBenchOptions(argc, argv, 300);
    std::unique_ptr<bench::BusyLoops> load;
    if (o.load)
        load = std::make_unique<bench::BusyLoops>(8);

    if (!o.strace.isEmpty()) {
        if (!round(o.messages, o.strace))
            return 2;
        bench::printTraceCounts(o.strace, o.messages);
    }
    std::vector<double> shares;
    for (int i = 0; i < o.rounds; ++i) {
        const std::optional<Round> r = round(o.messages, QString());
        if (!r)
            return 2;
        std::printf("  round %d: engine %7.1f pages/s (%.2f ms a page, %.2f ms of CPU); plain client, a session a page: "
                    "%7.1f pages/s (%.2f ms); share %.2f\n",
                    i + 1, r->engine, 1e3 / r->engine, r->engineCpuMs, r->client, 1e3 / r->client, r->engine / r->client);
        std::fflush(stdout);
        shares.push_back(r->engine / r->client);
    }
    std::printf("snpp: %d pages a round to Net::SNPP::Server on 127.0.0.1\n", o.messages);
    return bench::reportShares("snpp", shares, kGoal, o.load) ? 0 : 1;
}
