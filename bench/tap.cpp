// The TAP sender's time per page against the wire time of the same bytes, on a fake modem that
// passes bytes at the carrier's line speed both ways and a TAP terminal at the far end. Real
// clock, real waits: what a dispatcher would see. The connection itself (reset, the fixed waits
// of the dial, the log-on) is reported apart; a page's time is the time from one message's
// "Sending to" status to the next one's, so it holds the block, the terminal's answer, the
// dialogue's waits, the queue statements and the formatting. The limit: a page within 1.10 times
// its wire time at every speed.
//
// Usage: bench_tap [pages] [characters per page]   (defaults 8 and 160; each speed's connection
// costs about 11 s of fixed waits)
#include "bench/support/engine_bench.h"
#include "common/modcomm.h"
#include "platform/db/database.h"
#include "platform/ipc/record.h"
#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/fake_modem.h"
#include "tests/support/lib/recording_main_window.h"
#include "tests/support/lib/tap_terminal.h"
#include "tests/support/lib/temp_folders.h"
#include "tests/support/lib/test_connections.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/error_policy.h"
#include "twpdial/modem/tap_blocks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPort = 5;

struct Result {
    double connectMs = 0;
    double runMs = 0;
    std::vector<double> pageMs;
    int pages = 0;
    int violations = 0;
};

Result runAt(int baud, int pages, int characters)
{
    twtest::TempFolders folders;
    const QString global = folders.path(QStringLiteral("global/"));
    const QString user = folders.path(QStringLiteral("user/"));
    auto db = bench::prepareEngine(global, user);
    auto& s = mdlRHSched::state();
    s.comm_port = kPort;
    frmRHSched::pass().port_number = kPort;
    twtest::setSetting(*db, QStringLiteral("connector"), QStringLiteral("retries"), 2);
    const QString settings = QString::number(baud) + QStringLiteral(",e,7,1");
    db->execute(QStringLiteral("PARAMETERS [1] Text; INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_phone_number, "
                               "tw_modem_settings, tw_maxchars, tw_retries, tw_message_limit, tw_auth_type, tw_priority) "
                               "VALUES ('Pager Co', 'tap', '5551234', [1], 240, 0, 0, 0, 1)"),
                {settings});
    db->execute(QStringLiteral("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, "
                               "tw_alpha, tw_remove_from) VALUES ('ann', 'Ann Smith', '1234567', 'Pager Co', 240, "
                               "true, true)"));
    const QString text = QString(characters, u'x');
    bench::queueDue(*db, QStringLiteral("Pager Co"), text, pages);

    twtest::FakeModem modem;
    twtest::TapTerminal terminal;
    modem.setFarEnd(&terminal);
    modem.setPacing(baud);
    modem.setConnectBaud(baud);
    const QString path = modem.devicePath();
    modCOMM::setPortPathResolver([path](int) { return path; });
    twtest::FakeModemPort port(kPort, modem);
    twtest::TestConnections connections;
    connections.engineSenders = true;
    connections.port = &port;
    frmRHSched::pass().factory = &connections;

    QElapsedTimer clock;
    std::vector<qint64> sending;
    twtest::RecordingMainWindow mainWindow;
    mainWindow.onSend = [&](quint32 kind, const QString& t) {
        if (kind == twipc::COPYDATA_STATUS && t.startsWith(QStringLiteral("Sending to")))
            sending.push_back(clock.nsecsElapsed());
        if (kind == twipc::COPYDATA_STATUS && t == QStringLiteral("Disconnecting") && sending.size() == size_t(pages))
            sending.push_back(clock.nsecsElapsed());
    };

    clock.start();
    frmRHSched::Send();
    Result r;
    r.runMs = double(clock.nsecsElapsed()) / 1e6;
    r.connectMs = sending.empty() ? r.runMs : double(sending.front()) / 1e6;
    for (size_t i = 1; i < sending.size(); ++i)
        r.pageMs.push_back(double(sending[i] - sending[i - 1]) / 1e6);
    r.pages = int(terminal.pages.size());
    r.violations = int(terminal.violations.size());

    modem.setFarEnd(nullptr);
    modCOMM::CommClose(kPort);
    modCOMM::setPortPathResolver({});
    mdlRHSched::reset_state();
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(2, atoi(argv[1])) : 8;
    const int characters = argc > 2 ? std::clamp(atoi(argv[2]), 1, 240) : 160;
    mdlRHSched::install_error_policy();

    // A page on the wire: its block to the terminal, "211 Page Accepted" CR ACK CR back.
    const QByteArray block = twpdial::tap::build_block(QStringLiteral("1234567"), QString(characters, u'x'), true, true);
    const int replyBytes = int(QByteArrayLiteral("211 Page Accepted\r\x06\r").size());
    const int wireBytes = int(block.size()) + replyBytes;

    constexpr double LimitRatio = 1.10;
    bool within = true;
    std::printf("tap: %d pages of %d characters, %d bytes on the wire per page (block and answer)\n", pages,
                characters, wireBytes);
    for (const int baud : {1200, 2400, 9600}) {
        const Result r = runAt(baud, pages, characters);
        std::vector<double> ms = r.pageMs;
        std::sort(ms.begin(), ms.end());
        const double median = ms.empty() ? 0 : ms[ms.size() / 2];
        const double wire = wireBytes * 10.0 * 1000.0 / baud;
        std::printf("  %5d baud: page median %7.1f ms (min %7.1f, max %7.1f), wire %7.1f ms, overhead %6.1f ms "
                    "(x%.2f); connect %6.0f ms, run %6.0f ms; %d pages accepted, %d protocol faults\n",
                    baud, median, ms.empty() ? 0 : ms.front(), ms.empty() ? 0 : ms.back(), wire, median - wire,
                    wire > 0 ? median / wire : 0.0, r.connectMs, r.runMs, r.pages, r.violations);
        within = within && r.pages == pages && r.violations == 0 && median <= LimitRatio * wire;
    }
    std::printf("tap: limit x%.2f of the wire time at every speed: %s\n", LimitRatio, within ? "within" : "OVER");
    return within ? 0 : 1;
}
