#pragma once
// The port scan: whether this computer reaches the servers the user names, over the protocols
// the carriers use. Nothing is built in: a test runs only against the host its box names
// ("host" or "host:port", the protocol's usual port by default), and a test whose box is empty
// is passed over. In order:
//
//   SMTP       the SMTP host, port 25: connected within 7.5 s and greeted with 220 within 15 s
//   SSL/TLS    the SMTP host, port 465: an SMTP session opened over TLS from the first byte
//   STARTTLS   the SMTP host, port 587: an SMTP session turned into TLS by STARTTLS
//   WCTP       the WCTP host, port 80: an HTTP reply with a body
//   SNPP       the SNPP host, port 444: connected and greeted with 220, as SMTP
//
// TLS follows the delivery engine's rules (common/tcp_control.h): the certificate must chain to
// a trusted authority and name the host. Waits go through the wait seam, so the program's events
// (its heartbeat among them) go on during a scan.
#include "common/tcp_control.h"
#include "twp/settings/reply_reader.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace settings {

enum class PortTest { Smtp, SslTls, StartTls, Wctp, Snpp };
constexpr int kPortTests = 5;

struct ScanTarget {
    QString host;
    quint16 port = 0;
    bool operator==(const ScanTarget&) const = default;
};

// A host box's text: nullopt for an empty box; an invalid target (empty host) for a text that
// names no host or a port outside 1..65535. "[::1]:25" names an IPv6 address with a port.
std::optional<ScanTarget> parse_target(const QString& text, quint16 defaultPort);

// The caption of a test's box, naming the port the test tries: "Port 25 (SMTP)" at the usual port.
QString test_caption(PortTest test, quint16 port);

class PortScan {
public:
    using ControlMaker = std::function<std::unique_ptr<common::TcpControl>()>;
    struct Hosts {
        QString smtp;  // also serves the two TLS tests
        QString wctp;
        QString snpp;
    };
    // The usual ports; the SSL/TLS and STARTTLS ones cannot be changed from the window.
    struct Ports {
        quint16 smtp = 25, ssl_tls = 465, start_tls = 587, wctp = 80, snpp = 444;
    };
    struct Events {
        std::function<void(PortTest)> testing;
        std::function<void(PortTest)> reachable;
    };

    PortScan();
    explicit PortScan(ControlMaker controls);

    Ports& ports() { return m_ports; }
    // The port each test tries with these boxes, in test order: a box's own port, else the usual.
    std::array<quint16, kPortTests> ports_tried(const Hosts& hosts) const;
    // Runs the tests in order; false when the scan was ended by stop().
    bool run(const Hosts& hosts, const Events& events = {});
    // Ends a running scan: the open connection is dropped at once.
    void stop();
    bool scanning() const { return m_scanning; }

    // The single tests.
    // Connect (7.5 s), then the greeting (15 s); the reply read (code 0 when there was none).
    TcpReply greeting_test(const ScanTarget& target);
    // An SMTP session opened (greeting, and for STARTTLS the EHLO and the switch) and closed with
    // QUIT; true when it opened.
    bool smtp_open(const ScanTarget& target, bool implicitTls);
    // An HTTP GET of "/" on the target; true when the reply had a body.
    bool http_fetch(const ScanTarget& target);

private:
    std::unique_ptr<common::TcpControl> connect_to(const ScanTarget& target, bool implicitTls);
    bool wait_connected(common::TcpControl& c, qint64 ms);
    TcpReply read_reply(common::TcpControl& c, int timeoutSeconds);

    ControlMaker m_controls;
    Ports m_ports;
    common::TcpControl* m_current = nullptr;
    std::function<void()> m_abortFetch;
    bool m_stop = false;
    bool m_scanning = false;
};

}  // namespace settings
