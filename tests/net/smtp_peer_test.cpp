// The mail sender against real servers on 127.0.0.1: aiosmtpd over STARTTLS and TLS with log-on,
// certificates of the test's own authority (trusted through SSL_CERT_FILE), and dnsmasq naming
// the exchangers of the recipient's domain. What each server received is checked, not what the
// engine meant to send.
#include "tests/engine/engine_db_fixture.h"
#include "tests/support/lib/dns_peer.h"
#include "tests/support/lib/system_tools.h"
#include "tests/support/lib/env_guard.h"
#include "tests/support/lib/peer_process.h"
#include "tests/support/lib/test_authority.h"

#include "twpdial/net/smtp_sender.h"

#include <QDir>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

namespace nettest {
namespace {

// Holds what the tests share: a database with the recipient bob and the carrier Mail, a
// certificate authority, and the file in which the servers record what reaches them. A test starts
// a server first, because its port goes into the carrier's settings, then calls message() and
// run(), and compares received(), sent() and log(). The carrier row given to the sender is the
// member, so a test changes its fields without touching the database.
class SmtpPeerTest : public enginetest::EngineDbFixture {
protected:
    // The order matters: the base fixture comes first, since the folders and the database are used
    // right after it, and the settings are written before load_settings() reads them. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override
    {
        EngineDbFixture::SetUp();
        // Real peers answer in real time: the clock and the waits are the engine's own.
        platform::setClock(nullptr);
        platform::setWaiter(nullptr);
        twpdial::engineLog().setLevel(1);
        env.set("TWP_RESOLV_CONF", folders.path(QStringLiteral("no-resolv.conf")).toLocal8Bit());
        authority = std::make_unique<twtest::TestAuthority>(folders.path(QStringLiteral("ca")));
        ASSERT_TRUE(authority->ok()) << authority->problem().toStdString();
        // OpenSSL's own variable for the file of trusted authorities. It has to be set before a
        // sender opens its first encrypted connection.
        env.set("SSL_CERT_FILE", authority->certificateFile().toLocal8Bit());
        // The id is already a full address, so no domain has to be added to it. The limit of 500
        // characters leaves the carrier's limit to decide where a test sets a smaller one.
        db->execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_alpha, "
                    "tw_remove_from) VALUES ('bob', 'Bob Smith', 'bob@example.net', 'Mail', 500, True, True)");
        twtest::addCarrier(*db, "Mail", "eml", 1);
        // With two tries allowed, one failed try leaves the message waiting instead of marking it
        // as failed, which the tests of refused mail rely on.
        setGlobal(QStringLiteral("connector"), QStringLiteral("retries"), 2);
        // Tries are stamped to the second: on the real clock a message tried in a run would fall
        // due again in that run when the run crosses a second, as it often does on a busy machine.
        setGlobal(QStringLiteral("connector"), QStringLiteral("retry_interval"), 3600);
        twpdial::mdlRHSched::load_settings();
        carrier.tw_name = QStringLiteral("Mail");
        carrier.tw_maxchars = 500;
        // This is a reference to the engine's shared state, not a copy: what a test changes in it
        // later holds for the runs that follow in that test.
        auto& pass = twpdial::frmRHSched::pass();
        pass.carrier_name = QStringLiteral("Mail");
        pass.sender_name = QStringLiteral("Ops");
        pass.sender_address = QStringLiteral("pager@example.org");
        record = folders.path(QStringLiteral("mail.jsonl"));
    }

