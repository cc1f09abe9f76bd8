// Pages per second from the real engine program to Debian's Net::SNPP::Server on 127.0.0.1,
// beside a main window played by this program, against the bench's bare client
// (bench/support/bare_client.h) in the same round: the engine's conversation with the same server
// on a bare socket, one kept session for all the pages as the engine holds it (PAGE, DATA and the
// text, SEND for each page). Rates are taken over the server's own record
// (bench/support/client_bench.h).
//
// Goals: the engine at least a fifth of the bare client's rate, also beside 8 busy loops (--load;
// medians measured 0.33 to 0.41, beside the loops 0.20 to 0.30); at most 100 system calls a page in
// a traced round (--strace; measured 42 to 44); on a quiet machine, at most 9 times the bare
// client's CPU time a page in the same round (medians measured 5.7 to 7.8 beside other programs'
// builds, a round 4.7 to 7.9).
//
// Usage: bench_snpp [pages] [--rounds N] [--load] [--strace FILE]
//   (default 300 pages, 5 rounds)
#include "bench/support/client_bench.h"
#include "tests/support/lib/peer_process.h"

namespace {

constexpr bench::EngineGoals kGoals{.share = 0.2, .callsPerMessage = 100, .cpuOfClient = 9};

const QString kText = QStringLiteral("Disk full: the volume /srv on db1 is at 99 per cent.");

// The engine's conversation: a page's text goes as a data block.
const bench::Conversation kConversation{.open = {},
                                        .each = {{"PAGE 5551234"},
                                                 {"DATA", '3'},
                                                 {"Bench:Disk full: the volume /srv on db1 is at 99 per cent.\r\n."},
                                                 {"SEND"}},
                                        .close = {{"QUIT"}},
                                        .sessionPerMessage = false};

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
    const bench::ClientSide client = bench::runBareClient(server.port(), record, engine.taken, pages, e.clock);

    bench::RoundFigures r;
    r.engine = bench::spanRate(pages, engine.span);
    r.client = bench::spanRate(pages, client.span);
    r.engineCpuMs = engine.cpuMs;
    r.clientCpuMs = client.cpuMs;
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
    if (bench::isBareClient(argc, argv))
        return bench::bareClientMain(kConversation, argv);
    QCoreApplication app(argc, argv);
    return bench::runRounds(argc, argv, "snpp", "page", 300, kGoals, pageRound);
}
