// The plain SMTP conversation against a scripted peer: the exact bytes on the wire, the log-on
// mechanisms in their order, and what each refusal does to the message.
#include "scripted_tcp.h"
#include "tests/engine/engine_db_fixture.h"

#include "twpdial/engine/tcp_lines.h"
#include "twpdial/net/smtp_dialogue.h"
#include "twpdial/net/smtp_text.h"

#include <QHostInfo>
#include <QMessageAuthenticationCode>
#include <QStringDecoder>
#include <QTimeZone>
#include <limits>

namespace nettest {
namespace {

using twpdial::SmtpDialogue;
using twpdial::SmtpMessage;
using twpdial::SmtpOutcome;

// A test scripts the peer in tcp, fills in msg, calls run() and compares the bytes written and the
// outcome. The script has to be complete before run(), since ScriptedTcp takes an answer from it
// at the moment of a write. Tests that loop over cases replace tcp but keep msg, so what one case
// sets there stays for the next.
class SmtpDialogueTest : public enginetest::EngineDbFixture {
protected:
    void SetUp() override
    {
        EngineDbFixture::SetUp();
        // Zone and instant are fixed because the expected headers hold both: 14:07:09 UTC is
        // 09:07:09 in New York, five hours behind in December.
        clock.setZone(QTimeZone("America/New_York"));
        clock.set(QDateTime(QDate(2024, 12, 5), QTime(14, 7, 9), Qt::UTC));
        msg.from_domain = QStringLiteral("example.org");
        msg.from_address = QStringLiteral("pager@example.org");
        msg.recipient_address = QStringLiteral("bob@example.net");
        msg.sender_address = QStringLiteral("pager@example.org");
        msg.full_name = QStringLiteral("Bob");
        msg.subject_text = QStringLiteral("Alarm");
        msg.packets = {QStringLiteral("Disk full")};
        // Counts up before returning, so the first mail gets 41 and the second 42. The lambda
        // refers to this fixture and must not be called after it is gone.
        msg.unique_number = [this] { return ++unique; };
    }

