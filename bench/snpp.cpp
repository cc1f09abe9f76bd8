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

std::optional<bench::RoundFigures> pageRound(int pages, const QString& strace)
{
    bench::EngineProcess e;
    const QString record = e.folders.path(QStringLiteral("pages.txt"));
    twtest::PeerProcess server;
    if (!server.start(QStringLiteral("perl"),
                      {twtest::PeerProcess::script(QStringLiteral("snpp_peer.pl")), QStringLiteral("--transcript"),
                       e.folders.path(QStringLiteral("t.txt")), QStringLiteral("--pages"), record})) {
        std::printf("snpp: the server did not start: %s\n", qPrintable(server.problem()));
        return std::nullopt;
    }
    platform::db::Database& db = e.database();
    db.execute(
        QStringLiteral("PARAMETERS [1] Text; INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_phone_number, "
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
    const bench::EngineSide engine = bench::runEngineSide(e, record, QStringLiteral("Pages"), kText, pages, strace);
    const bench::ClientSide client = bench::runPlainClient(
        kClient, {QString::number(server.port()), QString::number(pages), QStringLiteral("5551234"), kText}, record,
        engine.taken, pages, e.clock);

    bench::RoundFigures r;
    r.engine = bench::spanRate(pages, engine.span);
    r.client = bench::spanRate(pages, client.span);
    r.engineCpuMs = engine.cpuMs;
    r.statusLines = engine.statusLines;
    if (r.engine <= 0 || r.client <= 0 || engine.sent != pages) {
        std::printf("snpp: the pages did not all arrive (engine %d of %d, %ld marked sent; client: %s)\n", engine.taken,
                    pages, engine.sent, qPrintable(client.complaint));
        return std::nullopt;
    }
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return bench::runRounds(argc, argv, "snpp", "page", 300, kGoal, pageRound);
}
