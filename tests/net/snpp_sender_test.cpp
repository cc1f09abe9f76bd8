// The SNPP sender against Debian's Net::SNPP::Server on 127.0.0.1 (LOGI added by the test
// peer): what the server took from each run, what each outcome writes to the message and the
// carrier, and the reconnection after the carrier's message limit.
#include "tests/engine/engine_db_fixture.h"
#include "tests/support/lib/peer_process.h"

#include "twpdial/net/snpp_sender.h"

namespace nettest {
namespace {

class SnppSenderTest : public enginetest::EngineDbFixture {
protected:
    void SetUp() override
    {
        EngineDbFixture::SetUp();
        // A real server answers in real time: the clock and the waits are the engine's own.
        platform::setClock(nullptr);
        platform::setWaiter(nullptr);
        twpdial::engineLog().setLevel(1);
        db->execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_alpha, "
                    "tw_remove_from) VALUES ('bob', 'Bob Smith', '5551234', 'Pages', 500, True, True)");
        db->execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_alpha, "
                    "tw_remove_from) VALUES ('eve', 'Eve Jones', '5559999', 'Pages', 500, True, True)");
        twtest::addCarrier(*db, "Pages", "snp", 1);
        setGlobal(QStringLiteral("connector"), QStringLiteral("retries"), 2);
        // Tries are stamped to the second: on the real clock a message tried in a run would fall
        // due again in that run when the run crosses a second, as it often does on a busy machine.
        setGlobal(QStringLiteral("connector"), QStringLiteral("retry_interval"), 3600);
        twpdial::mdlRHSched::load_settings();
        carrier.tw_name = QStringLiteral("Pages");
        carrier.tw_phone_number = QStringLiteral("127.0.0.1");
        carrier.tw_maxchars = 500;
        carrier.tw_auth_type = 1;
        carrier.tw_auth_pass = QStringLiteral(" letmein ");
        auto& pass = twpdial::frmRHSched::pass();
        pass.carrier_name = QStringLiteral("Pages");
        pass.sender_name = QStringLiteral("Ops");
        transcript = folders.path(QStringLiteral("snpp-transcript.txt"));
        pages = folders.path(QStringLiteral("snpp-pages.txt"));
    }

    bool server(const QStringList& extra = {})
    {
        peer = std::make_unique<twtest::PeerProcess>();
        const bool ok = peer->start(QStringLiteral("perl"),
                                    QStringList{twtest::PeerProcess::script(QStringLiteral("snpp_peer.pl")),
                                                QStringLiteral("--transcript"), transcript, QStringLiteral("--pages"),
                                                pages, QStringLiteral("--password"), QStringLiteral("letmein")}
                                        + extra);
        EXPECT_TRUE(ok) << peer->problem().toStdString();
        carrier.tw_modem_settings = QString::number(peer->port());
        return ok;
    }
    void message(const char* recipient, const QString& text)
    {
        twtest::addMessage(
            *db, {.recipient = QString::fromLatin1(recipient), .carrier = QStringLiteral("Pages"), .message = text});
    }
    void run()
    {
        QFile::remove(globalFolder + QStringLiteral("TWP.log"));
        twpdial::SnppSender sender;
        sender.run(carrier, twpdial::frmRHSched::pass());
    }
    static QStringList lines(const QString& file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    struct Row {
        bool sent, error;
        qint64 retries;
    };
    Row row(const char* recipient)
    {
        platform::db::Recordset rs = db->query(
            QStringLiteral("SELECT tw_sent, tw_error, tw_retries FROM tw_messages WHERE "
                           "tw_recipient = '%1'")
                .arg(QString::fromLatin1(recipient)));
        return {rs.flag("tw_sent"), rs.flag("tw_error"), rs.number("tw_retries")};
    }
    qint64 carrierRetries()
    {
        return db->query("SELECT tw_retries FROM tw_carriers WHERE tw_name = 'Pages'").number("tw_retries");
    }
    QString log() const { return logMessages().join(QLatin1Char('\n')); }
    // The retry interval passes before the dispatcher's next pass, which reads the carrier's
    // count afresh. The pending messages were deferred together, so they keep one stamp.
    void nextPass()
    {
        EXPECT_LE(db->scalar("SELECT COUNT(DISTINCT tw_last_try) FROM tw_messages WHERE tw_sent = False").toInt(), 1);
        db->execute(QStringLiteral("PARAMETERS [1] DateTime; UPDATE tw_messages SET tw_last_try = [1] WHERE tw_sent = "
                                   "False"),
                    {QDateTime::currentDateTime().addSecs(-7200)});
        carrier.tw_retries = carrierRetries();
    }

    std::unique_ptr<twtest::PeerProcess> peer;
    twpdial::CarrierRow carrier;
    QString transcript;
    QString pages;
};

TEST_F(SnppSenderTest, LoggedInPagesCarryTheirLinesAndDotsWhole)
{
    ASSERT_TRUE(server());
    message("bob", QStringLiteral("Disk full\r\n.\r\n.hidden line"));
    run();
    EXPECT_EQ(lines(pages), QStringList{QStringLiteral("5551234\tDisk full\\n.\\n.hidden line")});
    EXPECT_EQ(lines(transcript).first(), QStringLiteral("LOGI letmein"));
    EXPECT_TRUE(row("bob").sent);
    EXPECT_FALSE(row("bob").error);
    EXPECT_EQ(carrierRetries(), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("Login accepted")));
    EXPECT_FALSE(log().contains(QStringLiteral("letmein")));
}

