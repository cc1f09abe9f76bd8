#pragma once
// Mail exchanger look-ups for direct delivery, through libresolv against named DNS servers (the
// carrier settings' or the resolver configuration's), never through whatever the machine would
// pick on its own: the exchangers of a domain in preference order, and the IPv4 addresses of a
// host, both asked of the same servers.
#include <QString>
#include <QStringList>
#include <optional>

namespace twpdial {

struct DnsServer {
    QString address;  // dotted IPv4
    quint16 port = 53;
};

// "10.0.0.1" or "127.0.0.1:5353"; none for "0.0.0.0", an empty text or anything that is not an
// IPv4 address with an optional port.
std::optional<DnsServer> dns_server(const QString& text);

// The largest number of exchangers taken from one answer.
inline constexpr int kMaxExchangers = 16;

struct DnsAnswer {
    bool failed = false;  // no usable answer (no server answered, or it answered with an error)
    QString problem;  // why, when failed
    QStringList names;  // exchangers in preference order, or addresses
};

class MailResolver {
public:
    explicit MailResolver(QList<DnsServer> servers) : m_servers(std::move(servers)) {}

    // The exchangers of a domain, lowest preference value first (the answer's order among equal
    // ones), at most kMaxExchangers. A domain that exists without exchangers gives an empty list.
    DnsAnswer exchangers(const QString& domain) const;
    // The IPv4 addresses of a host name (an address text is its own answer).
    DnsAnswer addresses(const QString& host) const;

private:
    DnsAnswer query(const QString& name, int type) const;

    QList<DnsServer> m_servers;
};

}  // namespace twpdial
