// How a message is prepared for mail: port texts, the subject cut, addresses and packets.
#include "tests/support/lib/gtest_qt_print.h"
#include "twpdial/net/smtp_mail.h"

#include <gtest/gtest.h>

namespace nettest {
namespace {

using twpdial::SmtpMode;

// The text of a port setting yields mode, port and log line together. An empty text means plain
// SMTP on port 25, and a bare "587" means STARTTLS although no mode is written, while a bare
// "2525" stays plain.
TEST(SmtpMail, PortTexts)
{
    struct Case {
        const char* text;
        SmtpMode mode;
        int port;
        const char* line;
    };
    const std::vector<Case> cases{
        {"", SmtpMode::Plain, 25, "Sending via SMTP on port 25"},
        {"25", SmtpMode::Plain, 25, "Sending via SMTP on port 25"},
        {"2525", SmtpMode::Plain, 2525, "Sending via SMTP on port 2525"},
        {"25 STARTTLS", SmtpMode::StartTls, 25, "Sending via SMTP use STARTTLS on port 25"},
        {"2525 STARTTLS", SmtpMode::StartTls, 2525, "Sending via SMTP use STARTTLS on port 2525"},
        {"587 STARTTLS", SmtpMode::StartTls, 587, "Sending via SMTP using STARTTLS on port 587"},
        {"587", SmtpMode::StartTls, 587, "Sending via SMTP using STARTTLS on port 587"},
        {"465 SSL/TLS", SmtpMode::Tls, 465, "Sending via SMTP using SSL/TLS on port 465"},
        {"2465 SSL/TLS", SmtpMode::Tls, 2465, "Sending via SMTP using SSL/TLS on port 2465"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const twpdial::SmtpPort p = twpdial::smtp_port(QString::fromLatin1(c.text));
        EXPECT_TRUE(p.problem.isEmpty());
        EXPECT_EQ(p.mode, c.mode);
        EXPECT_EQ(p.port, c.port);
        EXPECT_EQ(p.line, QString::fromLatin1(c.line));
    }
    // 65536 is one above the highest port, the next number no longer fits 32 bits, and the last
    // shows that a mode after the number does not spare it the range check.
    for (const char* bad : {"65536", "99999999999", "70000 STARTTLS"})
        EXPECT_FALSE(twpdial::smtp_port(QString::fromLatin1(bad)).problem.isEmpty()) << bad;
}

TEST(SmtpMail, SubjectCut)
{
    struct Case {
        QString text, delimiter;
        qint64 search, carrierMax, recipientMax;
        QString subject;
    };
    // The cut has to come within the first 40 characters: with 39 in front of it they become the
    // subject, with 40 there is none. An empty delimiter stands for the carriage return, and a
    // two-character one cuts nothing. The length limits are exclusive: 9 characters pass a limit
    // of 10, 10 do not.
    const QString first39 = QString(39, u'a');
    const std::vector<Case> cases{
        {QStringLiteral("Disk full\rOn db1"), QString(), 0, 500, 500, QStringLiteral("Disk full")},
        {first39 + QStringLiteral("\rrest"), QString(), 0, 500, 500, first39},
        {QString(40, u'a') + QStringLiteral("\rrest"), QString(), 0, 500, 500, QString()},
        {QStringLiteral("\rDisk"), QString(), 0, 500, 500, QString()},
        {QStringLiteral("A|B"), QStringLiteral("|"), 0, 500, 500, QStringLiteral("A")},
        {QStringLiteral("A||B"), QStringLiteral("||"), 0, 500, 500, QString()},
        {QStringLiteral("Disk full\rx"), QString(), 0, 10, 500, QStringLiteral("Disk full")},
        {QStringLiteral("Disk fulls\rx"), QString(), 0, 500, 10, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(twpdial::cut_subject(c.text, c.delimiter, c.search, c.carrierMax, c.recipientMax), c.subject)
            << c.text.toStdString();
}

TEST(SmtpMail, RecipientAddresses)
{
    using twpdial::mail_recipient_address;
    EXPECT_EQ(mail_recipient_address(true, "a@x.y", "id", "d.com"), QStringLiteral("a@x.y"));
    // An address without "@" is completed from the third argument, and from the default domain
    // when that is empty.
    EXPECT_EQ(mail_recipient_address(true, "555", "pager.net", "d.com"), QStringLiteral("555@pager.net"));
    EXPECT_EQ(mail_recipient_address(true, "555", "", "d.com"), QStringLiteral("555@d.com"));
    EXPECT_EQ(mail_recipient_address(false, "", "bob", "d.com"), QStringLiteral("bob@d.com"));
    // With no domain to add, the name goes out bare rather than with a trailing "@".
    EXPECT_EQ(mail_recipient_address(false, "", "bob", ""), QStringLiteral("bob"));
}

TEST(SmtpMail, PacketsCountTheSubjectTowardsTheFirst)
{
    QString problem;
    const auto packets = twpdial::mail_packets(QString(250, u'x'), QStringLiteral("Text Message"), 100, &problem);
    ASSERT_TRUE(packets);
    // The first packet holds 100 - 12 - 7 = 81 characters, 12 being the length of the subject; the
    // second holds 100 - 7 = 93, and the last takes the remaining 76.
    EXPECT_EQ(packets->size(), 3);
    EXPECT_EQ(packets->at(0).size(), 81);
    EXPECT_EQ(packets->at(1).size(), 93);
    EXPECT_EQ(packets->at(2).size(), 76);

    // 20 - 7 leaves 13 characters, so the cut goes back to the last space, which stays with the
    // packet before it; joined together, the packets give the text unchanged.
    const auto words = twpdial::mail_packets(QStringLiteral("aaaa bbbb cccc dddd eeee ffff"), QString(), 20, &problem);
    ASSERT_TRUE(words);
    EXPECT_EQ(*words,
              (QStringList{QStringLiteral("aaaa bbbb "), QStringLiteral("cccc dddd "), QStringLiteral("eeee ffff")}));
    EXPECT_FALSE(twpdial::mail_packets(QString(50, u'x'), QString(), 12, &problem));
    EXPECT_FALSE(problem.isEmpty());
}

}  // namespace
}  // namespace nettest
