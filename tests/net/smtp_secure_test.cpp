// The encrypted mail session against a scripted peer: the exact bytes before and after the
// encryption begins, the log-on it chooses, that nothing but EHLO and STARTTLS ever goes out in
// the clear, and what each failure leaves in the log.
#include "scripted_tcp.h"
#include "tests/engine/engine_db_fixture.h"

#include "twpdial/net/ntlm.h"
#include "twpdial/net/smtp_secure.h"

#include <QMessageAuthenticationCode>
#include <QTimeZone>
#include <QtEndian>
#include <algorithm>

namespace nettest {
namespace {

using twpdial::SmtpMode;
using twpdial::SmtpOutcome;

// Runs a real SmtpSecureSession against a ScriptedTcp and judges it by the bytes sent, the outcome
// returned and the log. A test queues the peer's replies with greet() and then() in the order the
// session will ask for them, adjusts msg, and only then calls run(), which returns when the whole
// conversation is over. The wire is one buffer, and tcp.tlsAt marks where in it the encryption
// began; clear() and secret() cut it there. Table tests put a new ScriptedTcp in place for each
// case, while msg, clock and the unique counter live on through the test.
class SmtpSecureTest : public enginetest::EngineDbFixture {
protected:
    void SetUp() override
    {
        EngineDbFixture::SetUp();
        twpdial::engineLog().setLevel(1);
        // The zone and the instant fix every date in the mail text: 14:07:09 UTC on 5 December is
        // 09:07:09 in New York, five hours behind. The expected header holds both forms, so
        // changing either line means changing that text as well.
        clock.setZone(QTimeZone("America/New_York"));
        clock.set(QDateTime(QDate(2024, 12, 5), QTime(14, 7, 9), Qt::UTC));
        msg.from_domain = QStringLiteral("example.org");
        // Differs from sender_address on purpose: if the session took the wrong one for the
        // envelope, MAIL FROM would show it.
        msg.from_address = QStringLiteral("override@example.com");
        msg.recipient_address = QStringLiteral("bob@example.net");
        msg.sender_address = QStringLiteral("pager@example.org");
        msg.full_name = QStringLiteral("Bob");
        msg.subject_text = QStringLiteral(" Alarm ");
        msg.subject = QStringLiteral("Alarm");
        msg.packets = {QStringLiteral("Disk full")};
        msg.auth_user = QStringLiteral("tim");
        msg.auth_pass = QStringLiteral("secret");
        // Counts up from 1 at each call, so the first two packets of a test get Message-IDs with 1
        // and 2. The lambda refers to the fixture, and the count is not reset between the cases of
        // a table.
        msg.unique_number = [this] { return ++unique; };
    }

    SmtpOutcome run(SmtpMode mode)
    {
        // Removes what an earlier run logged. Without this, a table case could pass on a line that
        // the case before it wrote.
        QFile::remove(globalFolder + QStringLiteral("TWP.log"));
        return twpdial::SmtpSecureSession(tcp, msg, mode, QStringLiteral("mx.example.net"), 587).run();
    }
    // A negative tlsAt means that encryption never began, so the whole wire counts as clear and
    // secret() is empty.
    QString clear() const { return QString::fromUtf8(tcp.wire.left(tcp.tlsAt < 0 ? tcp.wire.size() : tcp.tlsAt)); }
    QString secret() const { return tcp.tlsAt < 0 ? QString() : QString::fromUtf8(tcp.wire.mid(tcp.tlsAt)); }
    QString log() const { return logMessages().join(QLatin1Char('\n')); }
    // A STARTTLS server whose second EHLO reply is given; then what follows is scripted.
    void startTlsServer(const QByteArray& ehloAfter)
    {
        // The first EHLO reply already offers AUTH PLAIN beside STARTTLS. A session that logged on
        // too early would therefore have the chance to do so, and clear() would show it.
        tcp.greet("220 mx ESMTP\r\n");
        tcp.then("250-mx\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n");
        tcp.then("220 go ahead\r\n");
        tcp.then(ehloAfter);
    }
    void acceptPackets(int count)
    {
        // Four replies for each packet: to MAIL FROM, to RCPT TO, to DATA and to the mail text
        // with its closing dot. The 221 after the loop answers the one QUIT that ends the session,
        // however many packets went before.
        for (int i = 0; i < count; ++i) {
            tcp.then("250 ok\r\n");
            tcp.then("250 ok\r\n");
            tcp.then("354 go\r\n");
            tcp.then("250 queued\r\n");
        }
        tcp.then("221 bye\r\n");
    }

