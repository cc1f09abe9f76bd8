// Mail domains, counted strings, the DNS servers of the resolver configuration and host names.
#include "platform/seams/tw_error.h"
#include "twpdial/engine/mail_lookup.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace twpdial::mdlRHSched;

// Checks the helpers around mail delivery: cutting a domain out of an address, packing text behind
// a length character, listing name servers and turning a host into an address. The name server
// tests steer the code through the TWP_RESOLV_CONF environment variable, which points at a file
// each test writes before it calls the lookup.
TEST(EmailDomain, OneBeforeAndThreeAfterTheAt)
{
    // The cut is at the first at sign, so "a@b@cd" gives "b@cd". Two characters after it are too
    // few, and so is nothing before it.
    const struct {
        QString in, out;
    } rows[] = {
        {"a@bcd", "bcd"}, {"a@bc", ""},       {"@bcd.com", ""},
        {"nobody", ""},   {"a@b@cd", "b@cd"}, {"ann@example.org", "example.org"},
        {"", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(email_domain(r.in), r.out) << r.in.toStdString();
}

TEST(CountedStrings, LengthCharacterThenText)
{
    const QString abc = counted_string("abc");
    EXPECT_EQ(abc.size(), 4);
    EXPECT_EQ(abc[0].unicode(), 3);
    EXPECT_EQ(read_counted_string(abc), "abc");
    EXPECT_EQ(counted_string(""), QString(QChar(u'\0')));
    // The length character claims five but only two characters follow; the reader returns what is
    // there.
    EXPECT_EQ(read_counted_string(QString(QChar(u'\x05')) + "ab"), "ab");
    EXPECT_EQ(read_counted_string(counted_string(QString(255, 'x'))), QString(255, 'x'));
    // 255 is the longest text that can be packed. An empty text still packs to one character, so
    // reading a string without even that throws.
    EXPECT_THROW(counted_string(QString(256, 'x')), platform::TwError);
    EXPECT_THROW(read_counted_string(""), platform::TwError);
    EXPECT_EQ(trim_at_nul(QString("1.2.3.4") + QChar(u'\0') + "junk"), "1.2.3.4");
    EXPECT_EQ(trim_at_nul("plain"), "plain");
}

// Points the lookup at a file in a temporary directory that is fresh for each test. The file does
// not exist until config() writes it, and each further config() replaces its content. TearDown
// removes the variable so that later tests do not inherit a path to a deleted directory.
class DnsServers : public ::testing::Test {
protected:
    void SetUp() override { qputenv("TWP_RESOLV_CONF", dir.filePath("resolv.conf").toLocal8Bit()); }
    void TearDown() override { qunsetenv("TWP_RESOLV_CONF"); }
    void config(const QByteArray& text)
    {
        QFile f(dir.filePath("resolv.conf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir dir;
};

TEST_F(DnsServers, FirstTwoDistinctWhereTheyRepeat)
{
    // The second server is the first entry that differs from the first one. If the entries only
    // repeat, it repeats too, and a single entry leaves 0.0.0.0. Commented lines and the entry
    // that is no address are passed over, while tabs, indentation and a trailing comment are
    // accepted.
    const struct {
        QByteArray conf;
        QString dns1, dns2;
    } rows[] = {
        {"nameserver 10.0.0.1\nnameserver 10.0.0.1\nnameserver 10.0.0.2\n", "10.0.0.1", "10.0.0.2"},
        {"nameserver 10.0.0.1\nnameserver 10.0.0.1\n", "10.0.0.1", "10.0.0.1"},
        {"nameserver 10.0.0.1\n", "10.0.0.1", "0.0.0.0"},
        {"search example.org\noptions ndots:2\n", "0.0.0.0", "0.0.0.0"},
        {"", "0.0.0.0", "0.0.0.0"},
        {"# nameserver 9.9.9.9\n; nameserver 8.8.8.8\nnameserver\tbogus\n  nameserver  10.0.0.7  # lab\n"
         "nameserver ::1\n",
         "10.0.0.7", "::1"},
    };
    for (const auto& r : rows) {
        config(r.conf);
        QString dns1, dns2;
        get_dns_servers(dns1, dns2);
        EXPECT_EQ(dns1, r.dns1) << r.conf.toStdString();
        EXPECT_EQ(dns2, r.dns2) << r.conf.toStdString();
    }
}

TEST_F(DnsServers, ListKeepsTheConfiguredOrder)
{
    config("nameserver 10.0.0.3\nnameserver 10.0.0.1\nnameserver 10.0.0.2\n");
    QString first;
    QStringList servers;
    EXPECT_EQ(get_dns_list(first, servers), 3);
    EXPECT_EQ(first, "10.0.0.3");
    EXPECT_EQ(servers, QStringList({"10.0.0.3", "10.0.0.1", "10.0.0.2"}));

    QFile::remove(dir.filePath("resolv.conf"));
    EXPECT_EQ(get_dns_list(first, servers), 0);
    // The count is 0 but the list still holds one empty entry, so go by the returned count, not by
    // the list size. The three servers of the earlier call are gone.
    EXPECT_EQ(servers, QStringList{QString()});
    QString dns1, dns2;
    get_dns_servers(dns1, dns2);
    EXPECT_EQ(dns1, "0.0.0.0");
    EXPECT_EQ(dns2, "0.0.0.0");
}

TEST(ResolveHost, AddressesNamesAndFailures)
{
    EXPECT_EQ(resolve_host("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(resolve_host("10.20.30.40"), "10.20.30.40");
    EXPECT_EQ(resolve_host("localhost"), "127.0.0.1");
    EXPECT_EQ(resolve_host(""), "0.0.0.0");
}

}  // namespace
