// Mails per second from the real engine program to aiosmtpd on 127.0.0.1, beside a main window
// played by this program that answers every status line the engine sends (so their cost is in
// the figure), against a plain client in the same round: Python's smtplib sending the same mails
// to the same server, one session a mail as the engine sends them. Rates are taken over the
// server's own record (bench/support/client_bench.h).
//
// Goal: the engine at least half the plain client's rate, also beside 8 busy loops (--load).
//
// Usage: bench_smtp [mails] [--rounds N] [--load] [--strace FILE]
//   (default 200 mails, 3 rounds)
#include "bench/support/client_bench.h"
#include "tests/support/lib/peer_process.h"

#include <optional>

namespace {

constexpr double kGoal = 0.5;

const QString kText = QStringLiteral("Disk full\rThe volume /srv on db1 is at 99 per cent.");

const QString kClient = QStringLiteral(
    "import smtplib, sys\n"
    "from email.message import EmailMessage\n"
    "port, n = int(sys.argv[1]), int(sys.argv[2])\n"
    "for i in range(n):\n"
    "    m = EmailMessage()\n"
    "    m['From'] = 'bench@example.org'\n"
    "    m['To'] = 'ann@example.net'\n"
    "    m['Subject'] = 'Disk full'\n"
    "    m.set_content('The volume /srv on db1 is at 99 per cent.')\n"
    "    s = smtplib.SMTP('127.0.0.1', port)\n"
    "    s.send_message(m)\n"
    "    s.quit()\n");

struct Round {
    double engine = 0;
    double engineCpuMs = 0;  // the engine's CPU time a message
    double client = 0;
    int statusLines = 0;
};

std::optional<Round> round(int mails, const QString& strace)
{
    bench::EngineProcess e;
    const QString record = e.folders.path(QStringLiteral("mail.jsonl"));
    twtest::PeerProcess server;
    if (!server.start(QStringLiteral("/usr/bin/python3"),
                      {twtest::PeerProcess::script(QStringLiteral("smtp_peer.py")), QStringLiteral("--mode"),
                       QStringLiteral("plain"), QStringLiteral("--record"), record})) {
        std::printf("smtp: the server did not start: %s\n", qPrintable(server.problem()));
        return std::nullopt;
    }

    twdb::Database& db = e.database();
    db.execute(QStringLiteral("UPDATE tw_settings SET tw_value = 'bench@example.org' WHERE tw_category = 'connector' "
                              "AND tw_name = 'sender_email'"));
    db.execute(QStringLiteral("PARAMETERS [1] Text; INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_phone_number, "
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
    bench::SyscallCount calls;
    if (!strace.isEmpty() && !calls.attach(e.pid(), strace))
        std::printf("smtp: strace did not attach; no counts\n");

    // The mails go in as one write once the engine ticks; it takes them up at its next pass.
    const qint64 cpuBefore = bench::cpuNs(e.pid());
    bench::queueInOneWrite(db, QStringLiteral("Mail"), kText, mails);
    const auto engineSpan = bench::watchRecord(record, 0, mails, e.clock, [&] { return e.running(); }, 300000);
    const int engineTaken = bench::recordedLines(record);
    long sent = 0;
    bench::runEventsUntil([&] {
        sent = long(db.scalar(QStringLiteral("SELECT Count(*) FROM tw_messages WHERE tw_sent <> 0 AND tw_error = 0"))
                        .toLongLong());
        return sent == mails;
    }, 10000, 20);
    const qint64 cpuAfter = bench::cpuNs(e.pid());
    calls.detach();
    Round r;
    r.engineCpuMs = double(cpuAfter - cpuBefore) / 1e6 / mails;
    r.statusLines = int(e.statuses.size());
    e.stop();

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), kClient, QString::number(server.port()), QString::number(mails)});
    const auto clientSpan = bench::watchRecord(record, engineTaken, engineTaken + mails, e.clock, [] { return true; }, 300000);
    python.waitForFinished(30000);
    const int clientTaken = bench::recordedLines(record) - engineTaken;

    r.engine = bench::spanRate(mails, engineSpan);
    r.client = bench::spanRate(mails, clientSpan);
    if (r.engine <= 0 || r.client <= 0 || sent != mails) {
        std::printf("smtp: the mails did not all arrive (engine %d of %d, %ld marked sent; client %d of %d)\n",
                    engineTaken, mails, sent, clientTaken, mails);
        return std::nullopt;
    }
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bench::ClientBenchOptions o = bench::clientBenchOptions(argc, argv, 200);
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
        std::printf("  round %d: engine %7.1f mails/s (%.2f ms a mail, %.2f ms of CPU, %d status lines); smtplib, a "
                    "session a mail: %7.1f mails/s (%.2f ms); share %.2f\n",
                    i + 1, r->engine, 1e3 / r->engine, r->engineCpuMs, r->statusLines, r->client, 1e3 / r->client, r->engine / r->client);
        std::fflush(stdout);
        shares.push_back(r->engine / r->client);
    }
    std::printf("smtp: %d mails a round to aiosmtpd on 127.0.0.1\n", o.messages);
    return bench::reportShares("smtp", shares, kGoal, o.load) ? 0 : 1;
}