    // Starts a server; extra options after the mode.
    bool server(twtest::PeerProcess& peer, const QString& mode, const QStringList& extra = {})
    {
        // All servers of a test are given the same record file, so a test that loops over several
        // servers removes it before each one.
        QStringList args{twtest::PeerProcess::script(QStringLiteral("smtp_peer.py")), QStringLiteral("--mode"), mode,
                         QStringLiteral("--record"), record};
        // These modes need a certificate, so the test has to fill leaf from the authority before
        // it calls server().
        if (mode == QLatin1String("starttls") || mode == QLatin1String("tls"))
            args << QStringLiteral("--cert") << leaf.certificate << QStringLiteral("--key") << leaf.key;
        const bool ok = peer.start(QStringLiteral("/usr/bin/python3"), args + extra);
        // ASSERT cannot be used in a function that returns a value, so the failure is noted here
        // and the caller ends the test with ASSERT_TRUE on the result.
        EXPECT_TRUE(ok) << peer.problem().toStdString();
        return ok;
    }
    // The default text has a carriage return after "Disk full", which makes these words the
    // subject. Earlier messages are deleted first, so that sent() reads the one row that counts
    // and a waiting message of an earlier run is not sent along.
    void message(const QString& text = QStringLiteral("Disk full\rOn host db1"))
    {
        db->execute("DELETE FROM tw_messages");
        twtest::addMessage(*db,
                           {.recipient = QStringLiteral("bob"), .carrier = QStringLiteral("Mail"), .message = text});
    }
    void run()
    {
        // Removing the log first means that log() shows this run alone; otherwise a line left by
        // an earlier run could satisfy a check.
        QFile::remove(globalFolder + QStringLiteral("TWP.log"));
        twpdial::SmtpSender sender;
        sender.run(carrier, twpdial::frmRHSched::pass());
    }
    // Reads one JSON object per line, in the order of arrival. A missing file gives an empty list,
    // which is how a test sees that nothing arrived. The list grows over several runs unless the
    // test removes the file, so later checks count from the total.
    QList<QJsonObject> received() const
    {
        QList<QJsonObject> out;
        QFile f(record);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        // The newline at the end of the file leaves an empty last piece, which is not a record.
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        return out;
    }
    // tw_sent alone does not prove delivery: a message that has failed for good carries tw_sent as
    // well as tw_error. A waiting one has tw_sent unset.
    bool sent()
    {
        return db->query("SELECT tw_sent, tw_error FROM tw_messages").flag("tw_sent")
            && !db->query("SELECT tw_error FROM tw_messages").flag("tw_error");
    }
    // Joined with line feeds, so that a check can match several neighbouring log lines, and
    // thereby their order, as one string.
    QString log() const { return logMessages().join(QLatin1Char('\n')); }

