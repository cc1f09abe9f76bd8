// The GSM and UCP senders' time per submission (GSM) and per frame (UCP) against the wire time of
// the same bytes, on a fake modem that passes bytes at the carrier's line speed both ways (and,
// for UCP, a message centre at the far end). Real clock, real waits: what a dispatcher would see.
// A message's time runs from its "Sending to" status to the next one's, so it holds the modem's
// answers, the dialogue's polling, the queue statements and the formatting; the connection is
// reported apart.
//
// The same against a modem that passes bytes at once whatever the line speed (a USB modem, the
// usual GSM modem): there a message's time is the engine's own, with no wire to hide a wait.
//
// Goal: at every line speed the median message within 1.10 times its wire time and the slowest
// within 1.50 times; unpaced, the median message within 20 ms and the slowest within 60 ms; every
// message delivered, no protocol fault. The exit status is 1 when a line misses it. (A median
// alone would pass a sender that loses a third of a second on one message in three.)
//
// Usage: bench_gsm_ucp [messages] [characters]   (defaults 6 and 140; unpaced at least 20)
#include "bench/support/engine_bench.h"
#include "bench/support/goals.h"
#include "common/modcomm.h"
#include "platform/db/database.h"
#include "platform/ipc/record.h"
#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/fake_modem.h"
#include "tests/support/lib/recording_main_window.h"
#include "tests/support/lib/temp_folders.h"
#include "tests/support/lib/test_connections.h"
#include "tests/support/lib/ucp_centre.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/error_policy.h"
#include "twpdial/modem/ucp_frame.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPort = 5;
constexpr double kGoal = 1.10;
constexpr double kSlowestGoal = 1.50;
constexpr double kUnpacedGoalMs = 20;
constexpr double kUnpacedSlowestMs = 60;
constexpr int kUnpacedMessages = 20;
const QString kNumber = QStringLiteral("447700900123");

struct Result {
    double connectMs = 0;
    std::vector<double> messageMs;
    int delivered = 0;
    int faults = 0;
};

// baud 0: a modem that passes every byte at once (the carrier's settings say 9600).
Result runAt(const QString& protocol, int baud, int messages, int characters)
{
    const int lineBaud = baud > 0 ? baud : 9600;
    twtest::TempFolders folders;
    const QString global = folders.path(QStringLiteral("global/"));
    const QString user = folders.path(QStringLiteral("user/"));
    auto db = bench::prepareEngine(global, user);
    auto& s = twpdial::mdlRHSched::state();
    s.comm_port = kPort;
    twpdial::frmRHSched::pass().port_number = kPort;
    twtest::setSetting(*db, QStringLiteral("connector"), QStringLiteral("retries"), 2);
    db->execute(QStringLiteral("PARAMETERS [1] Text, [2] Text; INSERT INTO tw_carriers (tw_name, tw_dial_type, "
                               "tw_phone_number, tw_modem_settings, tw_maxchars, tw_retries, tw_message_limit, "
                               "tw_auth_type, tw_priority) VALUES ('Carrier', [1], '5551234', [2], 160, 0, 0, 0, 1)"),
                {protocol, QString::number(lineBaud) + QStringLiteral(",n,8,1")});
    db->execute(QStringLiteral("PARAMETERS [1] Text; INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, "
                               "tw_carrier, tw_maxchars, tw_alpha, tw_remove_from) VALUES ('ann', 'Ann Smith', [1], "
                               "'Carrier', 240, true, true)"),
                {kNumber});
    const QString text = QString(characters, u'x');
    bench::queueDue(*db, QStringLiteral("Carrier"), text, messages);

    twtest::FakeModem modem;
    twtest::UcpCentre centre;
    modem.setFarEnd(&centre);
    modem.setPacing(baud);
    modem.setConnectBaud(lineBaud);
    const QString path = modem.devicePath();
    common::modCOMM::setPortPathResolver([path](int) { return path; });
    twtest::FakeModemPort port(kPort, modem);
    twtest::TestConnections connections;
    connections.engineSenders = true;
    connections.port = &port;
    twpdial::frmRHSched::pass().factory = &connections;

    QElapsedTimer clock;
    std::vector<qint64> sending;
    twtest::RecordingMainWindow mainWindow;
    mainWindow.onSend = [&](quint32 kind, const QString& t) {
        if (kind == platform::ipc::COPYDATA_STATUS && t.startsWith(QStringLiteral("Sending to")))
            sending.push_back(clock.nsecsElapsed());
        if (kind == platform::ipc::COPYDATA_STATUS && t == QStringLiteral("Disconnecting")
            && sending.size() == size_t(messages))
            sending.push_back(clock.nsecsElapsed());
    };

    clock.start();
    twpdial::frmRHSched::Send();
    Result r;
    r.connectMs = sending.empty() ? double(clock.nsecsElapsed()) / 1e6 : double(sending.front()) / 1e6;
    for (size_t i = 1; i < sending.size(); ++i)
        r.messageMs.push_back(double(sending[i] - sending[i - 1]) / 1e6);
    r.delivered = int(protocol == QLatin1String("gsm") ? modem.submissions().size() : centre.frames.size());
    r.faults = int(centre.violations.size());

    modem.setFarEnd(nullptr);
    common::modCOMM::CommClose(kPort);
    common::modCOMM::setPortPathResolver({});
    twpdial::mdlRHSched::reset_state();
    return r;
}

