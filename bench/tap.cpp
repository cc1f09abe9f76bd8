// The TAP sender's time per page against the wire time of the same bytes: the real engine program,
// its port a fake modem on a pty that passes bytes at the carrier's line speed both ways, a TAP
// terminal at the far end, and a main window played by this program that answers every status
// line the engine sends (so their cost is in each page's time). Real clock, real waits: what a
// dispatcher would see. The connection itself (reset, the fixed waits of the dial, the log-on) is
// reported apart; a page's time is the time from one message's "Sending to" status to the next
// one's, so it holds the block, the terminal's answer, the dialogue's waits, the queue
// statements, the formatting and the status lines. The goal: a page within 1.05 times its wire
// time at every speed.
//
// The fake modem and the terminal run on a thread of their own: this program's event loop runs the
// main window alone, as the main program's would, so neither side's turns wait on the other's and
// the time taken is the engine's and the wire's.
//
// Usage: bench_tap [pages] [characters per page]   (defaults 8 and 160; each speed's connection
// costs about 11 s of fixed waits)
#include "bench/support/goals.h"
#include "bench/support/engine_process.h"
#include "tests/support/lib/fake_modem.h"
#include "tests/support/lib/tap_terminal.h"
#include "twpdial/modem/tap_blocks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <tuple>
#include <vector>

namespace {

constexpr int kPort = 5;

// A fake modem passing bytes at the line speed both ways and the TAP terminal at its far end, both
// living on a thread of their own.
class ModemLine {
public:
    explicit ModemLine(int baud)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        inThread([&] {
            m_modem = std::make_unique<twtest::FakeModem>();
            m_modem->setFarEnd(&m_terminal);
            m_modem->setPacing(baud);
            m_modem->setConnectBaud(baud);
        });
    }
    ~ModemLine()
    {
        inThread([&] {
            m_modem->setFarEnd(nullptr);
            m_modem.reset();
        });
        m_thread.quit();
        m_thread.wait();
    }