    twtest::EnvGuard env;
    // Created in SetUp rather than with the fixture, since its folder comes from the base fixture.
    std::unique_ptr<twtest::TestAuthority> authority;
    // The certificate and key of the server to start next; server() uses them in the two encrypted
    // modes and ignores them for a plain server.
    twtest::TestAuthority::Leaf leaf;
    twpdial::CarrierRow carrier;
    QString record;
};

// The same log-on type has to work whether the server offers several mechanisms or LOGIN alone.
// Both cases run over STARTTLS against a server that asks for the user and password.
TEST_F(SmtpPeerTest, ThroughTheRelayOverStartTlsWithTheBestLogOnOffered)
{
    // The certificate has to name "localhost" because that is the relay name the carrier is given
    // below; the name is compared as configured, not the address behind it.
    leaf = authority->issue(QStringLiteral("relay"), QStringLiteral("DNS:localhost"));
    struct Case {
        const char* name;
        QString mechanisms;
    };
    for (const Case& c : {Case{"CRAM-MD5 offered", QStringLiteral("PLAIN,LOGIN,CRAM-MD5")},
                          Case{"LOGIN alone", QStringLiteral("LOGIN")}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(record);
        twtest::PeerProcess peer;
        ASSERT_TRUE(server(peer, QStringLiteral("starttls"),
                           {QStringLiteral("--user"), QStringLiteral("tim"), QStringLiteral("--password"),
                            QStringLiteral("s3cret"), QStringLiteral("--mechanisms"), c.mechanisms}));
        message();
        carrier.tw_modem_settings = QStringLiteral("%1 STARTTLS").arg(peer.port());
        carrier.tw_relay_mail = true;
        carrier.tw_relay_server = QStringLiteral("localhost");
        carrier.tw_auth_type = 1;
        carrier.tw_auth_user = QStringLiteral("tim");
        carrier.tw_auth_pass = QStringLiteral("s3cret");
        run();
        const QList<QJsonObject> mails = received();
        ASSERT_EQ(mails.size(), 1) << log().toStdString() << peer.errors().toStdString();
        EXPECT_TRUE(mails[0][QStringLiteral("tls")].toBool());
        EXPECT_TRUE(mails[0][QStringLiteral("authenticated")].toBool());
        EXPECT_EQ(mails[0][QStringLiteral("from")].toString(), QStringLiteral("pager@example.org"));
        // The line breaks on both sides of the field prove that the subject ends at the carriage
        // return of the text and that the rest of the message has not run into it.
        EXPECT_TRUE(mails[0][QStringLiteral("data")].toString().contains(QStringLiteral("\r\nSubject: Disk full\r\n")));
        EXPECT_TRUE(sent());
        // The password must not show up in the log, even though the exchange with the server is a
        // logged one.
        EXPECT_FALSE(log().contains(QStringLiteral("s3cret")));
    }
}

// The server speaks TLS at once, without a STARTTLS command, and offers PLAIN alone, so the log-on
// has no other mechanism to fall back on.
TEST_F(SmtpPeerTest, TlsFromTheFirstByteWithPlainLogOnAndTwoPackets)
{
    leaf = authority->issue(QStringLiteral("relay"), QStringLiteral("DNS:localhost"));
    twtest::PeerProcess peer;
    ASSERT_TRUE(server(peer, QStringLiteral("tls"),
                       {QStringLiteral("--user"), QStringLiteral("tim"), QStringLiteral("--password"),
                        QStringLiteral("s3cret"), QStringLiteral("--mechanisms"), QStringLiteral("PLAIN")}));
    // After the subject come two words of 60 characters. They cannot share a packet of 80, so the
    // text is cut at the space between them and gives two mails, whose subjects carry the numbers
    // 1of2 and 2of2.
    message(QStringLiteral("Alarm\r") + QString(60, u'x') + QStringLiteral(" ") + QString(60, u'y'));
    carrier.tw_maxchars = 80;
    carrier.tw_modem_settings = QStringLiteral("%1 SSL/TLS").arg(peer.port());
    carrier.tw_relay_mail = true;
    carrier.tw_relay_server = QStringLiteral("localhost");
    carrier.tw_auth_type = 4;
    carrier.tw_auth_user = QStringLiteral("tim");
    carrier.tw_auth_pass = QStringLiteral("s3cret");
    run();
    const QList<QJsonObject> mails = received();
    ASSERT_EQ(mails.size(), 2) << log().toStdString();
    EXPECT_TRUE(mails[0][QStringLiteral("data")].toString().contains(QStringLiteral("\r\nSubject: Alarm 1of2\r\n")));
    EXPECT_TRUE(mails[1][QStringLiteral("data")].toString().contains(QStringLiteral("\r\nSubject: Alarm 2of2\r\n")));
    // One message stands behind both mails, so there is a single row to be marked.
    EXPECT_TRUE(sent());
}

// A carrier set to encryption must not fall back to an unencrypted or unverified connection. In
// all three cases the server runs and could take mail, so an empty record shows that the sender
// itself held back.
TEST_F(SmtpPeerTest, NoMailGoesToAServerWhoseEncryptionFails)
{
    struct Case {
        const char* name;
        QString mode;
        QString altNames;
        bool trusted;
        // The log has to contain this text. Where it ends in a dash, what follows it is left open.
        const char* reason;
    };
    const std::vector<Case> cases{
        {"a certificate for another name", QStringLiteral("starttls"), QStringLiteral("DNS:other.test"), true,
         "Unable to connect - "},
        {"an authority nobody trusts", QStringLiteral("tls"), QStringLiteral("DNS:localhost"), false,
         "Unable to connect - "},
        {"a server without STARTTLS", QStringLiteral("plain"), QString(), true,
         "Unable to connect - the server does not offer STARTTLS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(record);
        // The plain server needs no certificate, so its case has no names and leaf is left as it
        // was.
        if (!c.altNames.isEmpty())
            leaf = authority->issue(QStringLiteral("bad"), c.altNames);
        // Nothing is written to this path, so the authority that signed the certificate is unknown
        // to the sender although the name in it is right.
        if (!c.trusted)
            env.set("SSL_CERT_FILE", folders.path(QStringLiteral("nothing.pem")).toLocal8Bit());
        twtest::PeerProcess peer;
        ASSERT_TRUE(server(peer, c.mode));
        message();
        const bool tls = c.mode == QLatin1String("tls");
        // The plain server is addressed with STARTTLS as well: the carrier asks for encryption and
        // the server does not offer it.
        carrier.tw_modem_settings = QStringLiteral("%1 %2").arg(peer.port()).arg(tls ? "SSL/TLS" : "STARTTLS");
        carrier.tw_relay_mail = true;
        carrier.tw_relay_server = QStringLiteral("localhost");
        run();
        EXPECT_TRUE(received().isEmpty());
        EXPECT_FALSE(sent());
        EXPECT_TRUE(log().contains(QString::fromLatin1(c.reason))) << log().toStdString();
        // The second case has replaced the trusted file; it is put back so that a case after it
        // fails for its own reason and not for want of an authority.
        env.set("SSL_CERT_FILE", authority->certificateFile().toLocal8Bit());
    }
}

// Without a relay the sender asks the DNS server for the exchangers of the recipient's domain.
// Three runs share one record file, so the expected counts are totals: 1 after the first, 2 after
// the second, and still 2 after the third.
TEST_F(SmtpPeerTest, DirectDeliveryThroughTheExchangersTheDnsServerNames)
{
    TWTEST_NEED_TOOLS("dnsmasq");
    twtest::PeerProcess peer;
    ASSERT_TRUE(server(peer, QStringLiteral("plain")));
    twtest::DnsPeer dns;
    dns.domain(QStringLiteral("example.net"));
    // The names nomx.test and nowhere.test used further down belong to this domain.
    dns.domain(QStringLiteral("test"));
    // Tried in preference order: one that does not resolve, one where nothing listens, a live one.
    dns.exchanger(QStringLiteral("example.net"), QStringLiteral("live.example.net"), 30);
    // A lower number is preferred, so the order of trying is 5, 10, 30. The live host is entered
    // first but tried last, which shows that the numbers decide and not the order of entry. This
    // host gets no address below and therefore does not resolve.
    dns.exchanger(QStringLiteral("example.net"), QStringLiteral("ghost.example.net"), 5);
    dns.exchanger(QStringLiteral("example.net"), QStringLiteral("dead.example.net"), 10);
    dns.address(QStringLiteral("dead.example.net"), QStringLiteral("127.0.0.2"));
    dns.address(QStringLiteral("live.example.net"), QStringLiteral("127.0.0.1"));
    dns.address(QStringLiteral("nomx.test"), QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(dns.start()) << dns.problem().toStdString();
    setGlobal(QStringLiteral("connector"), QStringLiteral("dns1"), dns.server());
    setGlobal(QStringLiteral("connector"), QStringLiteral("dns2"), QStringLiteral("0.0.0.0"));
    // SetUp has already loaded the settings, so the DNS server entered since then takes effect
    // only after another load.
    twpdial::mdlRHSched::load_settings();
    // A port number without a mode means plain SMTP here, which matches the server started above.
    carrier.tw_modem_settings = QString::number(peer.port());

    message();
    run();
    ASSERT_EQ(received().size(), 1) << log().toStdString();
    EXPECT_TRUE(sent());
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("Looking up mailserver for example.net")));
    // One string over three lines checks both that the hosts are listed and that they stand in
    // order of preference.
    EXPECT_TRUE(text.contains(QStringLiteral("ghost.example.net\ndead.example.net\nlive.example.net")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Unable to resolve host ghost.example.net - skipped")));
    // Where nothing listens, the socket's own reason is logged before the next host is tried.
    EXPECT_TRUE(text.contains(QStringLiteral("Trying host: dead.example.net\nCould not connect to 127.0.0.2:%1: "
                                             "Connection refused\nTrying host: live.example.net")
                                  .arg(peer.port())))
        << text.toStdString();

    // A domain without exchangers takes its mail at its own address.
    db->execute("UPDATE tw_recipients SET tw_id = 'bob@nomx.test'");
    // The row of the first run is already marked as sent, so a new message is needed; it goes to
    // the changed address of the same recipient.
    message();
    run();
    EXPECT_EQ(received().size(), 2) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("No MX records found for destination domain")));

    // A domain that does not exist: nothing is connected, the message waits.
    db->execute("UPDATE tw_recipients SET tw_id = 'bob@nowhere.test'");
    message();
    run();
    EXPECT_EQ(received().size(), 2);
    EXPECT_FALSE(sent());
    EXPECT_TRUE(log().contains(QStringLiteral("Unable to resolve host nowhere.test - skipped")));
}

// What a mail reader makes of the mails: the body as written (line ends, dots, "="), an RFC 5322
// date, a Message-ID of its own for each mail, and a subject that a
// template with line breaks cannot turn into further header fields.
TEST_F(SmtpPeerTest, TheServerReadsEachMailAsItWasMeant)
{
    twtest::PeerProcess peer;
    ASSERT_TRUE(server(peer, QStringLiteral("plain")));
    carrier.tw_modem_settings = QString::number(peer.port());
    carrier.tw_relay_mail = true;
    carrier.tw_relay_server = QStringLiteral("127.0.0.1");
    {
        // The inner block closes the file, and so writes it out, before the sender runs. The
        // template puts a line break and a Bcc field behind the subject.
        QFile stp(globalFolder + QStringLiteral("global.stp"));
        ASSERT_TRUE(stp.open(QIODevice::WriteOnly));
        stp.write("%Subject%\r\nBcc: eve@example.com");
    }
    // Each part of the text tests a step of the encoding: "=" is the escape character of
    // quoted-printable, and a dot alone on a line would end the mail in SMTP if it were not
    // doubled.
    message(QStringLiteral("Cost = 1\n.\nlast line"));
    // Added directly, because message() would delete the first one.
    twtest::addMessage(
        *db,
        {.recipient = QStringLiteral("bob"), .carrier = QStringLiteral("Mail"), .message = QStringLiteral("second")});
    run();
    const QList<QJsonObject> mails = received();
    ASSERT_EQ(mails.size(), 2) << log().toStdString();
    const QJsonObject& first = mails[0];
    // The bare line feeds arrive as CRLF and the last line gets one too, while the lone dot and
    // the "=" come back unchanged.
    EXPECT_EQ(first[QStringLiteral("body")].toString(), QStringLiteral("Cost = 1\r\n.\r\nlast line\r\n"));
    EXPECT_EQ(first[QStringLiteral("mime_version")].toString(), QStringLiteral("1.0"));
    EXPECT_EQ(first[QStringLiteral("content_type")].toString(), QStringLiteral("text/plain"));
    EXPECT_EQ(first[QStringLiteral("charset")].toString(), QStringLiteral("utf-8"));
    EXPECT_EQ(first[QStringLiteral("encoding")].toString(), QStringLiteral("quoted-printable"));
    EXPECT_EQ(first[QStringLiteral("helo")].toString(), QStringLiteral("example.org"));
    for (const QJsonObject& m : mails) {
        EXPECT_TRUE(m[QStringLiteral("date_parses")].toBool()) << m[QStringLiteral("date")].toString().toStdString();
        // The date has to end in a numeric zone such as +0200, with an optional remark in brackets
        // behind it. A zone given as a name alone, such as GMT, does not match.
        EXPECT_TRUE(QRegularExpression(QStringLiteral(" [+-]\\d{4}( \\([^()]*\\))?$"))
                        .match(m[QStringLiteral("date")].toString())
                        .hasMatch())
            << m[QStringLiteral("date")].toString().toStdString();
        EXPECT_FALSE(m[QStringLiteral("headers")].toArray().contains(QStringLiteral("Bcc")));
        // The server was given bob as the sole recipient, so the address from the template did not
        // get into the envelope either.
        EXPECT_EQ(m[QStringLiteral("to")].toArray(), QJsonArray{QStringLiteral("bob@example.net")});
    }
    // The text from the template is not dropped: it stays within the subject, where it has no
    // effect as a field.
    EXPECT_TRUE(first[QStringLiteral("subject")].toString().contains(QStringLiteral("Bcc: eve@example.com")));
    EXPECT_FALSE(first[QStringLiteral("message_id")].toString().isEmpty());
    EXPECT_NE(first[QStringLiteral("message_id")].toString(), mails[1][QStringLiteral("message_id")].toString());

    // A sender address without a domain greets with this machine's name.
    twpdial::frmRHSched::pass().sender_address = QStringLiteral("pager");
    message(QStringLiteral("third"));
    run();
    ASSERT_EQ(received().size(), 3) << log().toStdString();
    EXPECT_EQ(received()[2][QStringLiteral("helo")].toString(), QHostInfo::localHostName());

    // Addresses that would end or bend the command never reach the server; the message fails.
    struct Case {
        const char* id;
        // The part of the log line between "The address " and the closing words: the address as
        // the log shows it and the first character that cannot be carried.
        const char* why;
    };
    // Characters are examined from the left and the first bad one is named. In the last case that
    // is ">", which stands before the line break, so U+003E is reported and not U+000D. Control
    // characters appear in the log as codes, which keeps the entry on one line.
    const std::vector<Case> cases{
        {"bob smith@example.net", "\"bob smith@example.net\" holds \" \" (U+0020)"},
        {"<bob@example.net>", "\"<bob@example.net>\" holds \"<\" (U+003C)"},
        {"bob\x01@example.net", "\"bob<U+0001>@example.net\" holds the control character U+0001"},
        {"bob@example.net>\r\nRCPT TO:<eve@example.net",
         "\"bob@example.net><U+000D><U+000A>RCPT TO:<eve@example.net\" holds \">\" (U+003E)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The address is passed as a parameter, so its control characters and line breaks reach
        // the table without becoming part of the statement.
        db->execute(QStringLiteral("PARAMETERS [1] Text; UPDATE tw_recipients SET tw_id = [1]"),
                    {QString::fromLatin1(c.id)});
        message(QStringLiteral("never"));
        run();
        EXPECT_EQ(received().size(), 3);
        // The message is marked as failed after a single run, although two tries are allowed:
        // another try could not change the address.
        EXPECT_TRUE(db->query("SELECT tw_error FROM tw_messages").flag("tw_error"));
        EXPECT_TRUE(log().contains(QStringLiteral("The address ") + QString::fromLatin1(c.why)
                                   + QStringLiteral(", which a mail command cannot carry")))
            << log().toStdString();
    }
}

// With the sender override the envelope comes from the carrier's user and the From field from the
// engine's own address: one the field cannot carry as it stands makes the carrier unusable, and
// the dispatcher fails its messages in the same pass with the address and the character named,
// the carrier's count left alone, the server reached by no mail; an ASCII one goes in as stored.
TEST_F(SmtpPeerTest, TheEnginesAddressBeyondAsciiFailsNamedUnderTheSenderOverride)
{
    twtest::PeerProcess peer;
    ASSERT_TRUE(server(peer, QStringLiteral("plain")));
    carrier.tw_modem_settings = QString::number(peer.port());
    carrier.tw_relay_mail = true;
    carrier.tw_relay_server = QStringLiteral("127.0.0.1");
    carrier.tw_auth_type = 2;
    carrier.tw_auth_user = QStringLiteral("relay@example.org");
    // Goes through dispatch() instead of run(), since it is the dispatcher that fails the messages
    // of an unusable carrier. It therefore removes the old log itself. The check for an empty
    // record holds only while no mail has been accepted in this test, which is why the good
    // address comes last.
    const auto refused = [&](const QString& senderAddress, const QString& reason) {
        message(QStringLiteral("never"));
        QFile::remove(globalFolder + QStringLiteral("TWP.log"));
        twpdial::SmtpSender sender;
        dispatch("eml", sender, carrier, senderAddress);
        EXPECT_TRUE(received().isEmpty()) << QFile(record).exists();
        EXPECT_TRUE(db->query("SELECT tw_sent FROM tw_messages").flag("tw_sent"));
        EXPECT_TRUE(db->query("SELECT tw_error FROM tw_messages").flag("tw_error"));
        // logMessages() is a list, so this compares a whole log line, unlike the checks on log(),
        // which look for a part of the text.
        EXPECT_TRUE(
            logMessages().contains(twpdial::escapeLogText(QStringLiteral("Carrier Mail cannot be used. ") + reason)))
            << log().toStdString();
        // The address is checked before the carrier is contacted, so not even the start of a
        // connection is logged.
        EXPECT_FALSE(log().contains(QStringLiteral("Start connection to carrier"))) << log().toStdString();
        EXPECT_EQ(db->scalar("SELECT tw_retries FROM tw_carriers WHERE tw_name = 'Mail'").toInt(), 0);
    };
    struct Case {
        QString address;
        QString shown;  // as the log shows it
        // The code of the character named in the reason, in hexadecimal and without "U+".
        const char* point;
    };
    // The first address has four characters beyond ASCII: the log shows all four as codes, but the
    // reason names the first, U+0434. The other two have the character in the middle of the name,
    // one within Latin-1 and one outside it.
    const std::vector<Case> cases{
        {QStringLiteral("\u0434\u0438\u043c\u0430@example.com"),
         QStringLiteral("<U+0434><U+0438><U+043C><U+0430>@example.com"), "0434"},
        {QStringLiteral("j\u00f6rg@example.com"), QStringLiteral("j<U+00F6>rg@example.com"), "00F6"},
        {QStringLiteral("pager\u20ac@example.com"), QStringLiteral("pager<U+20AC>@example.com"), "20AC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        refused(c.address,
                QStringLiteral("The sender address \"%1\" holds the character U+%2, which a mail command cannot carry")
                    .arg(c.shown, QLatin1String(c.point)));
    }

    // The carrier's own address, under the line that names the carrier.
    carrier.tw_auth_user = QStringLiteral("re\x01lay@example.org");
    // The sender address is a good one here, so the refusal can come from the user name alone.
    refused(QStringLiteral("pager@example.org"),
            QStringLiteral("The user name \"re<U+0001>lay@example.org\" holds the "
                           "control character U+0001, which a mail command cannot "
                           "carry"));
    // The control character has to go before the last part, where the carrier must be usable
    // again.
    carrier.tw_auth_user = QStringLiteral("relay@example.org");

    // run() takes the sender address from the pass, while dispatch() was given it as an argument.
    twpdial::frmRHSched::pass().sender_address = QStringLiteral("pager@example.org");
    message(QStringLiteral("goes out"));
    run();
    const QList<QJsonObject> mails = received();
    ASSERT_EQ(mails.size(), 1) << log().toStdString();
    // The envelope carries the carrier's user and the header below carries the engine's address;
    // the two differ, so a mix-up would show.
    EXPECT_EQ(mails[0][QStringLiteral("from")].toString(), QStringLiteral("relay@example.org"));
    EXPECT_TRUE(
        mails[0][QStringLiteral("data")].toString().contains(QStringLiteral("\r\nFrom: <pager@example.org>\r\n")))
        << mails[0][QStringLiteral("data")].toString().toStdString();
    EXPECT_TRUE(sent());
}

// A message is sent only when every packet is taken: the first one refused ends it on that host,
// the ones after it never go, and the message waits for its next try.
TEST_F(SmtpPeerTest, APacketRefusedEndsTheMessageOnThatHost)
{
    twtest::PeerProcess peer;
    // The server answers a mail whose data contains FAILME with 451, a temporary refusal, and
    // takes the others.
    ASSERT_TRUE(server(peer, QStringLiteral("plain"), {QStringLiteral("--refuse-data"), QStringLiteral("FAILME=451")}));
    carrier.tw_modem_settings = QString::number(peer.port());
    carrier.tw_relay_mail = true;
    carrier.tw_relay_server = QStringLiteral("127.0.0.1");
    carrier.tw_maxchars = 40;
    // FAILME stands behind 30 characters of text. The first packet has room for at most 40 - 5 - 7
    // = 28, 5 being the length of "Alarm", so the word falls into the second of three packets,
    // behind one that is accepted and before one that must not go.
    message(QStringLiteral("Alarm\raaaa bbbb cccc dddd eeee ffff FAILME gggg hhhh iiii jjjj kkkk llll mmmm"));
    run();
    // The checks below mean something only if the text really was cut into three.
    ASSERT_TRUE(log().contains(QStringLiteral("Message broken into 3 packets"))) << log().toStdString();
    // Within this test the name now stands for the list of records and hides the fixture's path of
    // the same name.
    const QList<QJsonObject> record = received();
    // The refused mail is recorded as well, so two entries mean one accepted and one refused, with
    // no third attempt.
    ASSERT_EQ(record.size(), 2) << log().toStdString();
    EXPECT_EQ(record[0][QStringLiteral("subject")].toString(), QStringLiteral("Alarm 1of3"));
    EXPECT_EQ(record[1][QStringLiteral("refused")].toString(), QStringLiteral("451"));
    EXPECT_FALSE(sent());
    // The failure is counted on the message. One try out of two is used up, so it stays unsent and
    // waits.
    EXPECT_EQ(db->query("SELECT tw_retries FROM tw_messages").number("tw_retries"), 1);
    EXPECT_FALSE(log().contains(QStringLiteral("Working on packet 3 of 3")));
}

// Direct delivery over STARTTLS: each exchanger's certificate is checked against its name as the
// DNS server listed it (both names lead to the same server on 127.0.0.1, whose certificate names
// only the second); the authority is trusted through SSL_CERT_DIR.
TEST_F(SmtpPeerTest, DirectDeliveryOverStartTlsChecksEachExchangerByItsName)
{
    TWTEST_NEED_TOOLS("dnsmasq");
    // The certificate names one of the two exchangers. Since both lead to the same server, the
    // name is all that can make one connection fail and the other succeed.
    leaf = authority->issue(QStringLiteral("right"), QStringLiteral("DNS:right.example.net"));
    const QString certs = folders.path(QStringLiteral("certs"));
    ASSERT_TRUE(QDir().mkpath(certs));
    // The copy has an ordinary file name, not one of the hash names by which OpenSSL itself looks
    // up authorities in a folder.
    ASSERT_TRUE(QFile::copy(authority->certificateFile(), certs + QStringLiteral("/test-ca.pem")));
    // With the file variable gone, the folder is the one place named here from which the authority
    // can be known.
    env.unset("SSL_CERT_FILE");
    // The variable holds a list separated by colons. Its first folder is never created, so the
    // search has to go on past a missing one.
    env.set("SSL_CERT_DIR", (folders.path(QStringLiteral("nothing")) + u':' + certs).toLocal8Bit());
    twtest::PeerProcess peer;
    ASSERT_TRUE(server(peer, QStringLiteral("starttls")));
    twtest::DnsPeer dns;
    dns.domain(QStringLiteral("example.net"));
    // The preference of 10 puts the wrong name first, so its failure has to be overcome before the
    // right one is tried.
    dns.exchanger(QStringLiteral("example.net"), QStringLiteral("wrong.example.net"), 10);
    dns.exchanger(QStringLiteral("example.net"), QStringLiteral("right.example.net"), 20);
    dns.address(QStringLiteral("wrong.example.net"), QStringLiteral("127.0.0.1"));
    dns.address(QStringLiteral("right.example.net"), QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(dns.start()) << dns.problem().toStdString();
    setGlobal(QStringLiteral("connector"), QStringLiteral("dns1"), dns.server());
    setGlobal(QStringLiteral("connector"), QStringLiteral("dns2"), QStringLiteral("0.0.0.0"));
    twpdial::mdlRHSched::load_settings();
    carrier.tw_modem_settings = QStringLiteral("%1 STARTTLS").arg(peer.port());
    message();
    run();
    const QList<QJsonObject> mails = received();
    // Exactly one mail: the connection under the wrong name delivered nothing, and its failure did
    // not end the delivery.
    ASSERT_EQ(mails.size(), 1) << log().toStdString();
    EXPECT_TRUE(mails[0][QStringLiteral("tls")].toBool());
    EXPECT_TRUE(sent());
    const QStringList lines = logMessages();
    const qsizetype wrong = lines.indexOf(QStringLiteral("Trying host: wrong.example.net"));
    const qsizetype right = lines.indexOf(QStringLiteral("Trying host: right.example.net"));
    // The positions serve as iterator offsets below. A missing line would give -1 and a range that
    // starts before the list, so the test has to stop here.
    ASSERT_GE(wrong, 0) << log().toStdString();
    ASSERT_GT(right, wrong);
    // The failure has to be logged between the two attempts, which ties it to the wrong name; a
    // failure logged after the second attempt would not count.
    EXPECT_TRUE(std::any_of(lines.begin() + wrong, lines.begin() + right, [](const QString& l) {
        return l.startsWith(QStringLiteral("Unable to connect - "));
    })) << log().toStdString();
}

}  // namespace
}  // namespace nettest
