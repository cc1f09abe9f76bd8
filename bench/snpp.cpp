// The SNPP sender's pages per second against Debian's Net::SNPP::Server on 127.0.0.1 beside a
// Net::SNPP client sending the same pages to the same server in the same run (one connection for
// all of them, as the sender keeps it), reported as a ratio.
//
// Usage: bench_snpp [pages]   (default 20)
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
    const QString record = folders.path(QStringLiteral("pages.txt"));
    twtest::PeerProcess server;
    if (!server.start(QStringLiteral("perl"), {QStringLiteral(TW_SOURCE_DIR "/tests/support/peers/snpp_peer.pl"),
                                              QStringLiteral("--transcript"), folders.path(QStringLiteral("t.txt")),
                                              QStringLiteral("--pages"), record})) {
        std::printf("snpp: the server did not start: %s\n", qPrintable(server.problem()));
        return 2;
    }

    const QString global = folders.path(QStringLiteral("global/"));
    const QString user = folders.path(QStringLiteral("user/"));
    auto db = bench::prepareEngine(global, user);
    db->execute(QStringLiteral("PARAMETERS [1] Text; INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_phone_number, "
                               "tw_modem_settings, tw_maxchars, tw_retries, tw_message_limit, tw_auth_type, tw_priority) "
                               "VALUES ('Pages', 'snp', '127.0.0.1', [1], 240, 0, 0, 0, 1)"),
                {QString::number(server.port())});
    db->execute(QStringLiteral("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, "
                               "tw_alpha, tw_remove_from) VALUES ('ann', 'Ann Smith', '5551234', 'Pages', 240, "
                               "true, true)"));
    const QString text = QStringLiteral("Disk full: the volume /srv on db1 is at 99 per cent.");
    bench::queueDue(*db, QStringLiteral("Pages"), text, messages);

    twtest::TestConnections connections;
    connections.engineSenders = true;
    frmRHSched::pass().factory = &connections;
    twtest::RecordingMainWindow mainWindow;

    QElapsedTimer clock;
    clock.start();
    frmRHSched::Send();
    const double engineMs = double(clock.nsecsElapsed()) / 1e6;
    const int engineTaken = recorded(record);

    // The Net::SNPP client: one connection, the same pages.
    clock.restart();
    QProcess client;
    client.start(QStringLiteral("perl"),
                 {QStringLiteral("-MNet::SNPP"), QStringLiteral("-e"),
                  QStringLiteral("my $s = Net::SNPP->new('127.0.0.1', Port => $ARGV[0]) or die; "
                                 "for (1 .. $ARGV[1]) { $s->send(Pager => '5551234', Message => $ARGV[2]) or die } "
                                 "$s->quit;"),
                  QString::number(server.port()), QString::number(messages), text});
    if (!client.waitForFinished(120000) || client.exitCode() != 0) {
        std::printf("snpp: the Net::SNPP client failed: %s\n", client.readAllStandardError().constData());
        return 2;
    }
    const double clientMs = double(clock.nsecsElapsed()) / 1e6;
    const int clientTaken = recorded(record) - engineTaken;

    const double engineRate = engineTaken * 1000.0 / engineMs;
    const double clientRate = clientTaken * 1000.0 / clientMs;
    std::printf("snpp: %d pages on one connection to Net::SNPP::Server on 127.0.0.1\n", messages);
    std::printf("  engine:    %d taken in %8.0f ms: %6.1f pages/s\n", engineTaken, engineMs, engineRate);
    std::printf("  Net::SNPP: %d taken in %8.0f ms: %6.1f pages/s\n", clientTaken, clientMs, clientRate);
    std::printf("snpp: engine / Net::SNPP = %.2f\n", clientRate > 0 ? engineRate / clientRate : 0.0);
    mdlRHSched::reset_state();
    return engineTaken == messages && clientTaken == messages ? 0 : 1;
}