TEST_F(SnppSenderTest, ARefusedDataSendsMess)
{
    ASSERT_TRUE(server({QStringLiteral("--refuse-data")}));
    message("bob", QStringLiteral("Disk full\r\n  on   db1"));
    run();
    EXPECT_EQ(lines(pages), QStringList{QStringLiteral("5551234\tDisk full on db1")});
    EXPECT_TRUE(lines(transcript).contains(QStringLiteral("MESS Disk full on db1")));
    EXPECT_TRUE(row("bob").sent);
}

TEST_F(SnppSenderTest, ARejectedPinFailsAtOnceAndTheNextMessageBeginsWithReset)
{
    ASSERT_TRUE(server({QStringLiteral("--reject-pin"), QStringLiteral("5551234")}));
    message("bob", QStringLiteral("first"));
    message("eve", QStringLiteral("second"));
    run();
    const Row bob = row("bob");
    EXPECT_TRUE(bob.sent);
    EXPECT_TRUE(bob.error);
    EXPECT_TRUE(row("eve").sent);
    EXPECT_FALSE(row("eve").error);
    const QString text = log();
    EXPECT_TRUE(
        text.contains(QStringLiteral("The carrier rejected the recipient's ID/PIN number\nMessage not accepted\n"
                                     "Permanent failure. Message will not be retried")))
        << text.toStdString();
    const QStringList commands = lines(transcript);
    const qsizetype rese = commands.indexOf(QStringLiteral("RESE"));
    ASSERT_GE(rese, 0);
    EXPECT_EQ(commands.at(rese + 1), QStringLiteral("PAGE 5559999"));
}

// The server keeps the pager ids of a failed SEND: without the reset, the next message would go
// to the failed message's pager as well.
TEST_F(SnppSenderTest, APacketNotAcceptedEndsTheMessageAndTheNextOneBeginsWithAReset)
{
    ASSERT_TRUE(server({QStringLiteral("--refuse-text"), QStringLiteral("FAILME")}));
    carrier.tw_maxchars = 30;
    message("bob", QStringLiteral("alpha bravo charlie FAILME delta echo foxtrot golf hotel india"));
    message("eve", QStringLiteral("next"));
    run();
    ASSERT_TRUE(log().contains(QStringLiteral("Message broken into 4 packets"))) << log().toStdString();
    const QStringList taken = lines(pages);
    ASSERT_EQ(taken.size(), 2) << taken.join(u'\n').toStdString();
    EXPECT_TRUE(taken[0].startsWith(QStringLiteral("5551234\t1of4:")));
    EXPECT_EQ(taken[1], QStringLiteral("5559999\tnext"));
    const QStringList commands = lines(transcript);
    EXPECT_EQ(commands.count(QStringLiteral("PAGE 5551234")), 2);  // packets 3 and 4 never went
    const qsizetype rese = commands.indexOf(QStringLiteral("RESE"));
    ASSERT_GT(rese, 0) << commands.join(u'\n').toStdString();
    EXPECT_EQ(commands.value(rese - 1), QStringLiteral("SEND"));
    EXPECT_EQ(commands.value(rese + 1), QStringLiteral("PAGE 5559999"));
    // 554 to SEND is final.
    EXPECT_TRUE(row("bob").sent);
    EXPECT_TRUE(row("bob").error);
    EXPECT_TRUE(row("eve").sent);
    EXPECT_FALSE(row("eve").error);
}

