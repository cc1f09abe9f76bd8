/*
 * Each look-up picks a record type and hands it to one shared query routine, or answers at once
 * when the host is already an IPv4 address. The query builds a resolver state of its own, sends a
 * single question, walks the answer section for records of the type asked, then sorts them and
 * drops repeats. Callers must check the failure flag first: an empty list without it means the
 * name has no such records, not that the look-up went wrong.
 */
#include "twpdial/net/mx_lookup.h"

#include <QHostAddress>
#include <QUrl>

#include <algorithm>
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <vector>

namespace twpdial {

namespace {

// One answer record's name, read from the packet.
struct Exchanger {
    // Stays 0 for address records, so sorting leaves them in the order of the answer.
    int preference;
    QString name;
};

// The resolver state for one query: the given servers only, short time-outs, no search list.
class ResolverState {
public:
    explicit ResolverState(const QList<DnsServer>& servers)
    {
        // Loads the machine's own resolver configuration first; the steps below then put the given
        // servers over it.
        m_ok = res_ninit(&m_state) == 0;
        if (!m_ok)
            return;
        m_state.options &= ~(RES_DNSRCH | RES_DEFNAMES);
        // Seconds before the first repeat; the next line sets the number of rounds over the
        // servers.
        m_state.retrans = 2;
        m_state.retry = 2;
        // The state has only MAXNS slots, so servers beyond that number are left out and the first
        // ones in the list win.
        const int count = std::min<int>(int(servers.size()), MAXNS);
        for (int i = 0; i < count; ++i) {
            sockaddr_in& a = m_state.nsaddr_list[i];
            a = {};
            a.sin_family = AF_INET;
            a.sin_port = htons(servers.at(i).port);
            inet_pton(AF_INET, servers.at(i).address.toLatin1().constData(), &a.sin_addr);
            // An IPv6 server the configuration named must not stand in for ours.
            m_state._u._ext.nsaddrs[i] = nullptr;
        }
        // Set last, this hides servers loaded by res_ninit in later slots: with one server given,
        // only slot 0 is asked.
        m_state.nscount = count;
    }
    ~ResolverState()
    {
        if (m_ok)
            res_nclose(&m_state);
    }
    // A copy would close the same resolver state a second time.
    ResolverState(const ResolverState&) = delete;
    ResolverState& operator=(const ResolverState&) = delete;

    bool ok() const { return m_ok; }
    res_state get() { return &m_state; }

private:
    struct __res_state m_state {};
    bool m_ok = false;
};

}  // namespace

std::optional<DnsServer> dns_server(const QString& text)
{
    const QString t = text.trimmed();
    QString host = t;
    quint16 port = 53;
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        bool ok = false;
        const uint p = t.mid(colon + 1).toUInt(&ok);
        if (!ok || p < 1 || p > 65535)
            return std::nullopt;
        host = t.left(colon);
        port = quint16(p);
    }
    QHostAddress address;
    if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv4Protocol
        || address == QHostAddress(QHostAddress::AnyIPv4))
        return std::nullopt;
    // Gives back the address as Qt writes it, in the full dotted form that inet_pton needs later.
    return DnsServer{address.toString(), port};
}

DnsAnswer MailResolver::query(const QString& name, int type) const
{
    DnsAnswer out;
    if (m_servers.isEmpty()) {
        out.failed = true;
        out.problem = QStringLiteral("no DNS server");
        return out;
    }
    ResolverState state(m_servers);
    if (!state.ok()) {
        out.failed = true;
        out.problem = QStringLiteral("the resolver could not be set up");
        return out;
    }
    // A DNS message is at most 65535 bytes long, so no answer is cut short.
    std::vector<unsigned char> answer(65536);
    const QByteArray ascii = QUrl::toAce(name);
    const int length = res_nquery(state.get(), ascii.constData(), ns_c_in, type, answer.data(), int(answer.size()));
    if (length < 0) {
        switch (state.get()->res_h_errno) {
        case HOST_NOT_FOUND:
        case NO_DATA: return out;  // the name has no such records: an empty answer, not a failure
        case TRY_AGAIN: out.problem = QStringLiteral("no DNS server answered"); break;
        default: out.problem = QStringLiteral("the DNS server refused the query"); break;
        }
        out.failed = true;
        return out;
    }

    ns_msg message;
    if (ns_initparse(answer.data(), length, &message) < 0) {
        out.failed = true;
        out.problem = QStringLiteral("the DNS answer could not be read");
        return out;
    }
    std::vector<Exchanger> found;
    const int count = ns_msg_count(message, ns_s_an);
    for (int i = 0; i < count; ++i) {
        ns_rr rr;
        // A record that cannot be parsed ends the walk, but those found before it are kept.
        if (ns_parserr(&message, ns_s_an, i, &rr) < 0)
            break;
        if (ns_rr_type(rr) != type || ns_rr_class(rr) != ns_c_in)
            continue;  // the chain of a CNAME, for instance
        if (type == ns_t_a) {
            if (ns_rr_rdlen(rr) != 4)
                continue;
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, ns_rr_rdata(rr), text, sizeof text);
            found.push_back({0, QString::fromLatin1(text)});
        } else {
            // Two bytes of preference and at least one of name.
            if (ns_rr_rdlen(rr) < 3)
                continue;
            // The preference is big-endian: bytes 1 and 44 give 256 + 44 = 300.
            const int preference = (ns_rr_rdata(rr)[0] << 8) | ns_rr_rdata(rr)[1];
            char host[NS_MAXDNAME] = {};
            // The name may point back to earlier parts of the message, hence the bounds of the
            // whole message.
            if (ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), ns_rr_rdata(rr) + 2, host, sizeof host)
                < 0)
                continue;
            found.push_back({preference, QUrl::fromAce(QByteArray(host))});
        }
    }
    // Sorting comes before repeats are dropped, so a name listed at 20 and at 10 keeps its place
    // at 10.
    std::stable_sort(found.begin(), found.end(),
                     [](const Exchanger& a, const Exchanger& b) { return a.preference < b.preference; });
    for (const Exchanger& e : found) {
        // A null exchanger (".") says the domain takes no mail.
        if (!e.name.isEmpty() && !out.names.contains(e.name))
            out.names << e.name;
        // The cap holds for addresses as well as exchangers.
        if (out.names.size() >= kMaxExchangers)
            break;
    }
    return out;
}

DnsAnswer MailResolver::exchangers(const QString& domain) const { return query(domain, ns_t_mx); }

DnsAnswer MailResolver::addresses(const QString& host) const
{
    QHostAddress literal;
    // Needs no server, so it succeeds even when the server list is empty.
    if (literal.setAddress(host) && literal.protocol() == QAbstractSocket::IPv4Protocol)
        return DnsAnswer{false, QString(), {literal.toString()}};
    return query(host, ns_t_a);
}

}  // namespace twpdial