    ScriptedTcp tcp;
    twpdial::SmtpMessage msg;
    qint32 unique = 0;
};

// Two packets go through one session: one log-on, then a full envelope and header for each packet,
// then a single QUIT. The clear part must end with STARTTLS, and EHLO must be sent again as the
// first encrypted line.
TEST_F(SmtpSecureTest, StartTlsThenLogOnAndMailInsideTheEncryption)
{
    msg.auth_type = 1;
    msg.packets = {QStringLiteral("one"), QStringLiteral("two")};
    startTlsServer("250-mx\r\n250 AUTH LOGIN PLAIN\r\n");
    tcp.then("235 ok\r\n");
    acceptPackets(2);
    const SmtpOutcome out = run(SmtpMode::StartTls);

    EXPECT_EQ(clear(), QStringLiteral("EHLO example.org\r\nSTARTTLS\r\n"));
    // The Received line gives the time in UTC (14:07) and the Date line in the local zone (09:07
    // -0500). The digits after "id" are built on the local time too. %2 is the seconds, %3 the
    // packet's unique number and %4 its place, such as 1of2, which follows the subject when there
    // are several packets.
    const QString header = QStringLiteral(
        "Received: from localhost (localhost[127.0.0.1])    by example.org (TidewellPro) with SMTP id 0512240907%1"
        "    for <bob@example.net>; 05 Dec 2024 14:07:%2 +0000\r\n"
        "Message-ID: <0512240907%1.%3@example.org>\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "X-Mailer: Tidewell Pro 5.0\r\n"
        "Date: Thu, 05 Dec 2024 09:07:%2 -0500 (EST)\r\n"
        "To: <bob@example.net>\r\n"
        "From: <pager@example.org>\r\n"
        "Subject: Alarm %4\r\n"
        "\r\n");
    // The envelope sender is the engine's address, whatever the carrier's override.
    const QString envelope = QStringLiteral("MAIL FROM:<pager@example.org>\r\nRCPT TO:<bob@example.net>\r\nDATA\r\n");
    const QString expected = QStringLiteral("EHLO example.org\r\nAUTH PLAIN AHRpbQBzZWNyZXQ=\r\n") + envelope
        + header.arg(QStringLiteral("090"), QStringLiteral("09"), QStringLiteral("1"), QStringLiteral("1of2"))
        + QStringLiteral("one\r\n.\r\n") + envelope
        + header.arg(QStringLiteral("090"), QStringLiteral("09"), QStringLiteral("2"), QStringLiteral("2of2"))
        + QStringLiteral("two\r\n.\r\nQUIT\r\n");
    EXPECT_EQ(secret(), expected);
    EXPECT_TRUE(out.opened);
    EXPECT_TRUE(out.message_sent);
    EXPECT_TRUE(out.connected);
    EXPECT_FALSE(out.permanent_failure);

    // The conversation reaches the log line by line, the password never.
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("C: AUTH PLAIN ****"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("S: 235 ok")));
    EXPECT_FALSE(text.contains(QStringLiteral("AHRpbQBzZWNyZXQ=")));
    EXPECT_TRUE(text.contains(QStringLiteral("Working on packet 2 of 2")));
    EXPECT_TRUE(text.contains(QStringLiteral("Message sent")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("Disconnected")));
}

// Each case pairs an auth_type and an EHLO reply with the exact lines expected between EHLO and
// MAIL FROM. All run in Tls mode, so the wire holds one EHLO and no STARTTLS.
TEST_F(SmtpSecureTest, TheBestMechanismOfferedOrTheCarriersOwn)
{
    struct Case {
        const char* name;
        qint64 type;
        QByteArray ehlo;
        std::vector<QByteArray> answers;
        QStringList logOn;  // what is sent between EHLO and MAIL FROM
        bool opened;
    };
    const QString plain = QStringLiteral("AUTH PLAIN AHRpbQBzZWNyZXQ=");
    // "<1896.697170952@postoffice.example.net>" of the mechanism's own example.
    const QByteArray cramChallenge = "334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UuZXhhbXBsZS5uZXQ+\r\n";
    // The CRAM-MD5 answer is the user name, a space and the hex HMAC-MD5 of the decoded challenge
    // keyed with the password, all of it in base64. It is computed here from the same "tim" and
    // "secret" that SetUp() puts in msg, so these must change together.
    const QString cramAnswer = QString::fromLatin1(
        QByteArray("tim "
                   + QMessageAuthenticationCode::hash("<1896.697170952@postoffice.example.net>", "secret",
                                                      QCryptographicHash::Md5)
                         .toHex())
            .toBase64());
    // Type 1 picks from what the server offers: CRAM-MD5 before PLAIN before LOGIN, whatever their
    // order in the reply, and it also reads the "AUTH=" spelling. With nothing offered it goes on
    // without a log-on, whereas type 5 sends AUTH LOGIN even when the server did not list it. In
    // that last case the user name is refused, so the password must not follow.
    const std::vector<Case> cases{
        {"none", 0, "250 AUTH PLAIN\r\n", {}, {}, true},
        {"sender override logs on with nothing", 2, "250 AUTH PLAIN\r\n", {}, {}, true},
        {"CRAM-MD5 first",
         1,
         "250-mx\r\n250 AUTH LOGIN PLAIN CRAM-MD5\r\n",
         {cramChallenge, "235 ok\r\n"},
         {"AUTH CRAM-MD5", cramAnswer},
         true},
        {"PLAIN before LOGIN", 1, "250 AUTH=LOGIN PLAIN\r\n", {"235 ok\r\n"}, {plain}, true},
        {"LOGIN alone",
         1,
         "250 AUTH LOGIN\r\n",
         {"334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n", "235 ok\r\n"},
         {"AUTH LOGIN", "dGlt", "c2VjcmV0"},
         true},
        {"nothing offered", 1, "250 SIZE 10\r\n", {}, {}, true},
        {"a refused log-on ends the session", 1, "250 AUTH PLAIN\r\n", {"535 no\r\n"}, {plain}, false},
        {"forced LOGIN though not offered",
         5,
         "250 SIZE 10\r\n",
         {"334 VXNlcm5hbWU6\r\n", "535 no\r\n"},
         {"AUTH LOGIN", "dGlt"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tcp = ScriptedTcp();
        msg.auth_type = c.type;
        tcp.greet("220 mx\r\n");
        tcp.then(c.ehlo);
        for (const QByteArray& a : c.answers)
            tcp.then(a);
        acceptPackets(1);
        const SmtpOutcome out = run(SmtpMode::Tls);
        // Zero means that the encryption began before the session sent a single byte.
        EXPECT_EQ(tcp.tlsAt, 0);
        QStringList sent = QString::fromUtf8(tcp.wire).split(QStringLiteral("\r\n"));
        const qsizetype mail = sent.indexOf(QStringLiteral("MAIL FROM:<pager@example.org>"));
        const qsizetype end = mail < 0 ? sent.indexOf(QStringLiteral("QUIT")) : mail;
        EXPECT_EQ(sent.mid(1, end - 1), c.logOn);
        EXPECT_EQ(out.opened, c.opened);
        EXPECT_EQ(out.message_sent, c.opened);
        if (!c.opened) {
            EXPECT_TRUE(log().contains(QStringLiteral("Unable to connect - the server did not accept the log-on")));
        }
    }
}

// Covers the three points where STARTTLS can fail: not offered, refused, and a failed handshake.
// The first two still close with QUIT, but after a failed handshake nothing more is sent, not even
// QUIT.
TEST_F(SmtpSecureTest, NothingGoesOutInTheClearWhenEncryptionFails)
{
    struct Case {
        const char* name;
        QByteArray ehlo;
        QByteArray startTlsReply;
        bool handshakeFails;
        QString clear;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"no STARTTLS offered",
         "250-mx\r\n250 AUTH PLAIN\r\n",
         {},
         false,
         "EHLO example.org\r\nQUIT\r\n",
         "Unable to connect - the server does not offer STARTTLS"},
        {"STARTTLS refused", "250-mx\r\n250 STARTTLS\r\n", "454 not now\r\n", false,
         "EHLO example.org\r\nSTARTTLS\r\nQUIT\r\n", "Unable to connect - the server refused STARTTLS"},
        {"certificate refused", "250-mx\r\n250 STARTTLS\r\n", "220 go\r\n", true, "EHLO example.org\r\nSTARTTLS\r\n",
         "Unable to connect - certificate refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tcp = ScriptedTcp();
        // A type other than 0, with a user and password in msg, gives the session credentials it
        // could leak; the expected text has no AUTH line.
        msg.auth_type = 4;
        tcp.handshakeFails = c.handshakeFails;
        tcp.greet("220 mx\r\n");
        tcp.then(c.ehlo);
        // Only cases that get as far as STARTTLS script a reply to it. An empty entry would
        // otherwise stand in the queue ahead of the replies that follow.
        if (!c.startTlsReply.isEmpty())
            tcp.then(c.startTlsReply);
        acceptPackets(1);
        const SmtpOutcome out = run(SmtpMode::StartTls);
        // Compares the whole wire and not clear(), so bytes sent after the failed handshake would
        // fail the test too.
        EXPECT_EQ(QString::fromUtf8(tcp.wire), c.clear);
        EXPECT_FALSE(out.opened);
        EXPECT_FALSE(out.message_sent);
        EXPECT_TRUE(log().contains(QString::fromLatin1(c.reason))) << log().toStdString();
    }
}

// The first packet is queued, the second is refused at RCPT TO, and the third must never start,
// hence two MAIL FROM lines for three packets. One delivered packet does not make the message
// sent, and even a 550 leaves permanent_failure false here.
TEST_F(SmtpSecureTest, ARefusedPacketEndsTheMessageOnThisHostWithoutAPermanentFailure)
{
    msg.packets = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    tcp.greet("220 mx\r\n");
    tcp.then("250 mx\r\n");
    tcp.then("250 ok\r\n");
    tcp.then("250 ok\r\n");
    tcp.then("354 go\r\n");
    tcp.then("250 queued\r\n");
    tcp.then("250 ok\r\n");
    tcp.then("550 no such user\r\n");
    tcp.then("221 bye\r\n");
    const SmtpOutcome out = run(SmtpMode::Tls);
    EXPECT_FALSE(out.message_sent);
    EXPECT_FALSE(out.permanent_failure);
    EXPECT_EQ(QString::fromUtf8(tcp.wire).count(QStringLiteral("MAIL FROM:")), 2);
    EXPECT_TRUE(QString::fromUtf8(tcp.wire).endsWith(QStringLiteral("RCPT TO:<bob@example.net>\r\nQUIT\r\n")));
}

// What the plain session does with a recipient forwarded (251), a mail text answered late and a
// long subject, the encrypted one does as well: one mail text for both.
TEST_F(SmtpSecureTest, AForwardedRecipientASlowServerAndALongSubject)
{
    struct Case {
        const char* name;
        QByteArray rcptReply;
        qint64 textReplyDelayMs;
        bool sent;
    };
    // The two delays lie on either side of the session's patience for the reply to the mail text:
    // 40 seconds must still count as sent, 660,000 ms (11 minutes) must not.
    const std::vector<Case> cases{
        {"251 to RCPT", "251 forwarding to bob@example.com\r\n", 0, true},
        {"the mail text answered after 40 s", "250 ok\r\n", 40'000, true},
        {"the mail text answered after 11 minutes", "250 ok\r\n", 660'000, false},
    };
    // Fifty times 22 characters plus "now" makes 1103, far more than one header line may hold, so
    // the subject has to be folded many times.
    msg.subject = QStringLiteral("Disk full on host db1 ").repeated(50) + QStringLiteral("now");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tcp = ScriptedTcp();
        tcp.greet("220 mx\r\n");
        for (const QByteArray& a : {QByteArray("250 mx\r\n"), QByteArray("250 ok\r\n"), c.rcptReply,
                                    QByteArray("354 go\r\n"), QByteArray("250 queued\r\n"), QByteArray("221 bye\r\n")})
            tcp.then(a);
        qint64 answerAt = -1;
        // Only a send that ends with the closing dot of the mail text starts the delay; any other
        // send sets answerAt back to -1, so its reply comes at once. With a delay of 0, answerAt
        // equals the present time and quiet is false straight away.
        tcp.onSend = [&](const QByteArray& bytes) {
            answerAt = bytes.endsWith("\r\n.\r\n") ? clock.monotonicMs() + c.textReplyDelayMs : -1;
        };
        tcp.quiet = [&] { return answerAt >= 0 && clock.monotonicMs() < answerAt; };
        const SmtpOutcome out = run(SmtpMode::Tls);
        EXPECT_EQ(out.message_sent, c.sent);
        const QString wire = QString::fromUtf8(tcp.wire);
        const QString head = wire.mid(wire.indexOf(QStringLiteral("Received:")));
        const QStringList lines = head.left(head.indexOf(QStringLiteral("\r\n\r\n"))).split(QStringLiteral("\r\n"));
        const auto at = std::find_if(lines.begin(), lines.end(),
                                     [](const QString& l) { return l.startsWith(QStringLiteral("Subject: ")); });
        ASSERT_NE(at, lines.end()) << head.toStdString();
        const qsizetype subject = at - lines.begin();
        EXPECT_LE(lines.at(subject).size(), 78);
        QString unfolded = lines.at(subject).mid(9);
        // Subject is the last header, so every line after it up to the blank one is a
        // continuation. Each keeps its leading space, which is a space of the subject itself, so
        // joining the lines with nothing between them must give back msg.subject exactly. A single
        // packet adds no "1of1".
        for (qsizetype i = subject + 1; i < lines.size(); ++i) {
            EXPECT_TRUE(lines.at(i).startsWith(u' '));
            EXPECT_LE(lines.at(i).size(), 78);
            unfolded += lines.at(i);
        }
        EXPECT_EQ(unfolded, msg.subject);
    }
}

// Builds the server's challenge by hand, lets the session answer it, then recomputes the proof as
// a server would. The proof cannot be compared with a fixed string, because it also covers the
// rest of the answer, which the session makes up itself.
TEST_F(SmtpSecureTest, NtlmAnswersTheServersChallengeWithAProofOfThePassword)
{
    msg.auth_type = 6;
    msg.auth_user = QStringLiteral("Domain\\User");
    msg.auth_pass = QStringLiteral("Password");
    // The length is given because the signature includes its NUL byte, where a plain C string
    // would end. With 40 zero bytes added, the fixed part is 48 bytes long, and the fields below
    // are written into it at their offsets, little-endian on any host.
    QByteArray challenge("NTLMSSP\0", 8);
    challenge.append(QByteArray(40, '\0'));
    challenge[8] = 2;
    qToLittleEndian<quint32>(0xe28a8233, challenge.data() + 20);
    // Replaces eight bytes with eight, so the size stays 48. The same eight bytes go into the HMAC
    // check at the end of the test.
    challenge.replace(24, 8, QByteArray::fromHex("0123456789abcdef"));
    const QByteArray names = QByteArray::fromHex("02000c0044006f006d00610069006e00"
                                                 "01000c005300650072007600650072000000"
                                                 "0000");
    qToLittleEndian<quint16>(quint16(names.size()), challenge.data() + 40);
    qToLittleEndian<quint16>(quint16(names.size()), challenge.data() + 42);
    // The names are appended right after the fixed part, so this offset must equal the challenge's
    // size at that moment, 48. The two fields before it hold the length of names.
    qToLittleEndian<quint32>(48, challenge.data() + 44);
    challenge += names;

    tcp.greet("220 mx\r\n");
    tcp.then("250-mx\r\n250 AUTH NTLM\r\n");
    tcp.then("334 " + challenge.toBase64() + "\r\n");
    tcp.then("235 ok\r\n");
    acceptPackets(1);
    const SmtpOutcome out = run(SmtpMode::Tls);
    ASSERT_TRUE(out.message_sent) << log().toStdString();

    const QStringList sent = QString::fromUtf8(tcp.wire).split(QStringLiteral("\r\n"));
    ASSERT_TRUE(sent.at(1).startsWith(QStringLiteral("AUTH NTLM ")));
    // Skips the ten characters of "AUTH NTLM " to reach the base64 of the first message.
    const QByteArray negotiate = QByteArray::fromBase64(sent.at(1).mid(10).toLatin1());
    EXPECT_TRUE(negotiate.startsWith(QByteArray("NTLMSSP\0\1\0\0\0", 12)));

    // The server checks the proof with the key it knows for the account.
    const QByteArray answer = QByteArray::fromBase64(sent.at(2).toLatin1());
    // The answer describes its NT response by a length at byte 20 and an offset at byte 24, so the
    // response is found through these and not at a fixed place.
    const quint16 ntLength = qFromLittleEndian<quint16>(answer.constData() + 20);
    const quint32 ntOffset = qFromLittleEndian<quint32>(answer.constData() + 24);
    const QByteArray nt = answer.mid(ntOffset, ntLength);
    // Belongs to this account only: in NTLMv2 the key comes from the password, user name and
    // domain, so changing any of the values set above calls for a new key.
    const QByteArray key = QByteArray::fromHex("0c868a403bfd7a93a3001ef22ef02e3f");
    // The first 16 bytes of the response are the proof: HMAC-MD5 over the server's challenge
    // followed by everything after those 16 bytes. The next check shows that this remainder
    // carries the server's names back unchanged, with four zero bytes behind them.
    EXPECT_EQ(nt.left(16),
              QMessageAuthenticationCode::hash(QByteArray::fromHex("0123456789abcdef") + nt.mid(16), key,
                                               QCryptographicHash::Md5));
    EXPECT_TRUE(nt.mid(16).endsWith(names + QByteArray(4, '\0')));
    EXPECT_FALSE(log().contains(sent.at(2))) << "the answer is a secret";
}

}  // namespace
}  // namespace nettest
