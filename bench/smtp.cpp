// Mails per second from the real engine program to aiosmtpd on 127.0.0.1, beside a main window
// played by this program that answers every status line the engine sends (so their cost is in
// the figure), against a plain client in the same round: Python's smtplib sending the same mails
// to the same server, one session a mail as the engine sends them. Rates are taken over the
// server's own record (bench/support/client_bench.h).
//
// Goals: the engine at least half the plain client's rate, also beside 8 busy loops (--load); on a
// quiet machine, no more CPU time a mail than the plain client's own (over its loop, without the
// interpreter's start). The yardstick is the client and not a fixed figure: what a mail costs
// beside its conversation (the stored Message-ID number, the durable sent mark, the look at the
// queue, the log's lines and the main window's records, waits that keep events flowing) is about
// the same work everywhere, while a system call, a wake-up and a loopback connection cost several
// times more on one virtual machine than on another.
//
// Usage: bench_smtp [mails] [--rounds N] [--load] [--strace FILE]
//   (default 200 mails, 3 rounds)
#include "bench/support/client_bench.h"
#include "tests/support/lib/peer_process.h"

namespace {

constexpr double kGoal = 0.5;

const QString kText = QStringLiteral("Disk full\rThe volume /srv on db1 is at 99 per cent.");

const QString kClient = QStringLiteral("import resource, smtplib, sys\n"
                                       "from email.message import EmailMessage\n"
                                       "port, n = int(sys.argv[1]), int(sys.argv[2])\n"
                                       "def cpu():\n"
                                       "    r = resource.getrusage(resource.RUSAGE_SELF)\n"
                                       "    return r.ru_utime + r.ru_stime\n"
                                       "start = cpu()\n"
                                       "for i in range(n):\n"
                                       "    m = EmailMessage()\n"
                                       "    m['From'] = 'bench@example.org'\n"
                                       "    m['To'] = 'ann@example.net'\n"
                                       "    m['Subject'] = 'Disk full'\n"
                                       "    m.set_content('The volume /srv on db1 is at 99 per cent.')\n"
                                       "    s = smtplib.SMTP('127.0.0.1', port)\n"
                                       "    s.send_message(m)\n"
                                       "    s.quit()\n"
                                       "print('cpu_ms %f' % ((cpu() - start) * 1000 / n))\n");

std::optional<bench::RoundFigures> mailRound(int mails, const QString& strace)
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
    const bench::ClientSide client = bench::runPlainClient(
        kClient, {QString::number(server.port()), QString::number(mails)}, record, engine.taken, mails, e.clock);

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
    QCoreApplication app(argc, argv);
    return bench::runRounds(argc, argv, "smtp", "mail", 200, kGoal, mailRound, bench::CpuYardstick::PlainClient);
}
