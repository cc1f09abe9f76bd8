// Mails per second from the real engine program to aiosmtpd on 127.0.0.1, beside a main window
// played by this program that answers every status line the engine sends (so their cost is in
// the figure), against a plain client sending the same mails to the same server in one session
// (Python's smtplib) in the same run.
//
// Both rates are taken over the server's own record: from the first mail it took to the last,
// (n - 1) mails in that time, so neither the engine's start nor its poll interval nor the
// client's start counts; what is left is each side's cost per mail. Goals: at least 20 mails/s,
// and at least 0.25 of the plain client's rate.
//
// Usage: bench_smtp [mails]   (default 40)
#include "bench/support/engine_process.h"
#include "tests/support/lib/peer_process.h"

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <cstdio>

namespace {

constexpr double kMinRate = 20.0;
constexpr double kMinShare = 0.25;

const QString kText = QStringLiteral("Disk full\rThe volume /srv on db1 is at 99 per cent.");

int recorded(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}

// Polls the record until it holds `until` mails; the times (ns of `clock`) the first new one and
// the last one showed, or {-1, -1} on a time-out.
std::pair<qint64, qint64> watch(const QString& record, int from, int until, const QElapsedTimer& clock,
                                const std::function<bool()>& alive, int timeoutMs)
{
    qint64 first = -1;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs && alive()) {
        const int n = recorded(record);
        if (n > from && first < 0)
            first = clock.nsecsElapsed();
        if (n >= until)
            return {first, clock.nsecsElapsed()};
        bench::runEvents(1);
    }
    return {-1, -1};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int mails = argc > 1 ? std::max(3, atoi(argv[1])) : 40;

    bench::EngineProcess e;
    const QString record = e.folders.path(QStringLiteral("mail.jsonl"));
    twtest::PeerProcess server;
    if (!server.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(TW_SOURCE_DIR "/tests/support/peers/smtp_peer.py"), QStringLiteral("--mode"),
                       QStringLiteral("plain"), QStringLiteral("--record"), record})) {
        std::printf("smtp: the server did not start: %s\n", qPrintable(server.problem()));
        return 2;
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
        return 2;
    }

    // The mails go in as one write once the engine ticks; it takes them up at its next pass.
    {
        twdb::Transaction tx(db);
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < mails; ++i)
            db.execute(QStringLiteral("PARAMETERS [1] Text, [2] DateTime, [3] DateTime; INSERT INTO tw_messages "
                                      "(tw_recipient, tw_carrier, tw_message, tw_retries, tw_from, "
                                      "tw_date_time_requested, tw_last_try, tw_sent, tw_error, tw_scheduled, "
                                      "tw_transaction) VALUES ('ann', 'Mail', [1], 0, 'ops', [2], [3], false, false, "
                                      "true, 0)"),
                       {kText, now.addSecs(-60 + i), now.addDays(-1)});
        tx.commit();
    }
    const auto engineSpan = watch(record, 0, mails, e.clock, [&] { return e.running(); }, 120000);
    const int engineTaken = recorded(record);
    long engineSent = 0;
    bench::runEventsUntil([&] {
        engineSent = long(db.scalar(QStringLiteral("SELECT Count(*) FROM tw_messages WHERE tw_sent <> 0 AND tw_error = 0"))
                              .toLongLong());
        return engineSent == mails;
    }, 10000, 20);
    const int statusLines = int(e.statuses.size());
    e.stop();

    // The plain client: the same mails in one session.
    const QString client = QStringLiteral(
        "import smtplib, sys\n"
        "from email.message import EmailMessage\n"
        "port, n = int(sys.argv[1]), int(sys.argv[2])\n"
        "s = smtplib.SMTP('127.0.0.1', port)\n"
        "for i in range(n):\n"
        "    m = EmailMessage()\n"
        "    m['From'] = 'bench@example.org'\n"
        "    m['To'] = 'ann@example.net'\n"
        "    m['Subject'] = 'Disk full'\n"
        "    m.set_content('The volume /srv on db1 is at 99 per cent.')\n"
        "    s.send_message(m)\n"
        "s.quit()\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), client, QString::number(server.port()), QString::number(mails)});
    const auto clientSpan = watch(record, engineTaken, engineTaken + mails, e.clock,
                                  [] { return true; }, 60000);
    python.waitForFinished(30000);
    const int clientTaken = recorded(record) - engineTaken;

    if (engineSpan.first < 0 || clientSpan.first < 0 || engineSpan.second <= engineSpan.first
        || clientSpan.second <= clientSpan.first) {
        std::printf("smtp: the mails did not all arrive (engine %d of %d, %ld marked sent; client %d of %d)\n",
                    engineTaken, mails, engineSent, clientTaken, mails);
        return 2;
    }
    const double engineS = double(engineSpan.second - engineSpan.first) / 1e9;
    const double clientS = double(clientSpan.second - clientSpan.first) / 1e9;
    const double engineRate = (mails - 1) / engineS;
    const double clientRate = (mails - 1) / clientS;
    const double share = engineRate / clientRate;
    const bool within = engineRate >= kMinRate && share >= kMinShare && engineSent == mails;
    std::printf("smtp: %d mails to aiosmtpd on 127.0.0.1; the engine answered by a main window (%d status lines)\n",
                mails, statusLines);
    std::printf("  engine:          %7.1f mails/s (%.1f ms a mail; %ld marked sent)\n", engineRate,
                1e3 * engineS / (mails - 1), engineSent);
    std::printf("  smtplib session: %7.1f mails/s (%.1f ms a mail)\n", clientRate, 1e3 * clientS / (mails - 1));
    std::printf("smtp: engine %.1f mails/s (goal: at least %.0f); engine / plain client %.2f (goal: at least %.2f): %s\n",
                engineRate, kMinRate, share, kMinShare, within ? "within" : "OVER");
    return within ? 0 : 1;
}
