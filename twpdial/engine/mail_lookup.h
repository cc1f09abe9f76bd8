#pragma once
// What the SMTP sender needs for direct delivery to a recipient's mail exchanger: the domain of an
// address, the system's DNS servers, counted strings, and a host name's address.
#include <QString>
#include <QStringList>

namespace twpdial::mdlRHSched {

// The text after the first "@" when at least one character stands before it and at least three
// after it ("a@b.c" -> "b.c"); otherwise the empty text. Later "@"s belong to the domain.
QString email_domain(const QString& address);

// A character whose code is the text's length, then the text. Raises TwError InvalidArgument for
// a text longer than 255 characters.
QString counted_string(const QString& text);
// The text a counted string carries (fewer characters when it ends sooner). Raises TwError
// InvalidArgument for the empty text.
QString read_counted_string(const QString& counted);

// The text up to its first zero character.
QString trim_at_nul(const QString& text);

// The resolver configuration the DNS servers are read from: $TWP_RESOLV_CONF when set, else
// /etc/resolv.conf.
QString resolv_conf_path();

// The system's DNS servers in their configured order (the "nameserver" lines of the resolver
// configuration). SERVERS holds them at 0..count-1 (one empty entry when there are none), FIRST
// the first of them; the result is their number.
int get_dns_list(QString& FIRST, QStringList& SERVERS);

// DNS1 := the first server, DNS2 := the second (the third when the second repeats the first);
// "0.0.0.0" for each one missing. Never fails.
void get_dns_servers(QString& DNS1, QString& DNS2);

// The first address the system resolver gives for a host name (IPv4 preferred), as text;
// "0.0.0.0" when it gives none. An address text comes back as the same address.
QString resolve_host(const QString& host);

}  // namespace twpdial::mdlRHSched