    // Runs f on the line's thread and returns once it has run.
    template <class F> void inThread(F&& f)
    {
        QMetaObject::invokeMethod(&m_context, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }

    bool isValid() const { return m_modem->isValid(); }
    QString devicePath() const { return m_modem->devicePath(); }
    // The pages the terminal accepted and the breaches of the protocol it saw.
    std::pair<int, int> pagesAndViolations()
    {
        std::pair<int, int> out;
        inThread([&] { out = {int(m_terminal.pages.size()), int(m_terminal.violations.size())}; });
        return out;
    }

private:
    QThread m_thread;
    QObject m_context;  // lives on m_thread: what runs there runs through it
    std::unique_ptr<twtest::FakeModem> m_modem;
    twtest::TapTerminal m_terminal;
};

struct Result {
    double connectMs = 0;
    double runMs = 0;
    std::vector<double> pageMs;
    int pages = 0;
    int violations = 0;
    int statusLines = 0;
};

// One speed: the real engine program, its COM5 a fake modem on a pty (through the registry's port
// table) passing bytes at the line speed, a TAP terminal at the far end, and the main window
// played here answering every status line.
Result runAt(int baud, int pages, int characters)
{
    Result r;
    bench::EngineProcess e;
    ModemLine modem(baud);
    if (!modem.isValid())
        return r;
    const QString ports = QStringLiteral("SOFTWARE\\Corvane\\Ports");
    platform::reg::registry().createKey(platform::reg::Root::LocalMachine, ports);
    platform::reg::registry().writeText(platform::reg::Root::LocalMachine, ports, QStringLiteral("COM%1").arg(kPort),
                                        modem.devicePath());

    platform::db::Database& db = e.database();
    for (const auto& [name, value] :
         {std::pair<const char*, QString>{"port", QString::number(kPort)}, {"retries", QStringLiteral("2")}})
        db.execute(QStringLiteral("PARAMETERS [1] Text, [2] Text; UPDATE tw_settings SET tw_value = [2] "
                                  "WHERE tw_category = 'connector' AND tw_name = [1]"),
                   {QString::fromLatin1(name), value});
    const QString settings = QString::number(baud) + QStringLiteral(",e,7,1");
    db.execute(
        QStringLiteral("PARAMETERS [1] Text; INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_phone_number, "
                       "tw_modem_settings, tw_maxchars, tw_init_string, tw_retries, tw_message_limit, tw_auth_type, "
                       "tw_priority) VALUES ('Pager Co', 'tap', '5551234', [1], 240, '', 0, 0, 0, 1)"),
        {settings});
    db.execute(QStringLiteral("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, "
                              "tw_alpha, tw_remove_from, tw_group, tw_ad_hoc) VALUES ('ann', 'Ann Smith', '1234567', "
                              "'Pager Co', 240, true, true, false, false)"));
    const QString text = QString(characters, u'x');
    bench::queueMessages(db, QStringLiteral("Pager Co"), text, pages);

    if (!e.start())
        return r;
    const auto sent = [&] {
        return db.scalar(QStringLiteral("SELECT Count(*) FROM tw_messages WHERE tw_sent <> 0")).toLongLong();
    };
    bench::runEventsUntil(
        [&] {
            for (const auto& st : e.statuses)
                if (st.text == QStringLiteral("Disconnecting") && sent() == pages)
                    return true;
            return !e.running();
        },
        60000 + pages * 10000, 20);
    e.stop();

    std::vector<qint64> sending;
    qint64 first = -1;
    qint64 last = -1;
    for (const auto& st : e.statuses) {
        if (first < 0)
            first = st.atNs;
        if (st.text.startsWith(QStringLiteral("Sending to")))
            sending.push_back(st.atNs);
        if (st.text == QStringLiteral("Disconnecting") && sending.size() == size_t(pages) && last < 0) {
            sending.push_back(st.atNs);
            last = st.atNs;
        }
    }
    r.statusLines = int(e.statuses.size());
    r.runMs = last > first ? double(last - first) / 1e6 : 0;
    r.connectMs = sending.empty() ? r.runMs : double(sending.front() - first) / 1e6;
    for (size_t i = 1; i < sending.size(); ++i)
        r.pageMs.push_back(double(sending[i] - sending[i - 1]) / 1e6);
    std::tie(r.pages, r.violations) = modem.pagesAndViolations();
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(2, atoi(argv[1])) : 8;
    const int characters = argc > 2 ? std::clamp(atoi(argv[2]), 1, 240) : 160;

    // A page on the wire: its block to the terminal, "211 Page Accepted" CR ACK CR back.
    const QByteArray block = twpdial::tap::build_block(twpdial::tap::pager_id(QStringLiteral("1234567")),
                                                       QString(characters, u'x'), true, true);
    const int replyBytes = int(QByteArrayLiteral("211 Page Accepted\r\x06\r").size());
    const int wireBytes = int(block.size()) + replyBytes;

    constexpr double LimitRatio = 1.05;
    std::printf("tap: %d pages of %d characters, %d bytes on the wire per page (block and answer)\n", pages, characters,
                wireBytes);
    for (const int baud : {1200, 2400, 9600}) {
        const Result r = runAt(baud, pages, characters);
        std::vector<double> ms = r.pageMs;
        std::sort(ms.begin(), ms.end());
        const double median = ms.empty() ? 0 : ms[ms.size() / 2];
        const double wire = wireBytes * 10.0 * 1000.0 / baud;
        bench::judge(r.pages == pages && r.violations == 0 && median <= LimitRatio * wire,
                     "  %5d baud: page median %7.1f ms (min %7.1f, max %7.1f), wire %7.1f ms, overhead %6.1f ms "
                     "(x%.2f; goal: at most x%.2f); connect %6.0f ms, run %6.0f ms; %d pages accepted, %d protocol "
                     "faults, %d status lines",
                     baud, median, ms.empty() ? 0 : ms.front(), ms.empty() ? 0 : ms.back(), wire, median - wire,
                     wire > 0 ? median / wire : 0.0, LimitRatio, r.connectMs, r.runMs, r.pages, r.violations,
                     r.statusLines);
    }
    return bench::verdict("tap");
}
