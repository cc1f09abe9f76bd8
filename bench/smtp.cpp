// Mails per second from the real engine program to aiosmtpd on 127.0.0.1, beside a main window
// played by this program that answers every status line the engine sends (so their cost is in
// the figure), against the bench's bare client (bench/support/bare_client.h) in the same round:
// the same conversation with the same server on a bare socket, a session a mail as the engine
// sends them, its mail written out beforehand. The server is a plain sink: it takes each mail
// without reading it, so what a round measures is the two clients and not the server's parsing.
// Rates are taken over the server's own record (bench/support/client_bench.h).
//
// Goals: the engine at least a third of the bare client's rate, also beside 8 busy loops (--load;
// medians measured 0.4 to 1.1, beside the loops 0.4 to 0.7); at most 85 system calls a mail in a
// traced round (--strace); on a quiet machine, at most 6 times the bare client's CPU time a mail in
// the same round (medians measured 3.6 to 5.1 beside other programs' builds, a round 2.9 to 7). What a mail costs
// the engine beyond its conversation is the stored Message-ID number, the durable sent mark, the
// look at the queue, the log's lines and the main window's records.
//
// Usage: bench_smtp [mails] [--rounds N] [--load] [--strace FILE]
//   (default 200 mails, 5 rounds)
#include "bench/support/client_bench.h"
#include "tests/support/lib/peer_process.h"

namespace {

constexpr bench::EngineGoals kGoals{.share = 1.0 / 3, .callsPerMessage = 85, .cpuOfClient = 6};

const QString kText = QStringLiteral("Disk full\rThe volume /srv on db1 is at 99 per cent.");

// The engine's conversation for one mail, with a mail of the engine's shape.
const bench::Conversation kConversation{
    .open = {},
    .each = {{"EHLO bench.example.org"},
             {"MAIL FROM:<bench@example.org>"},
             {"RCPT TO:<ann@example.net>"},
             {"DATA", '3'},
             {"From: bench@example.org\r\nTo: ann@example.net\r\nSubject: Disk full\r\n"
              "Date: Thu, 17 Dec 2026 09:00:00 +0000\r\nMessage-ID: <1234567.bench@example.org>\r\n"
              "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n"
              "Content-Transfer-Encoding: 7bit\r\n\r\nThe volume /srv on db1 is at 99 per cent.\r\n."},
             {"QUIT"}},
    .close = {},
    .sessionPerMessage = true};

std::optional<bench::RoundFigures> mailRound(int mails, const QString& strace)
{
    bench::EngineProcess e;
    const QString record = e.folders.path(QStringLiteral("mail.jsonl"));
    twtest::PeerProcess server;
    if (!server.start(QStringLiteral("/usr/bin/python3"),
                      {twtest::PeerProcess::script(QStringLiteral("smtp_peer.py")), QStringLiteral("--mode"),
                       QStringLiteral("sink"), QStringLiteral("--record"), record})) {
        std::printf("smtp: the server did not start: %s\n", qPrintable(server.problem()));
        return std::nullopt;
    }

    platform::db::Database& db = e.database();
    db.execute(QStringLiteral("UPDATE tw_settings SET tw_value = 'bench@example.org' WHERE tw_category = 'connector' "
                              "AND tw_name = 'sender_email'"));
    db.execute(
        QStringLiteral("PARAMETERS [1] Text; INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_phone_number, "
                       "tw_modem_settings, tw_maxchars, tw_retries, tw_message_limit, tw_auth_type, tw_priority, "
                       "tw_relay_mail, tw_relay_server) VALUES ('Mail', 'eml', '', [1], 500, 0, 0, 0, 1, true, "
                       "'127.0.0.1')"),
        {QString::number(server.port())});
    db.execute(QStringLiteral("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, "
                              "tw_alpha, tw_remove_from, tw_group, tw_ad_hoc) VALUES ('ann', 'Ann Smith', "
                              "'ann@example.net', 'Mail', 500, true, true, false, false)"));
    if (!e.start()) {
        std::printf("smtp: the engine is not running its ticks\n");
        return std::nullopt;
    }
    const bench::EngineSide engine = bench::runEngineSide(e, record, QStringLiteral("Mail"), kText, mails, strace);
    const bench::ClientSide client = bench::runBareClient(server.port(), record, engine.taken, mails, e.clock);

    bench::RoundFigures r;
    r.engine = bench::spanRate(mails, engine.span);
    r.client = bench::spanRate(mails, client.span);
    r.engineCpuMs = engine.cpuMs;
    r.clientCpuMs = client.cpuMs;
    r.statusLines = engine.statusLines;
    if (r.engine <= 0 || r.client <= 0 || engine.sent != mails) {
        std::printf("smtp: the mails did not all arrive (engine %d of %d, %ld marked sent; client: %s)\n", engine.taken,
                    mails, engine.sent, qPrintable(client.complaint));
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
    return bench::runRounds(argc, argv, "smtp", "mail", 200, kGoals, mailRound);
}