TEST_F(SnppSenderTest, TheMessageLimitReconnectsAndGoesOnWithThePacketInHand)
{
    ASSERT_TRUE(server());
    carrier.tw_maxchars = 30;
    carrier.tw_message_limit = 2;
    message("bob", QStringLiteral("alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo"));
    run();
    const QStringList taken = lines(pages);
    ASSERT_GE(taken.size(), 3) << log().toStdString();
    const QString count = QString::number(taken.size());
    for (qsizetype i = 0; i < taken.size(); ++i)
        EXPECT_TRUE(taken.at(i).startsWith(QStringLiteral("5551234\t%1of%2:").arg(i + 1).arg(count)))
            << taken.at(i).toStdString();
    EXPECT_TRUE(row("bob").sent);
    // A log-on for every two packets: each new connection goes on with the packet in hand, no
    // reset before it.
    const QStringList commands = lines(transcript);
    EXPECT_EQ(commands.count(QStringLiteral("LOGI letmein")), (taken.size() + 1) / 2);
    EXPECT_FALSE(commands.contains(QStringLiteral("RESE")));
    EXPECT_TRUE(log().contains(QStringLiteral("Carrier message limit reached, Reconnecting...")));
}

// Each is refused in the words of every refused identifier: the ID with what cannot be shown as
// its code point, and the character by its code point, never blanked out.
TEST_F(SnppSenderTest, PagerIdsThatCouldEndTheCommandAreNeverSent)
{
    ASSERT_TRUE(server());
    struct Case {
        const char* id;
        const char* why;
    };
    const std::vector<Case> cases{
        {"555 1234", "The pager ID \"555 1234\" holds \" \" (U+0020)"},
        {"555\r\nQUIT", "The pager ID \"555<U+000D><U+000A>QUIT\" holds the control character U+000D"},
        {"5552\x01"
         "05",
         "The pager ID \"5552<U+0001>05\" holds the control character U+0001"},
        {"<5551234>", "The pager ID \"<5551234>\" holds \"<\" (U+003C)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        db->execute(QStringLiteral("PARAMETERS [1] Text; UPDATE tw_recipients SET tw_id = [1] WHERE tw_name = 'bob'"),
                    {QString::fromLatin1(c.id)});
        db->execute("DELETE FROM tw_messages");
        message("bob", QStringLiteral("text"));
        run();
        EXPECT_TRUE(row("bob").sent);
        EXPECT_TRUE(row("bob").error);
        EXPECT_TRUE(lines(pages).isEmpty());
        EXPECT_FALSE(lines(transcript).join('\n').contains(QStringLiteral("PAGE 555")));
        EXPECT_TRUE(log().contains(QString::fromLatin1(c.why) + QStringLiteral(", which an SNPP command cannot carry")))
            << log().toStdString();
    }
}

