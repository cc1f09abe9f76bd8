/*
 * Tests whether the hosts typed into the boxes answer as mail, web and paging servers. run reads
 * the three boxes into targets and performs five tests in a fixed order, announcing each and
 * reporting those that succeed. The socket tests share connect_to, wait_connected and read_reply,
 * while the WCTP test fetches a page over HTTP. m_current and m_abortFetch point at whatever is in
 * progress, so that stop(), called from an event during a wait, can break it off; scope guards
 * clear them again.
 */
#include "twp/settings/port_scan.h"

#include "platform/seams/wait.h"

#include <QEventLoop>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>

namespace settings {

namespace {

constexpr qint64 kConnectMs = 7500;  // 15 looks, 0.5 s apart
constexpr int kGreetingSeconds = 15;
constexpr int kMailSeconds = 10;  // the mail session's time-out
constexpr int kHttpConnectMs = 10000;
constexpr int kHttpTransferMs = 15000;
const QByteArray kUserAgent = "TidewellPro/5.0.0";

}  // namespace

// The result has three forms: nothing for a blank box, a target with an empty host for text that
// cannot be used, and otherwise a host with its port. Callers must therefore test the host as well
// as the optional.
std::optional<ScanTarget> parse_target(const QString& text, quint16 defaultPort)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QString host = t;
    QString port;
    bool hasPort = false;
    // Brackets separate an IPv6 address from its port: "[::1]:25" gives host ::1 and port 25,
    // while "[::1]" takes the default port.
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close < 0)
            return ScanTarget{};
        host = t.mid(1, close - 1);
        const QString rest = t.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return ScanTarget{};
            port = rest.mid(1);
            hasPort = true;
        }
    } else if (t.count(QLatin1Char(':')) == 1) {
        host = t.section(QLatin1Char(':'), 0, 0);
        port = t.section(QLatin1Char(':'), 1);
        hasPort = true;
    }
    if (host.isEmpty() || host.contains(QLatin1Char(' ')) || host.contains(QLatin1Char('/')))
        return ScanTarget{};
    quint16 number = defaultPort;
    if (hasPort) {
        bool ok = false;
        const uint n = port.toUInt(&ok);
        // toUInt accepts a leading plus sign, which is refused here separately. A colon with
        // nothing after it also fails, since an empty text is no number.
        if (!ok || n < 1 || n > 65535 || port.startsWith(QLatin1Char('+')))
            return ScanTarget{};
        number = quint16(n);
    }
    return ScanTarget{host, number};
}

QString test_caption(PortTest test, quint16 port)
{
    static const char* const protocols[kPortTests] = {"SMTP", "SSL/TLS", "STARTTLS", "WCTP", "SNPP"};
    return QStringLiteral("Port %1 (%2)").arg(port).arg(QLatin1String(protocols[int(test)]));
}

std::array<quint16, kPortTests> PortScan::ports_tried(const Hosts& hosts) const
{
    // A blank or unusable box falls back to the usual port, so there is a number to show for each
    // test. The two TLS ports do not depend on the boxes.
    const auto port = [](const QString& box, quint16 usual) {
        const std::optional<ScanTarget> t = parse_target(box, usual);
        return t && !t->host.isEmpty() ? t->port : usual;
    };
    return {port(hosts.smtp, m_ports.smtp), m_ports.ssl_tls, m_ports.start_tls, port(hosts.wctp, m_ports.wctp),
            port(hosts.snpp, m_ports.snpp)};
}

PortScan::PortScan() : PortScan([] { return std::make_unique<common::SocketTcpControl>(); }) {}

PortScan::PortScan(ControlMaker controls) : m_controls(std::move(controls)) {}

void PortScan::stop()
{
    // The flag is set before the aborts, so that a wait woken by them already sees the stop and
    // does not take the outcome for a result.
    m_stop = true;
    if (m_current)
        m_current->Abort();
    if (m_abortFetch)
        m_abortFetch();
}

std::unique_ptr<common::TcpControl> PortScan::connect_to(const ScanTarget& target, bool implicitTls)
{
    std::unique_ptr<common::TcpControl> c = m_controls();
    if (implicitTls)
        c->ConnectEncrypted(target.host, target.port);
    else
        c->Connect(target.host, target.port);
    return c;
}

bool PortScan::wait_connected(common::TcpControl& c, qint64 ms)
{
    // Up when the state reads 7; a refused or failed connection ends the wait at once.
    auto settled = [&] {
        const int s = c.State();
        return m_stop || s == common::TcpControl::Connected || s == common::TcpControl::Error
            || s == common::TcpControl::Closed || s == common::TcpControl::PeerClosing;
    };
    // The state is looked at once before waiting, so a connection that has already settled costs
    // no wait.
    if (!settled())
        platform::waiter().waitUntil(settled, ms);
    // The wait can also end by time-out or stop, so the state is read again rather than inferred
    // from the wait having ended.
    return !m_stop && c.State() == common::TcpControl::Connected;
}

TcpReply PortScan::read_reply(common::TcpControl& c, int timeoutSeconds)
{
    ReplyReader reader;
    // Data counts only while the connection is up.
    auto done = [&] {
        if (m_stop || c.State() != common::TcpControl::Connected)
            return true;
        // A reply may arrive in several pieces. The reader keeps them across calls and its result
        // tells whether to go on waiting.
        return reader.add(c.GetData(64 * 1024));
    };
    if (!done())
        platform::waiter().waitUntil(done, qint64(timeoutSeconds) * 1000);
    const int s = c.State();
    // A peer that is closing may have sent its full reply first, so what was read still counts.
    // Other states than these two give code -2, which matches none of the codes the tests look
    // for.
    if (s != common::TcpControl::Connected && s != common::TcpControl::PeerClosing)
        return {-2, {}};
    return reader.reply();
}