    SmtpOutcome run()
    {
        twpdial::TcpLines lines(tcp);
        return SmtpDialogue(lines, msg).run();
    }
    // What the engine wrote, cut into its lines.
    QStringList sentLines() const
    {
        // Text that ends in CRLF leaves an empty last piece, which is dropped; an empty wire gives
        // an empty list in the same way. Empty lines in between, such as the one after the mail
        // headers, are kept.
        QStringList out = QString::fromUtf8(tcp.wire).split(QStringLiteral("\r\n"));
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
    // The commands before the first mail transaction.
    QStringList beforeMail() const
    {
        // Without a "Mail From:" line this returns all that was sent, Quit included, so a
        // conversation that broke off early shows up in the comparison.
        QStringList out;
        for (const QString& l : sentLines()) {
            if (l.startsWith(QStringLiteral("Mail From:")))
                break;
            out << l;
        }
        return out;
    }
    // A server that takes every packet after the given Ehlo reply.
    void acceptingServer(const QByteArray& ehlo, int packets)
    {
        // One answer is used up per write: one for Ehlo, four for each packet (Mail From, Rcpt To,
        // Data, the whole mail text) and one for Quit. The packet count must match msg.packets, or
        // the answers shift onto the wrong commands.
        tcp.greet("220 mx ESMTP\r\n");
        tcp.then(ehlo);
        for (int i = 0; i < packets; ++i) {
            tcp.then("250 ok\r\n");
            tcp.then("250 ok\r\n");
            tcp.then("354 go\r\n");
            tcp.then("250 queued\r\n");
        }
        tcp.then("221 bye\r\n");
    }

    // Starts in the connected state, so no test here calls Connect. Assigning a new ScriptedTcp
    // clears the wire, the script and the onSend and quiet hooks together.
    ScriptedTcp tcp;
    SmtpMessage msg;
    // Not reset between the cases of a loop; the numbers go on growing within one test.
    qint32 unique = 40;
};

TEST_F(SmtpDialogueTest, TwoPacketsGoOutExactlyAsMailText)
{
    // The first packet brings together what mail text must have changed: lines that start with a
    // dot get a second one, since a lone dot would end the mail, and "=", the accented letter and
    // the blank at the line's end become escapes.
    msg.packets = {QStringLiteral(".hidden\n.\nfee=5 caf\u00e9 "), QStringLiteral("part two")};
    acceptingServer("250-mx\r\n250 SIZE 1000\r\n", 2);
    // The clock is read for each packet: a second passes while the server takes a mail.
    tcp.onSend = [this](const QByteArray& bytes) {
        // The end of the text is the one write that closes with a lone dot. Moving the clock here
        // puts the second packet at second 10, so its headers must differ from the first one's.
        if (bytes.endsWith("\r\n.\r\n"))
            clock.advanceMs(1000);
    };
    const SmtpOutcome out = run();

    // The placeholders are %1 the unique number, %2 the packet's place, %3 the seconds with the
    // zero that ends a mail id, %4 the seconds. The id and the Date line use local time (09:07),
    // the Received line UTC (14:07).
    const QString header = QStringLiteral("Received: from localhost (localhost[127.0.0.1])\r\n"
                                          "    by example.org (TidewellPro) with SMTP id 0512240907%3\r\n"
                                          "    for <bob@example.net>; 05 Dec 2024 14:07:%4 +0000\r\n"
                                          "Message-ID: <0512240907%3.%1@example.org>\r\n"
                                          "MIME-Version: 1.0\r\n"
                                          "Content-Type: text/plain; charset=utf-8\r\n"
                                          "Content-Transfer-Encoding: quoted-printable\r\n"
                                          "X-Mailer: Tidewell Pro 5.0\r\n"
                                          "Date: Thu, 05 Dec 2024 09:07:%4 -0500 (EST)\r\n"
                                          "To: <bob@example.net>\r\n"
                                          "From: <pager@example.org>\r\n"
                                          "Subject: Alarm %2\r\n"
                                          "\r\n");
    // The four-argument arg() fills all the placeholders in one pass, so a digit or sign in an
    // inserted value can't be taken for another placeholder.
    const QString expected =
        QStringLiteral("Ehlo example.org\r\nMail From:<pager@example.org>\r\nRcpt To:<bob@example.net>\r\nData\r\n")
        + header.arg(QStringLiteral("41"), QStringLiteral("1of2"), QStringLiteral("090"), QStringLiteral("09"))
        + QStringLiteral("..hidden\r\n..\r\nfee=3D5 caf=C3=A9=20\r\n.\r\n")
        + QStringLiteral("Mail From:<pager@example.org>\r\nRcpt To:<bob@example.net>\r\nData\r\n")
        + header.arg(QStringLiteral("42"), QStringLiteral("2of2"), QStringLiteral("100"), QStringLiteral("10"))
        + QStringLiteral("part two\r\n.\r\nQuit\r\n");
    EXPECT_EQ(QString::fromUtf8(tcp.wire), expected);
    EXPECT_TRUE(out.connected);
    EXPECT_TRUE(out.message_sent);
    EXPECT_FALSE(out.permanent_failure);
}

TEST_F(SmtpDialogueTest, LogOnMechanismsInTheirOrder)
{
    struct Case {
        const char* name;
        // Goes into msg.auth_type. As the tests use it: 0 is no log-on, 1 the best mechanism
        // offered, 2 a sender override without log-on, 3 CRAM-MD5, 4 PLAIN, 5 LOGIN and 6 NTLM.
        qint64 type;
        QByteArray ehlo;
        std::vector<QByteArray> answers;  // to the AUTH lines, in order
        QStringList sent;  // what precedes "Mail From:"
        bool notAvailableLine;
    };
    // PLAIN sends user and password in one line and so uses up one answer; LOGIN needs three, for
    // the command, the user and the password.
    const QString plain = QStringLiteral("AUTH PLAIN AHRpbQBzZWNyZXQ=");
    // With type 1 the order tried is the engine's, not the server's: "LOGIN PLAIN CRAM-MD5" is
    // offered, yet CRAM-MD5 goes first, then PLAIN, then LOGIN. A forced PLAIN is sent although
    // the Ehlo reply lacks it. When no log-on succeeds, the mail still goes out without one and
    // the log says so.
    const std::vector<Case> cases{
        {"none", 0, "250 AUTH PLAIN\r\n", {}, {"Ehlo example.org"}, false},
        {"sender override", 2, "250 AUTH PLAIN\r\n", {}, {"Ehlo example.org"}, false},
        {"best offered takes PLAIN",
         1,
         "250-mx\r\n250 AUTH LOGIN PLAIN\r\n",
         {"235 ok\r\n"},
         {"Ehlo example.org", plain},
         false},
        {"CRAM-MD5 refused, PLAIN refused, LOGIN taken",
         1,
         "250 AUTH LOGIN PLAIN CRAM-MD5\r\n",
         {"535 no\r\n", "535 no\r\n", "334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n", "235 ok\r\n"},
         {"Ehlo example.org", "AUTH CRAM-MD5", plain, "AUTH LOGIN", "dGlt", "c2VjcmV0"},
         false},
        {"nothing offered", 1, "250 SIZE 10\r\n", {}, {"Ehlo example.org"}, true},
        {"forced PLAIN refused", 4, "250 SIZE 10\r\n", {"535 no\r\n"}, {"Ehlo example.org", plain}, true},
        {"NTLM never on this path", 6, "250 AUTH NTLM PLAIN\r\n", {}, {"Ehlo example.org"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tcp = ScriptedTcp();
        twpdial::engineLog().setLevel(1);
        // Removes what the case before logged; otherwise its "not available" line could answer for
        // this case.
        QFile::remove(globalFolder + QStringLiteral("TWP.log"));
        msg.auth_type = c.type;
        msg.auth_user = QStringLiteral("tim");
        msg.auth_pass = QStringLiteral("secret");
        // The override changes the envelope sender but not the From header, which comes from
        // sender_address. It stays set for the later cases, which is harmless to their comparison:
        // beforeMail() stops at the "Mail From:" line whatever address follows.
        if (c.type == 2)
            msg.from_address = QStringLiteral("override@example.org");
        tcp.greet("220 mx\r\n");
        tcp.then(c.ehlo);
        for (const QByteArray& a : c.answers)
            tcp.then(a);
        // The rest of the conversation: SetUp leaves one packet in the message, so four answers
        // for it and one for Quit.
        for (const char* a : {"250 ok\r\n", "250 ok\r\n", "354 go\r\n", "250 ok\r\n", "221 bye\r\n"})
            tcp.then(QByteArray(a));
        const SmtpOutcome out = run();
        EXPECT_EQ(beforeMail(), c.sent);
        EXPECT_TRUE(out.message_sent);
        // contains() on the list compares whole entries. The result is checked in both directions,
        // so the line must also be absent where a log-on succeeded or none was asked for.
        EXPECT_EQ(logMessages().contains(
                      QStringLiteral("Authentication not available on server - trying without authentication")),
                  c.notAvailableLine);
        if (c.type == 2) {
            EXPECT_TRUE(sentLines().contains(QStringLiteral("Mail From:<override@example.org>")));
            EXPECT_TRUE(sentLines().contains(QStringLiteral("From: <pager@example.org>")));
        }
    }
}

TEST_F(SmtpDialogueTest, CramMd5AnswersTheChallengeAfterRfc2195)
{
    // The helper is checked alone against the RFC's example before the dialogue uses the same
    // values. If the second half fails by itself, the fault lies in the exchange and not in the
    // digest.
    EXPECT_EQ(twpdial::cram_md5_answer(QStringLiteral("tim"), QStringLiteral("tanstaaftanstaaf"),
                                       QStringLiteral("<1896.697170952@postoffice.reston.mci.net>")),
              QStringLiteral("tim b913a602c7eda7a495b4e6e7334d3890"));
    msg.auth_type = 3;
    msg.auth_user = QStringLiteral("tim");
    msg.auth_pass = QStringLiteral("tanstaaftanstaaf");
    tcp.greet("220 mx\r\n");
    tcp.then("250 mx\r\n");
    // The mechanism carries the challenge and the reply to it in Base64, while the helper above
    // works on the plain text of both.
    tcp.then("334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n");
    tcp.then("235 ok\r\n");
    // The script holds no answers for the mail itself, so the outcome is not looked at; the check
    // covers what comes before "Mail From:".
    run();
    EXPECT_EQ(beforeMail(),
              (QStringList{QStringLiteral("Ehlo example.org"), QStringLiteral("AUTH CRAM-MD5"),
                           QStringLiteral("dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw")}));
}

TEST_F(SmtpDialogueTest, LogOnDataNeverReachesTheLog)
{
    twpdial::engineLog().setLevel(2);
    msg.auth_type = 5;
    msg.auth_user = QStringLiteral("tim");
    msg.auth_pass = QStringLiteral("secret");
    tcp.greet("220 mx\r\n");
    tcp.then("250 mx\r\n");
    tcp.then("334 VXNlcm5hbWU6\r\n");
    tcp.then("334 UGFzc3dvcmQ6\r\n");
    tcp.then("235 ok\r\n");
    run();
    const QString log = logMessages().join(QLatin1Char('\n'));
    // These two lines show that the conversation was logged at all and that the secret lines
    // appear masked. Without them the absence checks below would also pass on an empty log. Those
    // look for the encoded forms, as that is how user and password travel.
    EXPECT_TRUE(log.contains(QStringLiteral("Sent:AUTH LOGIN")));
    EXPECT_TRUE(log.contains(QStringLiteral("Sent:****")));
    EXPECT_FALSE(log.contains(QStringLiteral("dGlt")));
    EXPECT_FALSE(log.contains(QStringLiteral("c2VjcmV0")));
}

TEST_F(SmtpDialogueTest, RefusalsAndSilences)
{
    struct Case {
        const char* name;
        QByteArray greeting;
        std::vector<std::optional<QByteArray>> answers;
        QStringList sent;  // every line the engine wrote, mail texts left out
        // The underscore sets the flag apart from the list of sent lines above.
        bool connected, sent_, permanent;
    };
    // The command lines of one packet. It stands twice where both packets are taken and once where
    // the first one fails at Data or later, since the second packet is then not tried.
    const QStringList txn{"Mail From:<pager@example.org>", "Rcpt To:<bob@example.net>", "Data"};
    // What a refusal means depends on the step and the code. 550 to Rcpt and 552 to the mail text
    // are permanent, while 554 to Data, 451 to Rcpt and a hang-up are not. Quit follows a refusal
    // once the greeting was good, but not a hang-up. A 421 greeting or a silent one counts as not
    // connected, and nothing is written at all.
    const std::vector<Case> cases{
        {"421 greeting: nothing sent, no Quit", "421 busy\r\n", {}, {}, false, false, false},
        {"silent greeting", "", {}, {}, false, false, false},
        {"Ehlo refused, Helo taken",
         "220 mx\r\n",
         {"500 what\r\n", "250 hi\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n", "250 ok\r\n", "250 ok\r\n",
          "250 ok\r\n", "354 go\r\n", "250 ok\r\n", "221 bye\r\n"},
         QStringList{"Ehlo example.org", "Helo example.org"} + txn + txn + QStringList{"Quit"},
         true,
         true,
         false},
        {"Ehlo and Helo refused",
         "220 mx\r\n",
         {"500 what\r\n", "502 no\r\n", "221 bye\r\n"},
         {"Ehlo example.org", "Helo example.org", "Quit"},
         true,
         false,
         false},
        {"550 to Rcpt fails for good",
         "220 mx\r\n",
         {"250 mx\r\n", "250 ok\r\n", "550 unknown\r\n", "221 bye\r\n"},
         {"Ehlo example.org", "Mail From:<pager@example.org>", "Rcpt To:<bob@example.net>", "Quit"},
         true,
         false,
         true},
        {"251 to Rcpt takes the recipient (forwarded)",
         "220 mx\r\n",
         {"250 mx\r\n", "250 ok\r\n", "251 forwarding\r\n", "354 go\r\n", "250 ok\r\n", "250 ok\r\n",
          "251 forwarding\r\n", "354 go\r\n", "250 ok\r\n", "221 bye\r\n"},
         QStringList{"Ehlo example.org"} + txn + txn + QStringList{"Quit"},
         true,
         true,
         false},
        {"451 to Rcpt ends the message on this host",
         "220 mx\r\n",
         {"250 mx\r\n", "250 ok\r\n", "451 later\r\n", "221 bye\r\n"},
         {"Ehlo example.org", "Mail From:<pager@example.org>", "Rcpt To:<bob@example.net>", "Quit"},
         true,
         false,
         false},
        {"554 to Data is not final",
         "220 mx\r\n",
         {"250 mx\r\n", "250 ok\r\n", "250 ok\r\n", "554 no\r\n", "221 bye\r\n"},
         QStringList{"Ehlo example.org"} + txn + QStringList{"Quit"},
         true,
         false,
         false},
        {"552 to the mail text fails for good",
         "220 mx\r\n",
         {"250 mx\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n", "552 too big\r\n", "221 bye\r\n"},
         QStringList{"Ehlo example.org"} + txn + QStringList{"Quit"},
         true,
         false,
         true},
        {"hang-up after the mail text",
         "220 mx\r\n",
         {"250 mx\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n", std::nullopt},
         QStringList{"Ehlo example.org"} + txn,
         true,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tcp = ScriptedTcp();
        msg.packets = {QStringLiteral("one"), QStringLiteral("two")};
        // With no greeting the input stays empty and the peer stays connected, so the engine has
        // to end the wait by itself.
        if (!c.greeting.isEmpty())
            tcp.greet(c.greeting);
        for (const auto& a : c.answers)
            tcp.then(a);
        const SmtpOutcome out = run();
        QStringList commands;
        bool inText = false;
        for (const QString& l : sentLines()) {
            // A mail text runs from its "Received:" line to the lone dot. This check comes before
            // the state changes: the "Received:" line is left out by its own test, and the closing
            // dot because inText is still true. After the dot, the next "Mail From:" counts as a
            // command again.
            if (!inText && !l.startsWith(QStringLiteral("Received:")))
                commands << l;
            if (l.startsWith(QStringLiteral("Received:")))
                inText = true;
            else if (l == QStringLiteral("."))
                inText = false;
        }
        EXPECT_EQ(commands, c.sent);
        EXPECT_EQ(out.connected, c.connected);
        EXPECT_EQ(out.message_sent, c.sent_);
        EXPECT_EQ(out.permanent_failure, c.permanent);
    }
}

TEST_F(SmtpDialogueTest, AnAddressThatWouldEndTheCommandIsNeverSent)
{
    // Put into the command unchanged, the first address would end the line and add a second
    // recipient. The others hold a blank, nothing at all, or characters beyond ASCII.
    for (const QString& bad :
         {QStringLiteral("bob@example.net>\r\nRcpt To:<eve@evil"), QStringLiteral("bob smith@x.y"), QStringLiteral(""),
          QStringLiteral("\u0434\u043c\u0438\u0442\u0440\u0438\u0439@example.com"),
          QStringLiteral("m\u00fcller@example.com")}) {
        SCOPED_TRACE(bad.toStdString());
        tcp = ScriptedTcp();
        msg.recipient_address = bad;
        tcp.greet("220 mx\r\n");
        tcp.then("221 bye\r\n");
        const SmtpOutcome out = run();
        // Quit is the single line written, without even an Ehlo, so the address is judged before
        // the conversation starts. The failure is permanent because another try would meet the
        // same address.
        EXPECT_EQ(sentLines(), QStringList{QStringLiteral("Quit")});
        EXPECT_FALSE(out.message_sent);
        EXPECT_TRUE(out.permanent_failure);
    }
}

// User names and passwords beyond ASCII, inside and outside the Western code page, go as their
// UTF-8 in every mechanism: what the wire carries is decoded here and checked against what each
// mechanism's definition asks for.
TEST_F(SmtpDialogueTest, CredentialsBeyondAsciiGoAsUtf8)
{
    const QByteArray challenge = "<1896.697170952@postoffice.reston.mci.net>";
    // Strict decoding: a stray character is an error instead of being skipped. ASSERT can't be
    // used in a lambda that returns a value, so a failure is noted and an empty array returned,
    // which then fails the comparison as well.
    const auto decoded = [](const QString& line) {
        const auto bytes = QByteArray::fromBase64Encoding(line.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        EXPECT_TRUE(bytes) << line.toStdString();
        return bytes ? *bytes : QByteArray();
    };
    struct Credentials {
        QString user;
        QString pass;
    };
    // The passwords cover Cyrillic, Western letters with the euro sign, and a character beyond 16
    // bits, which is two units in a QString but four bytes in UTF-8. The last row has a user name
    // beyond ASCII too.
    const std::vector<Credentials> credentials{
        {QStringLiteral("tim"), QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c")},
        {QStringLiteral("tim"), QStringLiteral("Gr\u00fc\u00dfe\u20ac")},
        {QStringLiteral("\u0434\u043c\u0438\u0442\u0440\u0438\u0439"), QStringLiteral("p\U0001F600w")},
    };
    for (const Credentials& c : credentials) {
        for (const qint64 type : {3, 4, 5}) {
            SCOPED_TRACE(c.pass.toStdString() + " type " + std::to_string(type));
            tcp = ScriptedTcp();
            msg.auth_type = type;
            msg.auth_user = c.user;
            msg.auth_pass = c.pass;
            tcp.greet("220 mx\r\n");
            // The server offers all three mechanisms, so the line counts checked below also show
            // that the chosen one was used alone: two lines for PLAIN, four for LOGIN, three for
            // CRAM-MD5, Ehlo included.
            tcp.then("250 AUTH PLAIN LOGIN CRAM-MD5\r\n");
            if (type == 3)
                tcp.then("334 " + challenge.toBase64() + "\r\n");
            if (type == 5) {
                tcp.then("334 VXNlcm5hbWU6\r\n");
                tcp.then("334 UGFzc3dvcmQ6\r\n");
            }
            tcp.then("235 ok\r\n");
            for (const char* a : {"250 ok\r\n", "250 ok\r\n", "354 go\r\n", "250 ok\r\n", "221 bye\r\n"})
                tcp.then(QByteArray(a));
            const SmtpOutcome out = run();
            EXPECT_TRUE(out.message_sent);
            const QStringList lines = beforeMail();
            const QByteArray user = c.user.toUtf8();
            const QByteArray pass = c.pass.toUtf8();
            if (type == 4) {
                // ASSERT, not EXPECT: the lines are indexed next, and a short list would be read
                // past its end.
                ASSERT_EQ(lines.size(), 2);
                ASSERT_TRUE(lines[1].startsWith(QStringLiteral("AUTH PLAIN ")));
                // 11 is the length of "AUTH PLAIN " with its blank. The zero bytes are built by
                // count because a "\0" literal would turn into an empty array.
                EXPECT_EQ(decoded(lines[1].mid(11)), QByteArray(1, '\0') + user + QByteArray(1, '\0') + pass);
            } else if (type == 5) {
                ASSERT_EQ(lines.size(), 4);
                EXPECT_EQ(decoded(lines[2]), user);
                EXPECT_EQ(decoded(lines[3]), pass);
            } else {
                ASSERT_EQ(lines.size(), 3);
                // The expected digest is worked out here, keyed with the password's UTF-8 and
                // taken over the plain challenge, so it doesn't lean on the engine's own helper.
                const QByteArray digest =
                    QMessageAuthenticationCode::hash(challenge, pass, QCryptographicHash::Md5).toHex();
                EXPECT_EQ(decoded(lines[2]), user + ' ' + digest);
            }
        }
    }
}

// The reply to the end of a mail's text may take minutes (the server may be delivering it): it is
// awaited 10 minutes, so a slow server does not get the mail again. The other replies are
// awaited as long as before.
TEST_F(SmtpDialogueTest, TheEndOfTheMailTextIsAwaitedTenMinutes)
{
    struct Case {
        const char* name;
        QByteArray slowAfter;  // the write whose answer is slow
        qint64 delayMs;  // -1: no answer at all
        bool sent;
    };
    // The first and last cases share the same 40 s: the end of the mail text outlasts it, but an
    // ordinary reply such as the one to Rcpt does not. The 9 minutes lie just within the 10
    // allowed.
    const std::vector<Case> cases{
        {"the mail text answered after 40 s", "\r\n.\r\n", 40'000, true},
        {"the mail text answered after 9 minutes", "\r\n.\r\n", 540'000, true},
        {"the mail text never answered", "\r\n.\r\n", -1, false},
        {"Rcpt answered after 40 s", "Rcpt To:", 40'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tcp = ScriptedTcp();
        acceptingServer("250 mx\r\n", 1);
        qint64 answerAt = -1;
        // Runs before the answer is queued, so the delay is in place by the time the engine reads.
        // The text is recognised by its end and Rcpt by its start; any other write sets answerAt
        // back to -1 and is answered at once.
        tcp.onSend = [&](const QByteArray& bytes) {
            // The largest value stands for an answer that never comes: the clock stays below it,
            // so quiet holds the queued bytes back for good.
            if (bytes.startsWith(c.slowAfter) || bytes.endsWith(c.slowAfter))
                answerAt = c.delayMs < 0 ? std::numeric_limits<qint64>::max() : clock.monotonicMs() + c.delayMs;
            else
                answerAt = -1;
        };
        tcp.quiet = [&] { return answerAt >= 0 && clock.monotonicMs() < answerAt; };
        const qint64 start = clock.monotonicMs();
        const SmtpOutcome out = run();
        EXPECT_EQ(out.message_sent, c.sent);
        if (c.delayMs < 0) {
            // Given up after the 10 minutes, not long after.
            EXPECT_GE(clock.monotonicMs() - start, 600'000);
            // The time runs from before the greeting, so the bound leaves 100 s for whatever else
            // the conversation waits for.
            EXPECT_LT(clock.monotonicMs() - start, 700'000);
        }
    }
}

TEST_F(SmtpDialogueTest, AnEmptySenderDomainGreetsWithTheHostName)
{
    msg.from_domain.clear();
    acceptingServer("250 mx\r\n", 1);
    run();
    // value(0) gives an empty string when nothing was sent, so the test fails instead of crashing.
    // The next check rules out a match on a bare "Ehlo " with no name behind it.
    EXPECT_EQ(sentLines().value(0), QStringLiteral("Ehlo ") + QHostInfo::localHostName());
    EXPECT_FALSE(QHostInfo::localHostName().isEmpty());
}

TEST(SmtpText, HeaderValuesStayOnOneLine)
{
    // CR, LF and tab turn into one blank each, hence the two blanks before "Bcc:". The text stays
    // in the value and can't begin a header of its own.
    EXPECT_EQ(twpdial::header_value(QStringLiteral("Hi\r\nBcc: eve@x\tz")), QStringLiteral("Hi  Bcc: eve@x z"));
}

// A header holds ASCII alone: other text goes as RFC 2047 encoded-words of its UTF-8, each of whole
// characters, on lines of at most 76 characters; what a reader decodes is the text.
TEST(SmtpText, HeaderValuesBeyondAsciiGoAsEncodedWords)
{
    // One character beyond ASCII has the whole value encoded, ASCII words included. "a=?b?=" is
    // plain ASCII but is encoded too, since a reader could take it for an encoded-word. Line
    // breaks become blanks first, so the last case needs no encoding. The 9 passed below is the
    // length of "Subject: ".
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("Disk full 2of3"), QStringLiteral("Disk full 2of3")},
        {QStringLiteral("Zo\u00eb"), QStringLiteral("=?UTF-8?B?Wm/Dqw==?=")},
        {QStringLiteral("Alert for Zo\u00eb M\u00fcller \u65e5\u672c"),
         QStringLiteral("=?UTF-8?B?QWxlcnQgZm9yIFpvw6sgTcO8bGxlciDml6XmnKw=?=")},
        {QStringLiteral("a=?b?="), QStringLiteral("=?UTF-8?B?YT0/Yj89?=")},
        {QStringLiteral("Hi\r\nBcc: x"), QStringLiteral("Hi  Bcc: x")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(twpdial::encoded_header_value(in, 9), out) << in.toStdString();

    // Characters of one, two, three and four UTF-8 bytes are mixed, so a cut made by byte count
    // alone would soon fall inside one of them.
    const QString text = QStringLiteral("\U0001F600 Zo\u00eb \u65e5\u672c").repeated(12);
    const QString value = twpdial::encoded_header_value(text, 9);
    const QStringList lines = (QStringLiteral("Subject: ") + value).split(QStringLiteral("\r\n"));
    ASSERT_GT(lines.size(), 2);
    QByteArray decoded;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        EXPECT_LE(line.size(), 76) << line.toStdString();
        // The first line loses the field name, the others the one blank that marks them as
        // continuations.
        const QString word = i == 0 ? line.mid(9) : line.mid(1);
        EXPECT_TRUE(i == 0 || line.startsWith(u' ')) << line.toStdString();
        ASSERT_TRUE(word.startsWith(QStringLiteral("=?UTF-8?B?")) && word.endsWith(QStringLiteral("?=")))
            << line.toStdString();
        // 10 characters of "=?UTF-8?B?" in front and 2 of "?=" behind leave the Base64 part.
        const auto bytes = QByteArray::fromBase64Encoding(word.mid(10, word.size() - 12).toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        ASSERT_TRUE(bytes) << line.toStdString();
        // Every word is whole characters on its own.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString part = utf8(*bytes);
        EXPECT_FALSE(utf8.hasError()) << line.toStdString();
        // A decoder may hold back a sequence cut off at the end without reporting an error.
        // Turning the text back into bytes reveals that, as the held bytes would be missing.
        EXPECT_EQ(part.toUtf8(), *bytes);
        decoded += *bytes;
    }
    EXPECT_EQ(QString::fromUtf8(decoded), text);
}

// The reason an address cannot go out names it, and the character by its code point, in the
// address too (the log's code page may hold no code for it).
TEST(SmtpText, AnAddressBeyondAsciiIsRefusedWithTheAddressNamed)
{
    struct Case {
        QString address;
        QString problem;  // empty: fine
    };
    // The reason names the first character that doesn't fit, while the quoted address shows all
    // such characters as code points of at least four hex digits. One beyond 16 bits counts as
    // one: U+1F600, not its two halves. Control characters are called that, and a blank is shown
    // as it is, with its code point beside it.
    const std::vector<Case> cases{
        {QStringLiteral("bob@example.net"), QString()},
        {QStringLiteral("o'hara+tag@sub.example.net"), QString()},
        {QStringLiteral("\u0434\u043c\u0438\u0442\u0440\u0438\u0439@example.com"),
         QStringLiteral(
             "The address \"<U+0434><U+043C><U+0438><U+0442><U+0440><U+0438><U+0439>@example.com\" holds the character U+0434, which a mail command cannot carry")},
        {QStringLiteral("bob@\u00e9xample.net"),
         QStringLiteral(
             "The address \"bob@<U+00E9>xample.net\" holds the character U+00E9, which a mail command cannot carry")},
        {QStringLiteral("x\U0001F600@example.net"),
         QStringLiteral("The address \"x<U+1F600>@example.net\" holds the character U+1F600, which a mail command "
                        "cannot carry")},
        {QStringLiteral("bob\x7f@example.net"),
         QStringLiteral("The address \"bob<U+007F>@example.net\" holds the control character U+007F, which a mail "
                        "command cannot carry")},
        {QStringLiteral("bob\t@example.net"),
         QStringLiteral("The address \"bob<U+0009>@example.net\" holds the control character U+0009, which a mail "
                        "command cannot carry")},
        {QStringLiteral("bob smith@example.net"),
         QStringLiteral(
             "The address \"bob smith@example.net\" holds \" \" (U+0020), which a mail command cannot carry")},
        {QString(), QStringLiteral("The address is empty")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(twpdial::mail_address_problem(QStringLiteral("address"), c.address), c.problem)
            << c.address.toStdString();
}

// A long ASCII subject is folded before blanks (RFC 5322: lines of 78 preferred, 998 at most) and
// unfolds to itself; a word too long for any line goes as encoded-words instead.
TEST(SmtpText, ALongAsciiSubjectIsFoldedWithinTheLineLimits)
{
    struct Case {
        const char* name;
        QString subject;
        bool encoded;  // goes as encoded-words
    };
    // The word of 200 characters passes 78 but fits within 998, so it stays plain on a long line.
    // The word of 1,000 would need 1,001 with the blank before it, and the one of 1,100 is over by
    // itself, so those subjects are encoded.
    const std::vector<Case> cases{
        {"short", QStringLiteral("Disk full on db1"), false},
        {"words, 1,128 characters", QStringLiteral("Disk full on host db1 ").repeated(51) + QStringLiteral("now"),
         false},
        {"runs of blanks, blanks at the end",
         QStringLiteral("a   ") + QString(90, u'b') + QStringLiteral("  c ").repeated(30) + QStringLiteral("   "),
         false},
        {"a word longer than 78 stays whole", QStringLiteral("Alarm ") + QString(200, u'x') + QStringLiteral(" end"),
         false},
        {"one word of 1,100 characters", QString(1100, u'x'), true},
        {"a word too long for a line among others",
         QStringLiteral("Alarm: ") + QString(1000, u'y') + QStringLiteral(" end"), true},
    };
    const QString field = QStringLiteral("Subject: ");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString value = twpdial::encoded_header_value(c.subject, field.size());
        const QStringList lines = (field + value).split(QStringLiteral("\r\n"));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& line = lines.at(i);
            EXPECT_LE(line.size(), 998);
            // A continuation line of blanks alone is ruled out; the subject that ends in blanks is
            // there to try this, as its last blanks have to stay with a word.
            EXPECT_FALSE(line.trimmed().isEmpty()) << i;
            if (i > 0) {
                EXPECT_TRUE(line.startsWith(u' ')) << line.toStdString();
            }
            // A line past 78 holds one word alone.
            if (line.size() > 78 && !c.encoded) {
                // The first line has one blank more, the one after "Subject:". Trimming takes off
                // the blanks at the ends, so what is counted lies between words.
                EXPECT_EQ(line.trimmed().count(u' '), i == 0 ? 1 : 0) << line.toStdString();
            }
        }
        EXPECT_EQ(value.contains(QStringLiteral("=?UTF-8?B?")), c.encoded) << value.toStdString();
        if (!c.encoded) {
            // Folding puts a CRLF before a blank that is already there and adds none of its own.
            // Taking out the CRLFs must therefore give back the subject exactly, runs of blanks
            // included.
            EXPECT_EQ(QString(value).remove(QStringLiteral("\r\n")), c.subject);
        }
    }
}

TEST(SmtpText, QuotedPrintable)
{
    // A line holds at most 76 characters, with the "=" of a soft break counted: 80 letters split
    // into 75 and 5, while 76 fit whole. After 73 letters "=3D" just fills the line, but with a
    // "b" to follow there is no room for the soft break, so the escape moves down. Blanks and tabs
    // at a line's end are escaped, and a lone CR or LF becomes CRLF.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("a=b"), QStringLiteral("a=3Db")},
        {QStringLiteral("caf\u00e9"), QStringLiteral("caf=C3=A9")},
        {QStringLiteral("x \ny\t"), QStringLiteral("x=20\r\ny=09")},
        {QStringLiteral("one\rtwo\r\nthree"), QStringLiteral("one\r\ntwo\r\nthree")},
        {QString(80, QLatin1Char('a')),
         QString(75, QLatin1Char('a')) + QStringLiteral("=\r\n") + QString(5, QLatin1Char('a'))},
        {QString(76, QLatin1Char('a')), QString(76, QLatin1Char('a'))},
        // an escape is never split: it goes whole onto the next line when it does not fit
        {QString(73, QLatin1Char('a')) + QLatin1Char('='), QString(73, QLatin1Char('a')) + QStringLiteral("=3D")},
        {QString(74, QLatin1Char('a')) + QLatin1Char('='), QString(74, QLatin1Char('a')) + QStringLiteral("=\r\n=3D")},
        {QString(73, QLatin1Char('a')) + QStringLiteral("=b"),
         QString(73, QLatin1Char('a')) + QStringLiteral("=\r\n=3Db")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(twpdial::quoted_printable(in), out) << in.toStdString();
}

TEST(SmtpText, MailIdsAreTheLocalTimeToTheSecondAndAZero)
{
    // Day, month, two-digit year, hour, minute and second, then the zero: 31 January 2005,
    // 23:59:59 gives 310105 235959 0. The 999 ms are dropped, not rounded up into the next day.
    // The year 2100 gives 00, and an invalid time leaves the zero alone.
    const struct {
        QDateTime at;
        QString id;
    } rows[] = {
        {QDateTime(QDate(2024, 12, 5), QTime(9, 7, 3)), QStringLiteral("0512240907030")},
        {QDateTime(QDate(2005, 1, 31), QTime(23, 59, 59, 999)), QStringLiteral("3101052359590")},
        {QDateTime(QDate(2100, 7, 1), QTime(0, 0)), QStringLiteral("0107000000000")},
        {QDateTime(), QStringLiteral("0")},
    };
    for (const auto& r : rows)
        EXPECT_EQ(twpdial::mail_id(r.at), r.id) << r.at.toString(Qt::ISODateWithMs).toStdString();
}

}  // namespace
}  // namespace nettest