// A pager ID the PAGE command cannot carry as it stands (beyond ASCII) fails its message for good
// with the ID and the character named: nothing of it reaches the server, neither with "?" in
// place of the character nor as code-page bytes. An ASCII ID on the same carrier goes out as stored.
TEST_F(SnppSenderTest, PagerIdsBeyondAsciiFailNamedAndNothingOfThemReachesTheServer)
{
    ASSERT_TRUE(server());
    struct Case {
        QString id;
        QString shown;  // as the log shows it
        const char* point;
    };
    const std::vector<Case> cases{
        {QStringLiteral("5552\u041601"), QStringLiteral("5552<U+0416>01"), "0416"},
        {QStringLiteral("\u041f\u0415\u0419\u0414\u0416\u0415\u0420"),
         QStringLiteral("<U+041F><U+0415><U+0419><U+0414><U+0416><U+0415><U+0420>"), "041F"},
        {QStringLiteral("5552\u20ac02"), QStringLiteral("5552<U+20AC>02"), "20AC"},
        {QStringLiteral("m\u00fcller03"), QStringLiteral("m<U+00FC>ller03"), "00FC"},
        {QStringLiteral("5552\U0001F60004"), QStringLiteral("5552<U+1F600>04"), "1F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        QFile::remove(transcript);
        db->execute(QStringLiteral("UPDATE tw_recipients SET tw_id = '%1' WHERE tw_name = 'bob'").arg(c.id));
        db->execute("DELETE FROM tw_messages");
        message("bob", QStringLiteral("text"));
        run();
        const Row r = row("bob");
        EXPECT_TRUE(r.sent);
        EXPECT_TRUE(r.error);
        EXPECT_TRUE(lines(pages).isEmpty());
        QFile wire(transcript);
        const QByteArray commands = wire.open(QIODevice::ReadOnly) ? wire.readAll() : QByteArray();
        EXPECT_FALSE(commands.contains("PAGE")) << commands.toStdString();
        const QString reason = QStringLiteral(
                                   "The pager ID \"%1\" holds the character U+%2, which an SNPP command cannot carry")
                                   .arg(c.shown, QLatin1String(c.point));
        EXPECT_TRUE(logMessages().contains(twpdial::escapeLogText(reason))) << log().toStdString();
        EXPECT_FALSE(log().contains(QStringLiteral("SUCCESSFUL")));
    }

    db->execute("UPDATE tw_recipients SET tw_id = '5552000' WHERE tw_name = 'bob'");
    db->execute("DELETE FROM tw_messages");
    message("bob", QStringLiteral("text"));
    run();
    EXPECT_TRUE(row("bob").sent);
    EXPECT_FALSE(row("bob").error);
    EXPECT_TRUE(lines(transcript).contains(QStringLiteral("PAGE 5552000")));
    EXPECT_EQ(lines(pages), QStringList{QStringLiteral("5552000\ttext")});
}

// A password the LOGI command cannot carry is never sent, altered or not: the carrier is used
// without a login, as after a login it refused, and a server that takes pages without one takes
// them. The log says why, naming the password, never showing it.
TEST_F(SnppSenderTest, APasswordTheCommandCannotCarryIsNotSentAndThePagesGoOut)
{
    struct Case {
        QString password;
        const char* kind;
    };
    const std::vector<Case> cases{
        {QStringLiteral("l\u0435tmein"), "a character beyond printable ASCII"},  // a Cyrillic "e"
        {QStringLiteral("let\x01mein"), "a control character (U+0001)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QFile::remove(transcript);
        QFile::remove(pages);
        ASSERT_TRUE(server());
        db->execute("DELETE FROM tw_messages");
        message("bob", QStringLiteral("text"));
        message("eve", QStringLiteral("text"));
        carrier.tw_auth_pass = c.password;
        QFile::remove(globalFolder + QStringLiteral("TWP.log"));
        twpdial::SnppSender sender;
        dispatch("snp", sender, carrier, {});
        const QStringList commands = lines(transcript);
        EXPECT_FALSE(commands.join(u'\n').contains(QStringLiteral("LOGI"))) << commands.join(u'\n').toStdString();
        EXPECT_EQ(lines(pages), (QStringList{QStringLiteral("5551234\ttext"), QStringLiteral("5559999\ttext")}));
        for (const char* recipient : {"bob", "eve"}) {
            EXPECT_TRUE(row(recipient).sent) << recipient;
            EXPECT_FALSE(row(recipient).error) << recipient;
        }
        EXPECT_TRUE(logMessages().contains(
            QStringLiteral("The password holds %1, which an SNPP command cannot carry").arg(QLatin1String(c.kind))))
            << log().toStdString();
        EXPECT_TRUE(logMessages().contains(QStringLiteral("Login not sent")));
        EXPECT_EQ(carrierRetries(), 0);
        EXPECT_FALSE(log().contains(QStringLiteral("tmein")));
    }
}

TEST_F(SnppSenderTest, APortTextThatIsNoPortEndsTheRunAsAFailedConnection)
{
    for (const char* port : {"abc", "0", "70000", ""}) {
        SCOPED_TRACE(port);
        db->execute("UPDATE tw_carriers SET tw_retries = 0");
        db->execute("DELETE FROM tw_messages");
        message("bob", QStringLiteral("text"));
        carrier.tw_modem_settings = QString::fromLatin1(port);
        run();
        EXPECT_EQ(carrierRetries(), 1);
        EXPECT_FALSE(row("bob").sent);
        EXPECT_TRUE(log().contains(QStringLiteral("is not a port number"))) << log().toStdString();
    }
}

// A run that delivered nothing counts against the carrier, whatever kept it from delivering; the
// message it was offered spends its own try as well.
TEST_F(SnppSenderTest, RunsThatDeliverNothingCountAgainstTheCarrier)
{
    struct Case {
        const char* name;
        QStringList options;
        bool queued;  // a message is due
        const char* line;
        qint64 messageRetries;
    };
    const std::vector<Case> cases{
        {"a 421 greeting", {QStringLiteral("--greeting-421")}, true, "SNPP not present on host", 0},
        {"a refused pin",
         {QStringLiteral("--reject-pin"), QStringLiteral("5551234")},
         true,
         "Permanent failure. Message will not be retried",
         0},
        {"a 421 to SEND",
         {QStringLiteral("--busy-text"), QStringLiteral("text")},
         true,
         "Failed Attempt To:Bob Smith",
         1},
        {"a connection lost at SEND",
         {QStringLiteral("--drop-text"), QStringLiteral("text")},
         true,
         "Failed Attempt To:Bob Smith",
         1},
        {"an empty queue", {}, false, "SNPP Session Started", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db->execute("DELETE FROM tw_messages");
        db->execute("UPDATE tw_carriers SET tw_retries = 0");
        QFile::remove(transcript);
        ASSERT_TRUE(server(c.options));
        if (c.queued)
            message("bob", QStringLiteral("text"));
        run();
        EXPECT_EQ(carrierRetries(), 1);
        EXPECT_TRUE(log().contains(QString::fromLatin1(c.line))) << log().toStdString();
        if (c.queued) {
            EXPECT_EQ(row("bob").retries, c.messageRetries);
        }
    }
    // Nothing listening: the same.
    peer.reset();
    db->execute("DELETE FROM tw_messages");
    db->execute("UPDATE tw_carriers SET tw_retries = 0");
    message("bob", QStringLiteral("text"));
    run();
    EXPECT_EQ(carrierRetries(), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("Unable to connect to carrier")));
}

// Pages refused for their own pager ID fail on their own: no connection is made for them and
// the carrier's count stays, so a good page waiting for its retry after a 421 is not failed at the
// carrier's limit, and goes out when its turn comes. A refused page among others on a connection
// is refused there as before.
TEST_F(SnppSenderTest, PagesRefusedForTheirOwnIdNeitherConnectNorTakeAGoodCarrierToItsLimit)
{
    ASSERT_TRUE(server({QStringLiteral("--busy-text"), QStringLiteral("good")}));
    message("bob", QStringLiteral("good page"));
    run();
    ASSERT_EQ(carrierRetries(), 1);
    ASSERT_EQ(row("bob").retries, 1);

    db->execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_alpha, "
                "tw_remove_from) VALUES ('gap', 'Gap Id', '555 0105', 'Pages', 500, True, True)");
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        QFile::remove(transcript);
        message("gap", QStringLiteral("page %1").arg(i));
        carrier.tw_retries = carrierRetries();
        run();
        EXPECT_TRUE(lines(transcript).isEmpty()) << lines(transcript).join(u'\n').toStdString();
        EXPECT_FALSE(log().contains(QStringLiteral("Connected to"))) << log().toStdString();
        EXPECT_TRUE(log().contains(QStringLiteral("The pager ID \"555 0105\" holds \" \" (U+0020)")));
        EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM tw_messages WHERE tw_recipient = 'gap' AND tw_error = True").toInt(),
                  i);
        EXPECT_EQ(carrierRetries(), 1);
        EXPECT_FALSE(row("bob").sent);
    }

    // The good page's turn: a server that takes it.
    ASSERT_TRUE(server());
    nextPass();
    message("gap", QStringLiteral("page 4"));
    run();
    EXPECT_TRUE(row("bob").sent);
    EXPECT_FALSE(row("bob").error);
    EXPECT_EQ(lines(pages), QStringList{QStringLiteral("5551234\tgood page")});
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM tw_messages WHERE tw_recipient = 'gap' AND tw_error = True").toInt(), 4);
    EXPECT_EQ(carrierRetries(), 0);
}

