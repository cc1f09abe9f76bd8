// Mail exchanger and address look-ups against dnsmasq on a loopback port: preference order, the
// bound on the list, names that do not exist or have no such records, and servers that do not
// answer. Never the machine's own resolver.
#include "tests/support/lib/dns_peer.h"
#include "tests/support/lib/system_tools.h"
#include "tests/support/lib/gtest_qt_print.h"

#include "twpdial/net/mx_lookup.h"

#include <QUdpSocket>
#include <gtest/gtest.h>

namespace nettest {
namespace {

using twpdial::DnsAnswer;
using twpdial::DnsServer;
using twpdial::MailResolver;

TEST(MxLookupTest, ServerTexts)
{
    // Only a numeric IPv4 address is accepted, with blanks around it trimmed and port 53 when none
    // is given. 70000 has to be refused as a number: cut to 16 bits it would become port 4464.
    const struct {
        const char* text;
        const char* address;
        int port;  // 0: refused
    } cases[] = {
        {"10.0.0.1", "10.0.0.1", 53}, {" 127.0.0.1:5353 ", "127.0.0.1", 5353},
        {"0.0.0.0", "", 0},           {"", "", 0},
        {"127.0.0.1:0", "", 0},       {"127.0.0.1:70000", "", 0},
        {"ns.example.net", "", 0},    {"::1", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<DnsServer> s = twpdial::dns_server(QString::fromLatin1(c.text));
        // An assertion, so that a wrong outcome stops the test before the address and port are
        // compared.
        ASSERT_EQ(s.has_value(), c.port != 0);
        if (s) {
            EXPECT_EQ(s->address, QString::fromLatin1(c.address));
            EXPECT_EQ(s->port, c.port);
        }
    }
}

class MxLookupPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TWTEST_NEED_TOOLS("dnsmasq");
        dns.domain(QStringLiteral("example.net"));
        dns.domain(QStringLiteral("test"));
        // Entered as 20, 10, 30, so that the order expected later can come neither from the order
        // of entry nor from its reverse.
        dns.exchanger(QStringLiteral("example.net"), QStringLiteral("mx-b.example.net"), 20);
        dns.exchanger(QStringLiteral("example.net"), QStringLiteral("mx-a.example.net"), 10);
        dns.exchanger(QStringLiteral("example.net"), QStringLiteral("mx-c.example.net"), 30);
        // Preferences run from 100 for mx00 down to 81 for mx19, so the last name entered is the
        // most preferred. Cut to sixteen, the list goes from mx19 to mx04, whose preference is 96,
        // and mx03 to mx00 drop out.
        for (int i = 0; i < 20; ++i)
            dns.exchanger(QStringLiteral("many.test"), QStringLiteral("mx%1.many.test").arg(i, 2, 10, QLatin1Char('0')),
                          100 - i);
        dns.address(QStringLiteral("mx-a.example.net"), QStringLiteral("127.0.0.5"));
        dns.address(QStringLiteral("nomx.test"), QStringLiteral("127.0.0.6"));
        ASSERT_TRUE(dns.start()) << dns.problem().toStdString();
    }
    // The optional is dereferenced without a test, so the peer's address has to be one that
    // dns_server accepts.
    MailResolver resolver() const { return MailResolver({*twpdial::dns_server(dns.server())}); }

    twtest::DnsPeer dns;
};

TEST_F(MxLookupPeerTest, ExchangersInPreferenceOrderAtMostSixteen)
{
    const DnsAnswer mx = resolver().exchangers(QStringLiteral("example.net"));
    EXPECT_FALSE(mx.failed);
    EXPECT_EQ(mx.names,
              (QStringList{QStringLiteral("mx-a.example.net"), QStringLiteral("mx-b.example.net"),
                           QStringLiteral("mx-c.example.net")}));
    const DnsAnswer many = resolver().exchangers(QStringLiteral("many.test"));
    ASSERT_EQ(many.names.size(), 16);
    EXPECT_EQ(many.names.first(), QStringLiteral("mx19.many.test"));
    EXPECT_EQ(many.names.last(), QStringLiteral("mx04.many.test"));
}

TEST_F(MxLookupPeerTest, NamesWithoutRecordsAndNamesThatDoNotExist)
{
    // The name has an address but no exchanger. That is an answer, so failed stays false, and the
    // name itself is not put in the list: a caller that wants to fall back on the address has to
    // ask for it.
    const DnsAnswer noMx = resolver().exchangers(QStringLiteral("nomx.test"));
    EXPECT_FALSE(noMx.failed);
    EXPECT_TRUE(noMx.names.isEmpty());
    EXPECT_EQ(resolver().addresses(QStringLiteral("nomx.test")).names, QStringList{QStringLiteral("127.0.0.6")});
    EXPECT_EQ(resolver().addresses(QStringLiteral("mx-a.example.net")).names, QStringList{QStringLiteral("127.0.0.5")});
    // A name that does not exist gives the same result as one without records: not failed, and
    // empty.
    const DnsAnswer ghost = resolver().addresses(QStringLiteral("ghost.example.net"));
    EXPECT_FALSE(ghost.failed);
    EXPECT_TRUE(ghost.names.isEmpty());
    // An address is its own answer, without asking.
    EXPECT_EQ(MailResolver({}).addresses(QStringLiteral("10.1.2.3")).names, QStringList{QStringLiteral("10.1.2.3")});
}

TEST_F(MxLookupPeerTest, AServerThatDoesNotAnswerIsAFailureNotAnEmptyAnswer)
{
    // A port nobody listens on, then the live server: the second one answers.
    QUdpSocket probe;
    // Port 0 lets the system choose a free port. The socket is closed before the query, so that
    // the number remains but nobody listens there.
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    const quint16 dead = probe.localPort();
    probe.close();
    const DnsServer deadServer{QStringLiteral("127.0.0.1"), dead};
    EXPECT_TRUE(MailResolver({deadServer}).exchangers(QStringLiteral("example.net")).failed);
    // The dead server stands first, so the three names can only come from moving on to the next
    // one after a failure.
    EXPECT_EQ(MailResolver({deadServer, *twpdial::dns_server(dns.server())})
                  .exchangers(QStringLiteral("example.net"))
                  .names.size(),
              3);
    // A name outside the server's domains is refused by it.
    EXPECT_TRUE(resolver().exchangers(QStringLiteral("example.com")).failed);
}

}  // namespace
}  // namespace nettest
