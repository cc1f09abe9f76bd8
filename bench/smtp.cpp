// The mail sender's messages per second against aiosmtpd on 127.0.0.1 beside swaks sending the
// same messages to the same server in the same run (one session per message for both, as the
// sender makes them), reported as a ratio. Plain relay on loopback: what is measured is the
// engine's own cost per message (queue, formatting, dialogue, outcome rows), not the network.
//
// Usage: bench_smtp [messages]   (default 20)
#include "bench/support/engine_bench.h"
#include "platform/db/database.h"
#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/peer_process.h"
#include "tests/support/lib/recording_main_window.h"
#include "tests/support/lib/temp_folders.h"
#include "tests/support/lib/test_connections.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/error_policy.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>

namespace {

int recorded(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    mdlRHSched::install_error_policy();

    twtest::TempFolders folders;
    const QString record = folders.path(QStringLiteral("mail.jsonl"));
    twtest::PeerProcess server;
    if (!server.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(TW_SOURCE_DIR "/tests/support/peers/smtp_peer.py"), QStringLiteral("--mode"),
                       QStringLiteral("plain"), QStringLiteral("--record"), record})) {
        std::printf("smtp: the server did not start: %s\n", qPrintable(server.problem()));
        return 2;
    }

    const QString global = folders.path(QStringLiteral("global/"));
    const QString user = folders.path(QStringLiteral("user/"));
    auto db = bench::prepareEngine(global, user);
    twtest::setSetting(*db, QStringLiteral("connector"), QStringLiteral("sender_email"), QStringLiteral("bench@example.org"));
    db->execute(QStringLiteral("PARAMETERS [1] Text; INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_phone_number, "
                               "tw_modem_settings, tw_maxchars, tw_retries, tw_message_limit, tw_auth_type, tw_priority, "
                               "tw_relay_mail, tw_relay_server) VALUES ('Mail', 'eml', '', [1], 500, 0, 0, 0, 1, true, "
                               "'127.0.0.1')"),
                {QString::number(server.port())});
    db->execute(QStringLiteral("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, "
                               "tw_alpha, tw_remove_from) VALUES ('ann', 'Ann Smith', 'ann@example.net', 'Mail', 500, "
                               "true, true)"));
    const QString text = QStringLiteral("Disk full\rThe volume /srv on db1 is at 99 per cent.");
    bench::queueDue(*db, QStringLiteral("Mail"), text, messages);

    twtest::TestConnections connections;
    connections.engineSenders = true;
    frmRHSched::pass().factory = &connections;
    twtest::RecordingMainWindow mainWindow;

    QElapsedTimer clock;
    clock.start();
    frmRHSched::Send();
    const double engineMs = double(clock.nsecsElapsed()) / 1e6;
    const int engineTaken = recorded(record);

    // swaks: one process and one session per message, the same text.
    clock.restart();
    for (int i = 0; i < messages; ++i) {
        QProcess swaks;
        swaks.start(QStringLiteral("swaks"),
                    {QStringLiteral("--server"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                     QString::number(server.port()), QStringLiteral("--from"), QStringLiteral("bench@example.org"),
                     QStringLiteral("--to"), QStringLiteral("ann@example.net"), QStringLiteral("--header"),
                     QStringLiteral("Subject: Disk full"), QStringLiteral("--body"), text, QStringLiteral("--silent"),
                     QStringLiteral("2")});
        if (!swaks.waitForFinished(30000)) {
            std::printf("smtp: swaks did not finish\n");
            return 2;
        }
    }
    const double swaksMs = double(clock.nsecsElapsed()) / 1e6;
    const int swaksTaken = recorded(record) - engineTaken;

    const double engineRate = engineTaken * 1000.0 / engineMs;
    const double swaksRate = swaksTaken * 1000.0 / swaksMs;
    std::printf("smtp: %d messages, one session each, to aiosmtpd on 127.0.0.1\n", messages);
    std::printf("  engine: %d taken in %8.0f ms: %6.1f messages/s\n", engineTaken, engineMs, engineRate);
    std::printf("  swaks:  %d taken in %8.0f ms: %6.1f messages/s\n", swaksTaken, swaksMs, swaksRate);
    std::printf("smtp: engine / swaks = %.2f\n", swaksRate > 0 ? engineRate / swaksRate : 0.0);
    mdlRHSched::reset_state();
    return engineTaken == messages && swaksTaken == messages ? 0 : 1;
}