// A gateway that greets and answers 421 to every SEND: each run counts against the carrier, and
// at its limit every pending message fails.
TEST_F(SnppSenderTest, AGatewayAnswering421ToEverySendReachesTheCarriersLimit)
{
    ASSERT_TRUE(server({QStringLiteral("--busy-text"), QStringLiteral("page")}));
    message("bob", QStringLiteral("page one"));
    message("eve", QStringLiteral("page two"));
    for (const qint64 expected : {1, 2}) {
        SCOPED_TRACE(expected);
        run();
        EXPECT_EQ(carrierRetries(), expected);
        EXPECT_FALSE(log().contains(QStringLiteral("Carrier retry limit reached"))) << log().toStdString();
        nextPass();
    }
    run();
    EXPECT_TRUE(log().contains(QStringLiteral("Carrier retry limit reached. Marking pending messages as bad")))
        << log().toStdString();
    for (const char* name : {"bob", "eve"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(row(name).sent);
        EXPECT_TRUE(row(name).error);
    }
    EXPECT_EQ(carrierRetries(), 0);
    EXPECT_EQ(lines(transcript).count(QStringLiteral("busy 421")), 3);
    EXPECT_TRUE(lines(pages).isEmpty());
}

// Seven pages, the first in the queue answered 421 at its SEND (which ends the connection's
// work): the run counts against the carrier and its pages wait together; at the next pass the six
// the carrier was never offered go ahead of the refused one and are delivered.
TEST_F(SnppSenderTest, APageRefusedWithA421DoesNotKeepTheOthersFromTheirTurn)
{
    ASSERT_TRUE(server({QStringLiteral("--busy-text"), QStringLiteral("BUSY")}));
    const QStringList names{"a1", "b2", "c3", "d4", "e5", "f6", "g7"};
    for (qsizetype i = 0; i < names.size(); ++i) {
        db->execute(QStringLiteral("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, "
                                   "tw_alpha, tw_remove_from) VALUES ('%1', 'Person %1', '55500%2', 'Pages', 500, "
                                   "True, True)")
                        .arg(names.at(i))
                        .arg(i));
        message(names.at(i).toLatin1().constData(),
                i == 0 ? QStringLiteral("BUSY line") : QStringLiteral("page %1").arg(i));
    }

    run();
    ASSERT_TRUE(lines(transcript).contains(QStringLiteral("busy 421"))) << lines(transcript).join(u'\n').toStdString();
    EXPECT_TRUE(lines(pages).isEmpty());
    EXPECT_EQ(row("a1").retries, 1);
    for (const QString& name : names.mid(1)) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(row(name.toLatin1().constData()).sent);
        EXPECT_EQ(row(name.toLatin1().constData()).retries, 0);
    }
    EXPECT_EQ(carrierRetries(), 1);

    nextPass();
    run();
    EXPECT_EQ(lines(pages).size(), 6) << lines(pages).join(u'\n').toStdString();
    for (const QString& name : names.mid(1)) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(row(name.toLatin1().constData()).sent);
        EXPECT_FALSE(row(name.toLatin1().constData()).error);
    }
    EXPECT_FALSE(row("a1").sent);
    EXPECT_EQ(carrierRetries(), 0);
}

}  // namespace
}  // namespace nettest
