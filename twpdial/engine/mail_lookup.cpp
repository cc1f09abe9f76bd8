#include "twpdial/engine/mail_lookup.h"

#include "platform/seams/tw_error.h"

#include <QFile>
#include <QHostAddress>
#include <QHostInfo>

namespace twpdial::mdlRHSched {

namespace {

const QString kNoAddress = QStringLiteral("0.0.0.0");
// A resolver configuration is a few lines; anything beyond this is not read.
constexpr qint64 kResolvConfMaxBytes = 64 * 1024;

QStringList readNameservers(const QString& path)
{
    QStringList servers;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return servers;
    const QByteArray content = f.read(kResolvConfMaxBytes);
    for (const QByteArray& raw : content.split('\n')) {
        // Tabs and runs of blanks become single blanks, so the prefix test needs one form only.
        // The 11 below is the length of "nameserver " with its blank, and the split drops whatever
        // follows the address.
        const QByteArray line = raw.simplified();
        if (!line.startsWith("nameserver "))
            continue;
        const QString addr = QString::fromLatin1(line.mid(11).split(' ').first());
        if (!QHostAddress(addr).isNull())
            servers << addr;
    }
    return servers;
}

}  // namespace

QString email_domain(const QString& address)
{
    const qsizetype p = address.indexOf(QLatin1Char('@')) + 1;
    if (p >= 2 && p <= address.size() - 3)
        return address.mid(p);
    return {};
}

QString counted_string(const QString& text)
{
    if (text.size() > 255)
        throw platform::TwError(platform::err::InvalidArgument, QStringLiteral("counted_string: text longer than 255"));
    return QChar(char16_t(text.size())) + text;
}

QString read_counted_string(const QString& counted)
{
    if (counted.isEmpty())
        throw platform::TwError(platform::err::InvalidArgument, QStringLiteral("read_counted_string: empty text"));
    return counted.mid(1, counted.front().unicode());
}

QString trim_at_nul(const QString& text)
{
    const qsizetype p = text.indexOf(QChar(u'\0'));
    return p < 0 ? text : text.left(p);
}

QString resolv_conf_path()
{
    const QString env = qEnvironmentVariable("TWP_RESOLV_CONF");
    return env.isEmpty() ? QStringLiteral("/etc/resolv.conf") : env;
}

int get_dns_list(QString& FIRST, QStringList& SERVERS)
{
    // Set before the early return, so SERVERS[0] exists even when the result is 0; FIRST is left
    // unchanged in that case.
    SERVERS = QStringList{QString()};
    const QStringList found = readNameservers(resolv_conf_path());
    if (found.isEmpty())
        return 0;
    FIRST = trim_at_nul(found.first());
    SERVERS.clear();
    for (const QString& s : found)
        SERVERS << trim_at_nul(s);
    return int(SERVERS.size());
}

void get_dns_servers(QString& DNS1, QString& DNS2)
{
    DNS1 = kNoAddress;
    DNS2 = kNoAddress;
    QString first;
    QStringList servers;
    const int n = get_dns_list(first, servers);
    if (n >= 1)
        DNS1 = servers[0];
    if (n >= 2)
        DNS2 = servers[1];
    // Servers A, A, B give A and B. With only A, A, or three equal entries, DNS2 stays the same as
    // DNS1.
    if (n >= 3 && DNS2 == DNS1)
        DNS2 = servers[2];
}

QString resolve_host(const QString& host)
{
    // Blocks the calling thread until the resolver answers or gives up.
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        return kNoAddress;
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a.toString();
    return info.addresses().first().toString();
}

}  // namespace twpdial::mdlRHSched