TcpReply PortScan::greeting_test(const ScanTarget& target)
{
    std::unique_ptr<common::TcpControl> c = connect_to(target, false);
    m_current = c.get();
    // m_current is cleared before the control is closed, and the control itself is destroyed after
    // this guard, so stop() cannot reach a control that is gone.
    const auto done = qScopeGuard([&] {
        m_current = nullptr;
        c->Close();
        platform::do_events();
        platform::do_events();
    });
    if (!wait_connected(*c, kConnectMs))
        return {};
    return read_reply(*c, kGreetingSeconds);
}

// With implicit TLS the connection is encrypted from the start, and a 220 greeting is enough.
// Otherwise the session must get through greeting 220, EHLO 250, STARTTLS 220 and the handshake;
// any other answer ends the test as a failure.
bool PortScan::smtp_open(const ScanTarget& target, bool implicitTls)
{
    std::unique_ptr<common::TcpControl> c = connect_to(target, implicitTls);
    m_current = c.get();
    const auto done = qScopeGuard([&] {
        m_current = nullptr;
        c->Close();
        platform::do_events();
    });
    if (!wait_connected(*c, qint64(kMailSeconds) * 1000))
        return false;
    if (read_reply(*c, kMailSeconds).code != 220)
        return false;
    if (!implicitTls) {
        QString name = QHostInfo::localHostName();
        // EHLO needs a name after it, so a machine without a host name introduces itself as
        // localhost.
        if (name.isEmpty())
            name = QStringLiteral("localhost");
        c->SendData("EHLO " + name.toLatin1() + "\r\n");
        if (read_reply(*c, kMailSeconds).code != 250)
            return false;
        c->SendData("STARTTLS\r\n");
        if (read_reply(*c, kMailSeconds).code != 220)
            return false;
        // The handshake takes time after StartTls returns, hence the second wait. Being connected
        // does not prove encryption, so that is asked separately.
        if (!c->StartTls() || !wait_connected(*c, qint64(kMailSeconds) * 1000) || !c->Encrypted())
            return false;
    }
    // The test is decided by now; QUIT is a courtesy whose answer is not read.
    c->SendData("QUIT\r\n");
    return true;
}

bool PortScan::http_fetch(const ScanTarget& target)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(target.host);
    url.setPort(target.port);
    url.setPath(QStringLiteral("/"));
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(kHttpTransferMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    request.setRawHeader("Content-Type", "text/html");
    request.setRawHeader("Content-Length", "0");
    // A redirect is not followed, so the verdict concerns the host and port in the box and not the
    // place they point to.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QPointer<QNetworkReply> reply = manager.get(request);
    // The closure holds its own QPointer, which turns null when the reply is deleted, so a late
    // call does nothing.
    m_abortFetch = [reply] {
        if (reply)
            reply->abort();
    };
    // The guard runs before the manager is destroyed, so the reply is deleted while its manager
    // still exists.
    const auto done = qScopeGuard([&] {
        m_abortFetch = nullptr;
        if (reply) {
            reply->abort();
            delete reply.data();
        }
    });
    // The limit is the sum of both times, 10000 + 15000 ms, or 25 seconds.
    platform::waiter().waitUntil([&] { return !reply || reply->isFinished(); }, kHttpConnectMs + kHttpTransferMs);
    if (!reply || !reply->isFinished() || m_stop)
        return false;
    // The HTTP status is not looked at: an error page with a body also shows that a web server
    // answers there.
    return !reply->readAll().isEmpty();
}

bool PortScan::run(const Hosts& hosts, const Events& events)
{
    // Waits let events run, so a second call can arrive during a scan; it returns false and leaves
    // the first one undisturbed.
    if (m_scanning)
        return false;
    m_scanning = true;
    m_stop = false;
    const auto done = qScopeGuard([this] { m_scanning = false; });

    const std::optional<ScanTarget> smtp = parse_target(hosts.smtp, m_ports.smtp);
    const std::optional<ScanTarget> wctp = parse_target(hosts.wctp, m_ports.wctp);
    const std::optional<ScanTarget> snpp = parse_target(hosts.snpp, m_ports.snpp);
    auto usable = [](const std::optional<ScanTarget>& t) { return t && !t->host.isEmpty(); };

    // A test is announced even when its box is unusable, so the window hears of it but gets no
    // reachable event. The stop flag is read again after the test, so one broken off is not
    // reported.
    auto test = [&](PortTest which, bool runs, const std::function<bool()>& reachable) {
        if (m_stop)
            return;
        if (events.testing)
            events.testing(which);
        platform::do_events();
        if (runs && reachable() && !m_stop && events.reachable)
            events.reachable(which);
    };
    test(PortTest::Smtp, usable(smtp), [&] { return greeting_test(*smtp).code == 220; });
    // The TLS tests take just the host from the SMTP box. For "mailhost:2525" the plain test uses
    // port 2525, while these two use their own fixed ports.
    test(PortTest::SslTls, usable(smtp), [&] { return smtp_open({smtp->host, m_ports.ssl_tls}, true); });
    test(PortTest::StartTls, usable(smtp), [&] { return smtp_open({smtp->host, m_ports.start_tls}, false); });
    test(PortTest::Wctp, usable(wctp), [&] { return http_fetch(*wctp); });
    test(PortTest::Snpp, usable(snpp), [&] { return greeting_test(*snpp).code == 220; });
    // True means that the scan ran to its end, not that a server answered.
    return !m_stop;
}

}  // namespace settings