double median(std::vector<double>& ms)
{
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() / 2];
}

// Prints and judges the line of one speed.
void report(const char* name, const Result& r, int baud, int wireBytes, int messages)
{
    std::vector<double> ms = r.messageMs;
    const double median = ::median(ms);
    const double wire = wireBytes * 10.0 * 1000.0 / baud;
    const double slowest = ms.empty() ? 0 : ms.back();
    bench::judge(!ms.empty() && median <= kGoal * wire && slowest <= kSlowestGoal * wire && r.delivered == messages
                     && r.faults == 0,
                 "  %s %5d baud: median %7.1f ms (min %7.1f, max %7.1f), wire %7.1f ms, overhead %6.1f ms (x%.2f, "
                 "slowest x%.2f); connect %6.0f ms; %d delivered, %d protocol faults",
                 name, baud, median, ms.empty() ? 0 : ms.front(), slowest, wire, median - wire,
                 wire > 0 ? median / wire : 0.0, wire > 0 ? slowest / wire : 0.0, r.connectMs, r.delivered, r.faults);
}

// Prints and judges the line of a modem that answers at once.
void reportUnpaced(const char* name, const Result& r, int messages)
{
    std::vector<double> ms = r.messageMs;
    const double median = ::median(ms);
    const double slowest = ms.empty() ? 0 : ms.back();
    bench::judge(!ms.empty() && median <= kUnpacedGoalMs && slowest <= kUnpacedSlowestMs && r.delivered == messages
                     && r.faults == 0,
                 "  %s unpaced: median %7.1f ms (min %7.1f, max %7.1f), goal %.0f ms, slowest %.0f ms; connect %6.0f "
                 "ms; %d delivered, %d protocol faults",
                 name, median, ms.empty() ? 0 : ms.front(), slowest, kUnpacedGoalMs, kUnpacedSlowestMs, r.connectMs,
                 r.delivered, r.faults);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(2, atoi(argv[1])) : 6;
    const int characters = argc > 2 ? std::clamp(atoi(argv[2]), 1, 160) : 140;
    twpdial::mdlRHSched::install_error_policy();

    // GSM in turn: the command and its echo, the prompt, the text (its echo runs alongside) and
    // Ctrl-Z, the answer.
    const int command = int(QByteArray("AT+CMGS=\"447700900123\"\r").size());
    const int gsmWire = command + 4 + characters + 1 + int(QByteArray("\r\n+CMGS: 1\r\n\r\nOK\r\n").size());
    // UCP in turn: the frame, the centre's ACK.
    const int frame = int(
        twpdial::ucp::build_ucp_frame(QString(characters, u'x'), kNumber, QStringLiteral("Bench"), 0, QString(), 1)
            .size());
    const int ack = int(twtest::UcpCentre::result(1, "A/" + kNumber.toLatin1() + ":051224090000").size());
    const int ucpWire = frame + ack;

    std::printf("gsm: %d messages of %d characters, %d bytes on the wire in turn per submission\n", messages,
                characters, gsmWire);
    for (const int baud : {1200, 9600})
        report("gsm", runAt(QStringLiteral("gsm"), baud, messages, characters), baud, gsmWire, messages);
    std::printf("ucp: %d messages of %d characters, %d bytes on the wire per frame and answer\n", messages, characters,
                ucpWire);
    for (const int baud : {1200, 9600})
        report("ucp", runAt(QStringLiteral("ucp"), baud, messages, characters), baud, ucpWire, messages);
    const int unpaced = std::max(messages, kUnpacedMessages);
    std::printf("unpaced modem: %d messages of %d characters\n", unpaced, characters);
    for (const char* protocol : {"gsm", "ucp"})
        reportUnpaced(protocol, runAt(QString::fromLatin1(protocol), 0, unpaced, characters), unpaced);
    std::printf("gsm_ucp: goal: every message delivered without a fault, the median at most x%.2f of the wire and "
                "the slowest x%.2f, unpaced at most %.0f ms and %.0f ms\n",
                kGoal, kSlowestGoal, kUnpacedGoalMs, kUnpacedSlowestMs);
    return bench::verdict("gsm_ucp");
}
