// The mail sender's run over scripted hosts: which hosts a message is offered to, what each
// outcome writes to the message and the carrier, and that no mail goes out in the clear when the
// carrier asks for encryption.
#include "scripted_tcp.h"
#include "tests/engine/engine_db_fixture.h"
#include "tests/support/lib/env_guard.h"

#include "twpdial/net/smtp_sender.h"
#include "twpdial/net/unique_number.h"

#include <QFile>
#include <QRegularExpression>
#include <optional>

namespace nettest {
namespace {

class SmtpSenderTest : public enginetest::EngineDbFixture {
protected:
    void SetUp() override
    {
        EngineDbFixture::SetUp();
        // No DNS server at all: the recipient's domain is tried by its name.
        env.set("TWP_RESOLV_CONF", folders.path(QStringLiteral("no-resolv.conf")).toLocal8Bit());
        twpdial::engineLog().setLevel(1);
        db->execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_alpha, "
                    "tw_remove_from) VALUES ('bob', 'Bob Smith', 'bob@example.net', 'Mail', 500, True, True)");
        twtest::addMessage(*db,
                           {.recipient = QStringLiteral("bob"),
                            .carrier = QStringLiteral("Mail"),
                            .message = QStringLiteral("Disk full\rOn host db1")});
        setGlobal(QStringLiteral("connector"), QStringLiteral("retries"), 2);
        twpdial::mdlRHSched::load_settings();
        carrier.tw_name = QStringLiteral("Mail");
        carrier.tw_modem_settings = QStringLiteral("25");
        carrier.tw_maxchars = 500;
        carrier.tw_relay_server = QStringLiteral("relay.test");
        auto& pass = twpdial::frmRHSched::pass();
        pass.carrier_name = QStringLiteral("Mail");
        pass.sender_name = QStringLiteral("Ops");
        pass.sender_address = QStringLiteral("pager@example.org");
        connections.makeTcp = [this]() -> std::unique_ptr<common::TcpControl> {
            if (used >= hosts.size())
                return std::make_unique<ScriptedTcp>();  // a host nobody scripted: never reached
            return std::make_unique<BorrowedTcp>(*hosts.at(used++));
        };
    }

    // A host that answers the greeting, Ehlo, Mail From and Rcpt To as given, then takes the mail.
    void host(const QByteArray& rcptReply, bool reachable = true)
    {
        auto tcp = std::make_unique<ScriptedTcp>();
        tcp->reachable = reachable;
        tcp->greet("220 mx\r\n");
        tcp->then("250 mx\r\n");
        tcp->then("250 ok\r\n");
        tcp->then(rcptReply);
        if (rcptReply.startsWith("250")) {
            tcp->then("354 go\r\n");
            tcp->then("250 queued\r\n");
        }
        tcp->then("221 bye\r\n");
        hosts.push_back(std::move(tcp));
    }
    void run()
    {
        twpdial::SmtpSender sender;
        sender.run(carrier, twpdial::frmRHSched::pass());
    }
    struct Row {
        bool sent, error;
        qint64 retries;
    };
    Row message()
    {
        platform::db::Recordset rs = db->query("SELECT tw_sent, tw_error, tw_retries FROM tw_messages");
        return {rs.flag("tw_sent"), rs.flag("tw_error"), rs.number("tw_retries")};
    }
    qint64 carrierRetries()
    {
        return db->query("SELECT tw_retries FROM tw_carriers WHERE tw_name = 'Mail'").number("tw_retries");
    }
    QStringList madeHosts() const
    {
        QStringList out;
        for (std::size_t i = 0; i < used; ++i)
            out << hosts.at(i)->host;
        return out;
    }

    twtest::EnvGuard env;
    twpdial::CarrierRow carrier;
    std::vector<std::unique_ptr<ScriptedTcp>> hosts;
    std::size_t used = 0;  // hosts handed out
};

TEST_F(SmtpSenderTest, TheRelayTakesTheMailWithItsSubject)
{
    twtest::addCarrier(*db, "Mail", "eml", 1);
    carrier.tw_relay_mail = true;
    host("250 ok\r\n");
    run();
    EXPECT_EQ(madeHosts(), QStringList{QStringLiteral("relay.test")});
    EXPECT_EQ(hosts.at(0)->port, 25);
    const QString text = QString::fromUtf8(hosts.at(0)->wire);
    EXPECT_TRUE(text.contains(QStringLiteral("Rcpt To:<bob@example.net>\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nSubject: Disk full\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n\r\nDisk full\r\nOn host db1\r\n.\r\n")));
    const Row r = message();
    EXPECT_TRUE(r.sent);
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(logMessages().join('\n').contains(QStringLiteral("SUCCESSFUL")));
}

TEST_F(SmtpSenderTest, OutcomesOverTheHostList)
{
    struct Case {
        const char* name;
        std::vector<std::pair<QByteArray, bool>> hosts;  // Rcpt reply, reachable
        Row expected;
        qint64 carrierRetries;
        const char* line;
    };
    const std::vector<Case> cases{
        {"451 on the domain, the relay takes it",
         {{"451 later\r\n", true}, {"250 ok\r\n", true}},
         {true, false, 0},
         0,
         "SUCCESSFUL"},
        {"451 everywhere: a retry",
         {{"451 later\r\n", true}, {"451 later\r\n", true}},
         {false, false, 1},
         0,
         "Failed Attempt"},
        {"550 fails for good",
         {{"550 unknown\r\n", true}, {"451 later\r\n", true}},
         {true, true, 0},
         0,
         "Permanent failure. Message will not be retried"},
        {"no server reached: the carrier counts", {{"", false}, {"", false}}, {false, false, 1}, 1, "Failed Attempt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db->execute("DELETE FROM tw_carriers");
        db->execute("DELETE FROM tw_messages");
        twtest::addMessage(*db,
                           {.recipient = QStringLiteral("bob"),
                            .carrier = QStringLiteral("Mail"),
                            .message = QStringLiteral("Disk full\rOn host db1")});
        twtest::addCarrier(*db, "Mail", "eml", 1);
        QFile::remove(globalFolder + QStringLiteral("TWP.log"));
        hosts.clear();
        used = 0;
        for (const auto& [reply, reachable] : c.hosts)
            host(reply, reachable);
        run();
        // Whatever the first host said, the next one is offered the message.
        EXPECT_EQ(madeHosts(), (QStringList{QStringLiteral("example.net"), QStringLiteral("relay.test")}));
        const Row r = message();
        EXPECT_EQ(r.sent, c.expected.sent);
        EXPECT_EQ(r.error, c.expected.error);
        EXPECT_EQ(r.retries, c.expected.retries);
        EXPECT_EQ(carrierRetries(), c.carrierRetries);
        EXPECT_TRUE(logMessages().join(QLatin1Char('\n')).contains(QString::fromLatin1(c.line)))
            << logMessages().join(QLatin1Char('\n')).toStdString();
    }
}

// A mail refused for its own address before any host is tried fails on its own: the run does not
// count against the carrier, so a carrier at its limit does not fail the mail waiting for its retry.
TEST_F(SmtpSenderTest, AnAddressRefusedBeforeAnyHostDoesNotCountAgainstTheCarrier)
{
    twtest::addCarrier(*db, "Mail", "eml", 1);
    db->execute("UPDATE tw_carriers SET tw_retries = 2");
    carrier.tw_retries = 2;  // one more failed run fails every pending message
    db->execute(QStringLiteral("PARAMETERS [1] DateTime; UPDATE tw_messages SET tw_retries = 1, tw_last_try = [1]"),
                {QDateTime::currentDateTime()});
    db->execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_alpha, "
                "tw_remove_from) VALUES ('gap', 'Gap Name', 'gap name@example.net', 'Mail', 500, True, True)");
    twtest::addMessage(
        *db, {.recipient = QStringLiteral("gap"), .carrier = QStringLiteral("Mail"), .message = QStringLiteral("x")});
    run();
    EXPECT_TRUE(madeHosts().isEmpty());
    const QString log = logMessages().join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("The address \"gap name@example.net\" holds \" \" (U+0020)")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Carrier retry limit reached"))) << log.toStdString();
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM tw_messages WHERE tw_recipient = 'gap' AND tw_error = True").toInt(), 1);
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM tw_messages WHERE tw_recipient = 'bob' AND tw_sent = False").toInt(), 1);
    EXPECT_EQ(carrierRetries(), 2);
}

TEST_F(SmtpSenderTest, EncryptionAskedForNeverFallsBackToTheClear)
{
    // Every host lacks STARTTLS: the mail waits, nothing but EHLO (and QUIT) went out in the clear.
    for (const char* port : {"2525 STARTTLS", "587", "25 STARTTLS"}) {
        SCOPED_TRACE(port);
        db->execute("DELETE FROM tw_carriers");
        db->execute("DELETE FROM tw_messages");
        twtest::addMessage(*db,
                           {.recipient = QStringLiteral("bob"),
                            .carrier = QStringLiteral("Mail"),
                            .message = QStringLiteral("Disk full\rOn host db1")});
        twtest::addCarrier(*db, "Mail", "eml", 1);
        carrier.tw_modem_settings = QString::fromLatin1(port);
        hosts.clear();
        used = 0;
        for (int i = 0; i < 2; ++i) {
            auto tcp = std::make_unique<ScriptedTcp>();
            tcp->greet("220 mx\r\n");
            tcp->then("250-mx\r\n250 AUTH PLAIN\r\n");
            tcp->then("221 bye\r\n");
            hosts.push_back(std::move(tcp));
        }
        run();
        ASSERT_EQ(used, 2u);
        for (const auto& h : hosts)
            EXPECT_EQ(h->wire, "EHLO example.org\r\nQUIT\r\n");
        EXPECT_EQ(hosts.at(0)->port, QString::fromLatin1(port).split(' ').first().toUShort());
        EXPECT_FALSE(message().sent);
        // No session was opened: the run counts as one that reached no server.
        EXPECT_EQ(carrierRetries(), 1);
        EXPECT_TRUE(logMessages().join('\n').contains(QStringLiteral("Failed Attempt")));
    }
}

TEST_F(SmtpSenderTest, TlsFromTheFirstByteThroughTheRelayByName)
{
    twtest::addCarrier(*db, "Mail", "eml", 1);
    carrier.tw_modem_settings = QStringLiteral("465 SSL/TLS");
    carrier.tw_relay_mail = true;
    carrier.tw_auth_type = 2;
    carrier.tw_auth_user = QStringLiteral("override@example.com");
    auto tcp = std::make_unique<ScriptedTcp>();
    tcp->greet("220 mx\r\n");
    for (const char* reply : {"250 mx\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n", "250 queued\r\n", "221 bye\r\n"})
        tcp->then(QByteArray(reply));
    hosts.push_back(std::move(tcp));
    run();
    ASSERT_EQ(used, 1u);
    const ScriptedTcp& h = *hosts.at(0);
    EXPECT_EQ(h.host, QStringLiteral("relay.test"));
    EXPECT_EQ(h.port, 465);
    EXPECT_EQ(h.tlsAt, 0);
    const QString wire = QString::fromUtf8(h.wire);
    // The override names the greeting's domain; the mail is from the engine's address.
    EXPECT_TRUE(wire.startsWith(QStringLiteral("EHLO example.com\r\nMAIL FROM:<pager@example.org>\r\n")));
    EXPECT_TRUE(wire.contains(QStringLiteral("\r\nSubject: Disk full\r\n")));
    EXPECT_TRUE(message().sent);
}

TEST_F(SmtpSenderTest, AMachineWithoutANetworkSaysSoAndTheNextHostIsTried)
{
    twtest::addCarrier(*db, "Mail", "eml", 1);
    host("250 ok\r\n", false);
    hosts.back()->noNetwork = true;
    host("250 ok\r\n");
    run();
    EXPECT_EQ(madeHosts(), (QStringList{QStringLiteral("example.net"), QStringLiteral("relay.test")}));
    const QString text = logMessages().join('\n');
    EXPECT_TRUE(text.contains(QStringLiteral("TCP/IP is not installed or operational on this computer\n"
                                             "Messages cannot be delivered over the Internet until this is resolved")))
        << text.toStdString();
    EXPECT_TRUE(message().sent);
}

TEST_F(SmtpSenderTest, APortTextThatIsNoPortEndsTheRunAsAFailedConnection)
{
    twtest::addCarrier(*db, "Mail", "eml", 1);
    carrier.tw_modem_settings = QStringLiteral("99999");
    host("250 ok\r\n");
    run();
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(carrierRetries(), 1);
    EXPECT_TRUE(logMessages().join('\n').contains(QStringLiteral("is not a port number")));
}

// Lines logged during a pass wait in memory, but never past a send: when the server gets a
// command, the log file already holds every line the engine wrote before it, so a kill from
// then on loses none of them. The scripted server answers at once, so no wait ever blocks.
TEST_F(SmtpSenderTest, EachCommandFindsTheLinesBeforeItInTheLogFile)
{
    twtest::addCarrier(*db, "Mail", "eml", 1);
    carrier.tw_relay_mail = true;
    twpdial::engineLog().setLevel(2);
    host("250 ok\r\n");
    QStringList fileAtSend;  // the log file's text as each command reached the server
    hosts.at(0)->onSend = [&](const QByteArray&) {
        QFile f(twpdial::engineLog().path());
        fileAtSend << (f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString());
    };
    {
        const twpdial::EngineLog::PassHold hold(twpdial::engineLog());
        run();
    }
    ASSERT_TRUE(message().sent);

    // For each command in the order sent: a line logged before it.
    const QStringList before = {
        QStringLiteral("Received:220 mx<13><10>"),  // Ehlo
        QStringLiteral("Sent:Ehlo "),  // Mail From
        QStringLiteral("Sent:Mail From:<pager@example.org><13><10>"),  // Rcpt To
        QStringLiteral("Sent:Rcpt To:<bob@example.net><13><10>"),  // Data
        QStringLiteral("Received:354 go<13><10>"),  // the mail's text and its end
        QStringLiteral("SUCCESSFUL"),  // Quit
    };
    ASSERT_EQ(fileAtSend.size(), before.size()) << hosts.at(0)->wire.toStdString();
    for (qsizetype i = 0; i < before.size(); ++i)
        EXPECT_TRUE(fileAtSend.at(i).contains(before.at(i))) << i << "\n" << fileAtSend.at(i).toStdString();
}

TEST_F(SmtpSenderTest, EachPacketsMessageIdHasItsOwnNumberOfOneDrawForTheMail)
{
    twtest::addCarrier(*db, "Mail", "eml", 1);
    carrier.tw_relay_mail = true;
    carrier.tw_maxchars = 40;
    db->execute("DELETE FROM tw_messages");
    twtest::addMessage(*db,
                       {.recipient = QStringLiteral("bob"),
                        .carrier = QStringLiteral("Mail"),
                        .message = QStringLiteral("Disk full\rThe volume /srv on the host db1 is at 99 per cent "
                                                  "and the volume /var is at 97 per cent")});
    db->execute("UPDATE tw_counters SET tw_unique = 41");
    auto tcp = std::make_unique<ScriptedTcp>();
    tcp->greet("220 mx\r\n");
    tcp->then("250 mx\r\n");
    for (int packet = 0; packet < 4; ++packet) {
        tcp->then("250 ok\r\n");
        tcp->then("250 ok\r\n");
        tcp->then("354 go\r\n");
        tcp->then("250 queued\r\n");
    }
    tcp->then("221 bye\r\n");
    hosts.push_back(std::move(tcp));
    run();
    ASSERT_TRUE(message().sent);

    const QString wire = QString::fromUtf8(hosts.at(0)->wire);
    QStringList numbers;
    static const QRegularExpression id(QStringLiteral("\r\nMessage-ID: <[0-9]+\\.([0-9]+)@"));
    for (auto m = id.globalMatch(wire); m.hasNext();)
        numbers << m.next().captured(1);
    const qint64 packets = wire.count(QStringLiteral("\r\nData\r\n"));
    ASSERT_GE(packets, 2) << wire.toStdString();
    QStringList expected;
    for (qint64 n = 42; n < 42 + packets; ++n)
        expected << QString::number(n);
    EXPECT_EQ(numbers, expected);
    // One draw of a stock for later mails too.
    EXPECT_EQ(db->scalar("SELECT tw_unique FROM tw_counters").toLongLong(), 41 + 64);
}

using UniqueBlocks = enginetest::EngineDbFixture;

// Runs are handed out of a stock of at least 64 numbers drawn at once; a run the stock cannot
// hold draws afresh, and a draw that would pass the top starts at one.
TEST_F(UniqueBlocks, RunsComeFromAStockDrawnAtOnceThatStartsAtOneWhereItWouldPassTheTop)
{
    struct Step {
        std::optional<qint64> stored;  // the counter set first, by another program
        qint32 count;
        qint32 first;
        qint64 storedAfter;
    };
    const Step steps[] = {
        {41, 3, 42, 105},
        {{}, 2, 45, 105},  // from the stock: no draw
        {{}, 100, 106, 205},  // more than the stock holds: a draw of its own length
        {1999999990, 1, 1, 64},  // the stock would pass the top
        {{}, 63, 2, 64},  // the rest of that stock
        {-5, 1, 1, 64},
        {{}, 0, 2, 64},  // at least one
        {10, 5000, 11, 2011},  // at most the packets a mail may have
        {1999999936, 1, 1999999937, 2000000000},  // a stock that ends at the top
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& c = steps[i];
        SCOPED_TRACE(i);
        if (c.stored)
            db->execute("UPDATE tw_counters SET tw_unique = ?", {*c.stored});
        EXPECT_EQ(twpdial::get_unique_block(c.count), c.first);
        EXPECT_EQ(db->scalar("SELECT tw_unique FROM tw_counters").toLongLong(), c.storedAfter);
    }
    // The single draw takes the counter itself, and starts at one past the top.
    EXPECT_EQ(twpdial::get_unique(), 1);
}

}  // namespace
}  // namespace nettest
