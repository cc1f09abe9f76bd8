// The TAP sender through the dispatcher, the real serial-port module, a fake modem on a pty and a
// TAP terminal that checks every block against the protocol.
#include "delivery_fixture.h"

#include "common/modem_port.h"
#include "tests/support/lib/tap_terminal.h"
#include "twpdial/engine/engine_log.h"

#include <algorithm>

namespace taptest {
namespace {

using Answer = twtest::TapTerminal::Answer;
using Reply = twtest::FakeModem::Reply;

// Drives TAP deliveries and judges them from several sides: the pages and blocks the terminal
// received, the commands the modem saw, the log lines on the monitor, and the message and carrier
// rows left in the database. A test typically changes those rows or scripts the modem and
// terminal, queues messages, calls pass() and then checks. SetUp() makes the terminal the far end
// of the fake modem and stores one carrier and one recipient, so a plain addMessage(msg()) has
// somewhere to go. Scripted answers and row changes outlast a pass, which is why tests that loop
// over cases reset them.
class TapTest : public DeliveryFixture {
protected:
    void SetUp() override
    {
        // The base comes first because the lines below already use the modem and the database.
        DeliveryFixture::SetUp();
        modem.setFarEnd(&terminal);
        addCarrier(carrier);
        addRecipient({});
    }
    void TearDown() override
    {
        // The terminal belongs to this class and is destroyed before the members of the base, so
        // the modem has to drop its pointer to it while both still exist.
        modem.setFarEnd(nullptr);
        DeliveryFixture::TearDown();
    }
    // The terminal collects protocol errors while the run goes on instead of stopping it.
    // Comparing with an empty list prints the errors themselves on failure, and EXPECT lets the
    // remaining checks of the test run.
    void expectCleanProtocol() const { EXPECT_EQ(terminal.violations, QStringList()); }

    Carrier carrier;
    twtest::TapTerminal terminal;
};

// The plain case from end to end: one message, one block, one call. The later tests check just the
// parts of this sequence that their own condition changes.
TEST_F(TapTest, AMessageReachesTheTerminalAndIsMarkedSent)
{
    twpdial::engineLog().setLevel(0);
    const qint64 id = addMessage(msg());
    pass();

    expectCleanProtocol();
    ASSERT_EQ(terminal.pages.size(), 1);
    EXPECT_EQ(terminal.pages[0].pagerId, "1234");
    // The block carries the sender's name and a colon before the text. A recipient with
    // tw_remove_from set gets the text without that prefix, as the next test shows.
    EXPECT_EQ(terminal.pages[0].message, "Desk:Hello");
    EXPECT_EQ(terminal.pages[0].blocks, 1);
    EXPECT_EQ(terminal.signOffs, 1);

    const Row r = row(id);
    EXPECT_TRUE(r.sent);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.retries, 0);
    // A message starts out with "intake" as its sender. Working on it replaces that with "Desk",
    // so this field also tells whether the sender ever got as far as this message.
    EXPECT_EQ(r.from, "Desk");
    EXPECT_EQ(modem.dialled(), QList<QByteArray>{"5551234"});
    EXPECT_TRUE(modem.commands().contains("ATH0"));
    EXPECT_FALSE(modem.inCall());

    // The run's log is compared as a whole from the line of equals signs on, so a line added,
    // dropped, reworded or moved anywhere in the sequence fails here.
    EXPECT_EQ(linesFrom(QString(40, u'=')),
              (QStringList{QString(40, u'='),
                           "Start connection to carrier: Pager Co",
                           "Connect using TAP protocol",
                           "Setting communication parameters",
                           "Attempting to reset modem",
                           "Modem reset",
                           "Dialing carrier",
                           "Waiting for connection",
                           "Connected to carrier",
                           "Waiting for protocol initialization",
                           "TAP protocol detected",
                           "Automatic TAP mode accepted",
                           QString(40, u'-'),
                           "Working on message to: Ann Smith from: Desk",
                           "Formatting message",
                           "Message contained in single block",
                           "Sending block",
                           "Block sent successfully",
                           "SUCCESSFUL To:Ann Smith Frm:Desk Msg:Hello",
                           "Hanging up modem",
                           "Modem hung up"}));
    // The status texts for the main window are a separate channel from the log. The run ends with
    // an empty text after "Disconnecting", so no old status is left standing.
    EXPECT_EQ(mainWindow.texts(platform::ipc::COPYDATA_STATUS),
              (QStringList{"Connecting to\r\nPager Co", "Connected to\r\nPager Co", "Sending to\r\nAnn Smith",
                           "Disconnecting", ""}));
    // At log level 0 the result line reaches the file, the detail lines only the monitor.
    QFile file(globalFolder + QStringLiteral("TWP.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.contains("SUCCESSFUL To:Ann Smith Frm:Desk Msg:Hello"));
    EXPECT_FALSE(written.contains("Formatting message"));
}

TEST_F(TapTest, ALongMessageGoesInPacketsOfBlocksWithControlCharactersEscaped)
{
    // The carrier's 600 characters are the limit that splits the text. The recipient's limit is
    // raised to 2000 so that it does not interfere, and the sender prefix is switched off so that
    // a packet begins with its "1of2:" counter.
    db->execute(QStringLiteral("UPDATE tw_carriers SET tw_maxchars = 600"));
    db->execute(QStringLiteral("UPDATE tw_recipients SET tw_maxchars = 2000, tw_remove_from = true"));
    QString text;
    // The loop stops at 906 characters: 60 for word0 to word9, 630 for word10 to word99 and 216
    // for the next 27 words. The 35 characters appended below make 941, too many for one packet of
    // 600 but few enough for two, and they fall into the second packet.
    for (int i = 0; text.size() < 900; ++i)
        text += QStringLiteral("word%1 ").arg(i);
    text += QStringLiteral("end\r\nline\ttab \x1b esc \x1f us \x15 nak caf\u00e9");
    addMessage(msg(text));
    pass();

    expectCleanProtocol();
    ASSERT_EQ(terminal.pages.size(), 2);
    EXPECT_TRUE(logged("Message broken into 2 smaller messages"));
    EXPECT_TRUE(logged("Working on message 1 of 2"));
    EXPECT_TRUE(logged("Message broken into 3 blocks"));
    // The counter is part of the packet and takes up room in it, so the 600 characters of the
    // limit include "1of2:".
    EXPECT_TRUE(terminal.pages[0].message.startsWith("1of2:word0 word1 "));
    EXPECT_TRUE(terminal.pages[1].message.startsWith("2of2:"));
    EXPECT_EQ(terminal.pages[0].blocks, 3);  // 598 characters in blocks of 244
    // The second packet carries the control characters as sent, the accented letter as "~".
    EXPECT_TRUE(terminal.pages[1].message.endsWith("end\r\nline\ttab \x1b esc \x1f us \x15 nak caf~"));
    // Each packet is a page of its own, its first block carrying the pager id.
    EXPECT_EQ(terminal.pages[1].pagerId, "1234");
    // On the wire the line break was SUB "M" SUB "J".
    bool escaped = false;
    // The pages hold the text after the terminal has undone the escapes, so the escaped form has
    // to be looked for in the raw blocks. A control character goes out as SUB and the character
    // 0x40 higher: CR 0x0D becomes "M" (0x4D), LF 0x0A becomes "J" (0x4A) and TAB 0x09 becomes "I"
    // (0x49).
    for (const QByteArray& b : terminal.blocks)
        escaped = escaped || b.contains("end\x1aM\x1aJline\x1aItab");
    EXPECT_TRUE(escaped);
}

// Each case scripts the terminal's answers to the blocks of the first message and queues a second
// message behind it. The second one shows whether the connection survived the answer.
TEST_F(TapTest, RepliesOfTheTerminalDecideTheOutcome)
{
    struct Case {
        const char* name;
        QList<Answer> answers;
        int retriesBefore;
        // A message given up for good is also marked sent, with error set beside it, so that it
        // leaves the queue. Sent without error means delivered; neither flag means it waits for
        // another try.
        bool sent, error;
        qint64 retries;
        QStringList lines;
        bool carrierFailed;  // the run ends with the carrier failure step
    };
    // Three NAKs use up one try of the message, not three. Starting from 0 the message is left
    // with 1 retry and stays queued; starting from 2 the same answers reach the limit, and it is
    // closed as failed with its count back at 0. RS skips the counting and fails the message on
    // the first try.
    const QList<Case> cases = {
        {"NAK then ACK",
         {Answer::Nak, Answer::Ack},
         0,
         true,
         false,
         0,
         {"Checksum error. Retrying block", "Block sent successfully"},
         false},
        {"three NAKs",
         {Answer::Nak, Answer::Nak, Answer::Nak},
         0,
         false,
         false,
         1,
         {"Checksum error. Retrying block", "Checksum error. Retrying block", "Checksum error. Retrying block"},
         false},
        {"three NAKs at the retry limit",
         {Answer::Nak, Answer::Nak, Answer::Nak},
         2,
         true,
         true,
         0,
         {"Checksum error. Retrying block", "Message retry limit reached", "FAILED To:Ann Smith Frm:Desk Msg:first"},
         false},
        {"RS",
         {Answer::Rs},
         0,
         true,
         true,
         0,
         {"Bad ID/PIN, or bad message content: Permanent failure",
          "The recipient's ID/PIN number was rejected, or the message is too long", "Message retry limit reached",
          "FAILED To:Ann Smith Frm:Desk Msg:first"},
         false},
        {"ESC EOT", {Answer::Disconnect}, 0, false, false, 1, {"Disconnect requested by carrier. Disconnecting"}, true},
        {"silence", {Answer::Silent}, 0, false, false, 1, {"No response from carrier. Disconnecting"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db->execute(QStringLiteral("DELETE FROM tw_messages"));
        // The ESC EOT case leaves the carrier's count at 1. Without this reset the silence case
        // after it would end at 2 instead of the expected 1.
        db->execute(QStringLiteral("UPDATE tw_carriers SET tw_retries = 0"));
        monitor.lines.clear();
        terminal.pages.clear();
        // The answers are used up in order, one per block. Once the list is empty the terminal
        // accepts blocks again, which is how the second message gets through in the cases that
        // keep the connection.
        terminal.blockAnswers = c.answers;
        const qint64 first = addMessage(msg(QStringLiteral("first")).withRetries(c.retriesBefore));
        const qint64 second = addMessage(msg(QStringLiteral("second")));
        const QDateTime before = clock.now();
        pass();
        terminal.blockAnswers.clear();

        expectCleanProtocol();
        const Row r = row(first);
        EXPECT_EQ(r.sent, c.sent);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.retries, c.retries);
        // The time of the last try matters for a message that stays queued, so it is checked for
        // those cases and not for the closed ones.
        if (!c.sent) {
            EXPECT_GE(r.lastTry, before);
        }
        // The search for a line starts where the one before it was found, so the expected lines
        // have to appear in this order while other log lines may stand between them.
        qsizetype at = 0;
        for (const QString& line : c.lines) {
            at = monitor.lines.indexOf(line, at);
            EXPECT_GE(at, 0) << line.toStdString();
        }
        // The FAILED line belongs to a message closed with an error. One that merely goes back to
        // the queue must not log it.
        EXPECT_EQ(logged(QStringLiteral("FAILED To:Ann Smith Frm:Desk Msg:first")), c.error);
        EXPECT_FALSE(logged(QStringLiteral("Failed Attempt To:Ann Smith Frm:Desk Msg:first")));
        // After a fatal reply the other message waits for the next pass, its own tries untouched;
        // otherwise it goes out on the same connection.
        EXPECT_EQ(row(second).sent, !c.carrierFailed);
        EXPECT_EQ(row(second).retries, 0);
        EXPECT_EQ(carrierField(QStringLiteral("tw_retries")).toInt(), c.carrierFailed ? 1 : 0);
        EXPECT_TRUE(logged(QStringLiteral("Modem hung up")));
    }
}

// A carrier at its retry limit that ends the connection after a message, or stops answering,
// fails every pending message of its own, due or not.
TEST_F(TapTest, ACarrierAtItsRetryLimitFailsAllItsPendingMessages)
{
    // Added once, outside the loop, because the loop clears the messages and leaves the recipients
    // in place.
    addRecipient(Recipient::named(QStringLiteral("bob"), QStringLiteral("Bob Jones"), QStringLiteral("77")));
    for (const Answer answer : {Answer::Disconnect, Answer::Silent}) {
        SCOPED_TRACE(answer == Answer::Disconnect ? "ESC EOT" : "silence");
        db->execute(QStringLiteral("DELETE FROM tw_messages"));
        // One below the limit: the single failure in this pass raises the count from 2 to 3, and
        // the carrier's pending messages are failed instead of being kept for later.
        db->execute(QStringLiteral("UPDATE tw_carriers SET tw_retries = 2"));
        monitor.lines.clear();
        const qint64 first = addMessage(msg());
        const qint64 second = addMessage(msg(QStringLiteral("later")).to(QStringLiteral("bob")));
        // This message names a recipient that has no record but brings its own PIN. It must be
        // failed along with the others, and the log then shows the PIN where the recipient's name
        // would stand.
        const qint64 pinned = addMessage(
            msg(QStringLiteral("ad hoc")).to(QStringLiteral("gone")).withPin(QStringLiteral("9999")));
        terminal.blockAnswers = {answer};
        pass();
        terminal.blockAnswers.clear();

        EXPECT_TRUE(logged("Carrier retry limit reached. Marking pending messages as bad"));
        // The sender was working on this message when the connection ended, so its line says
        // "Desk". The other two were never started and still show "intake".
        EXPECT_TRUE(logged("FAILED To:Ann Smith Frm:Desk Msg:Hello"));
        EXPECT_TRUE(logged("FAILED To:Bob Jones Frm:intake Msg:later"));
        EXPECT_TRUE(logged("FAILED To:9999 Frm:intake Msg:ad hoc"));
        for (qint64 id : {first, second, pinned}) {
            EXPECT_TRUE(row(id).sent);
            EXPECT_TRUE(row(id).error);
        }
        // With its pending messages closed the carrier starts again from 0, so messages queued
        // later get the full number of tries.
        EXPECT_EQ(carrierField(QStringLiteral("tw_retries")).toInt(), 0);
    }
}

// A delivered page shows the carrier works: it sets the carrier's count back to 0 in the run, and
// a connection the carrier ends after it counts from there, not from the count the pass began
// with. Counting from that one would fail for good every pending page of a carrier at its limit
// that has just delivered.
TEST_F(TapTest, AConnectionEndedAfterADeliveredPageCountsFromZero)
{
    db->execute(QStringLiteral("UPDATE tw_carriers SET tw_retries = 2"));
    const qint64 first = addMessage(msg(QStringLiteral("first")));
    const qint64 second = addMessage(msg(QStringLiteral("second")));
    const qint64 third = addMessage(msg(QStringLiteral("third")));
    // The first page takes the carrier from 2 to 0 and the disconnect on the second takes it to 1,
    // below the limit. The third message is not attempted and stays in the queue.
    terminal.blockAnswers = {Answer::Ack, Answer::Disconnect};
    pass();
    terminal.blockAnswers.clear();

    EXPECT_TRUE(row(first).sent);
    EXPECT_FALSE(row(first).error);
    EXPECT_FALSE(row(second).sent);
    EXPECT_EQ(row(second).retries, 1);
    EXPECT_FALSE(row(third).sent);
    EXPECT_FALSE(logged("Carrier retry limit reached. Marking pending messages as bad"));
    EXPECT_EQ(carrierField(QStringLiteral("tw_retries")).toInt(), 1);
}

// Trouble before the log-on is accepted is charged to nobody: the message keeps its retry count
// and its original sender, and the carrier's count stays at 0. A reconnection that fails later in
// the run is treated differently, see AReconnectionThatFailsCountsAsACarrierFailure.
TEST_F(TapTest, FailedConnectionsLeaveTheQueueAndTheCarrierAlone)
{
    struct Case {
        const char* name;
        // Runs after the loop has restored the normal replies, so a case sets up its one fault and
        // nothing else.
        std::function<void()> arrange;
        QStringList lines;
    };
    const QList<Case> cases = {
        {"busy line",
         [&] { modem.on("ATD*", Reply::busy()); },
         {"Tidewell Pro was unable to to talk to your modem",
          "Please check your modem port setting (Tools->Setup->Modem)", "Unable to connect to carrier",
          "Hanging up modem"}},
        {"modem never answers",
         [&] { modem.on("AT*", Reply::silence()); },
         {"Attempting to reset modem", "Tidewell Pro was unable to to talk to your modem",
          "Unable to connect to carrier", "Hanging up modem"}},
        {"terminal never asks for the id",
         [&] { terminal.idAfterCarriageReturns = 99; },
         {"Connected to carrier", "Waiting for protocol initialization", "Hanging up modem", "Modem hung up"}},
        {"log-on refused",
         [&] { terminal.logonAnswers = {Answer::Nak}; },
         {"TAP protocol detected", "Hanging up modem", "Modem hung up"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        monitor.lines.clear();
        // The scripted replies stay in force from one case to the next. Without this block the
        // busy line or the silent modem would still be there in the cases that follow and hide
        // what those are meant to test.
        modem.on("AT*", Reply::ok());
        modem.on("ATD*", Reply::connect());
        modem.on("ATH*", Reply::ok());
        terminal.idAfterCarriageReturns = 1;
        terminal.logonAnswers.clear();
        c.arrange();
        const qint64 id = addMessage(msg());
        pass();

        qsizetype at = 0;
        for (const QString& line : c.lines) {
            at = monitor.lines.indexOf(line, at);
            EXPECT_GE(at, 0) << line.toStdString();
        }
        EXPECT_FALSE(logged(QStringLiteral("Automatic TAP mode accepted")));
        EXPECT_FALSE(row(id).sent);
        EXPECT_EQ(row(id).retries, 0);
        EXPECT_EQ(row(id).from, "intake");
        EXPECT_EQ(carrierField(QStringLiteral("tw_retries")).toInt(), 0);
        EXPECT_TRUE(terminal.pages.isEmpty());
        // The message is still pending after a failed connection and would be picked up again by
        // the pass of the next case.
        db->execute(QStringLiteral("DELETE FROM tw_messages"));
    }
}

// A silent modem gets three resets and two hang-up commands before the sender gives up. Since no
// hang-up was confirmed, "Modem hung up" is not logged, and the port is closed rather than kept
// open for the next run.
TEST_F(TapTest, AModemThatNeverAnswersHasItsPortClosed)
{
    modem.on("AT*", Reply::silence());
    addMessage(msg());
    pass();
    EXPECT_EQ(count(QStringLiteral("Attempting to reset modem")), 3);
    EXPECT_FALSE(logged(QStringLiteral("Modem hung up")));
    EXPECT_FALSE(twpdial::frmRHSched::pass().port_open);
    EXPECT_EQ(modem.commands().count("ATH0"), 2);
}

TEST_F(TapTest, APortThatCannotBeOpenedEndsTheRunAtOnce)
{
    // The resolver supplies the device path for a port number. A path that does not exist makes
    // the open itself fail, before the modem can receive a command.
    common::modCOMM::setPortPathResolver([](int) { return QStringLiteral("/nonexistent/tty"); });
    const qint64 id = addMessage(msg());
    pass();
    // Nothing may follow the open error: no reset, no dialling and no hang-up, as there is no port
    // to send them through.
    EXPECT_EQ(linesFrom(QStringLiteral("Setting communication parameters")),
              (QStringList{"Setting communication parameters", "Unable to open COM3 - port in use or doesn't exist"}));
    EXPECT_FALSE(row(id).sent);
    EXPECT_EQ(row(id).retries, 0);
    EXPECT_TRUE(modem.commands().isEmpty());
}

// With a limit of 2 and three messages of one block, the first call carries two pages and the
// second call one. The change of connection must neither lose a message nor send one twice, hence
// exactly three pages.
TEST_F(TapTest, TheMessageLimitHangsUpAndLogsOnAgain)
{
    db->execute(QStringLiteral("UPDATE tw_carriers SET tw_message_limit = 2"));
    const qint64 a = addMessage(msg(QStringLiteral("one")));
    const qint64 b = addMessage(msg(QStringLiteral("two")));
    const qint64 c = addMessage(msg(QStringLiteral("three")));
    pass();

    expectCleanProtocol();
    EXPECT_EQ(terminal.pages.size(), 3);
    EXPECT_EQ(modem.dialled().size(), 2);
    EXPECT_EQ(terminal.calls, 2);
    EXPECT_EQ(terminal.logons.size(), 2);
    EXPECT_EQ(count(QStringLiteral("Carrier message limit reached, Reconnecting...")), 1);
    // Two pages before the reconnection, one after it.
    const QStringList after = linesFrom(QStringLiteral("Carrier message limit reached, Reconnecting..."));
    EXPECT_EQ(after.count(QStringLiteral("Block sent successfully")), 1);
    for (qint64 id : {a, b, c})
        EXPECT_TRUE(row(id).sent);
}

// "Desk:" and 600 characters make 605, which is three blocks of 244, 244 and 117. One message
// alone causes two calls here, so the limit is reached inside the packet. The page must arrive
// with all three blocks on one connection, and the limit must not force a third call, or such a
// packet could never be delivered.
TEST_F(TapTest, APacketLongerThanTheLimitStartsAgainWholeOnTheNewConnection)
{
    db->execute(QStringLiteral("UPDATE tw_carriers SET tw_message_limit = 1, tw_maxchars = 700"));
    db->execute(QStringLiteral("UPDATE tw_recipients SET tw_maxchars = 700"));
    const qint64 id = addMessage(msg(QString(600, u'x')));
    pass();

    expectCleanProtocol();
    ASSERT_EQ(terminal.pages.size(), 1);
    EXPECT_EQ(terminal.pages[0].blocks, 3);
    EXPECT_EQ(terminal.pages[0].message, "Desk:" + QByteArray(600, 'x'));
    EXPECT_EQ(modem.dialled().size(), 2);
    EXPECT_TRUE(row(id).sent);
}

TEST_F(TapTest, AReconnectionThatFailsCountsAsACarrierFailure)
{
    db->execute(QStringLiteral("UPDATE tw_carriers SET tw_message_limit = 1"));
    // The first dial connects and the ones after it find the line busy, so the first message is
    // delivered and the reconnection for the second fails.
    modem.on("ATD*", {Reply::connect(), Reply::busy()});
    const qint64 a = addMessage(msg(QStringLiteral("one")));
    const qint64 b = addMessage(msg(QStringLiteral("two")));
    pass();

    EXPECT_TRUE(row(a).sent);
    EXPECT_FALSE(row(b).sent);
    // Unlike a first connection that fails, this one is charged to both the waiting message and
    // the carrier.
    EXPECT_EQ(row(b).retries, 1);
    EXPECT_EQ(carrierField(QStringLiteral("tw_retries")).toInt(), 1);
    EXPECT_EQ(modem.dialled().size(), 4);  // one call, then three tries of the reconnection
    // The hang-up at the message limit sends no sign-off, and no later call got as far as one.
    EXPECT_EQ(terminal.signOffs, 0);
}

TEST_F(TapTest, TheLogOnCarriesThePasswordOnlyWhenTheCarrierAsksForOne)
{
    db->execute(QStringLiteral("UPDATE tw_carriers SET tw_auth_type = 1, tw_auth_pass = 'SECRET'"));
    terminal.password = "SECRET";
    // At this level the log also shows the data sent on the line, which is where a password could
    // leak out.
    twpdial::engineLog().setLevel(2);
    addMessage(msg());
    pass();
    expectCleanProtocol();
    EXPECT_EQ(terminal.pages.size(), 1);
    EXPECT_FALSE(monitor.lines.join(u'\n').contains(QStringLiteral("SECRET")));
    // The mask has four stars although the password has six characters, so the log does not give
    // away its length either.
    EXPECT_TRUE(logged(QStringLiteral("Sent:<ESC>PG1****<CR>")));

    // The password stays stored in the carrier's row. The log-on must leave it out because of the
    // type alone.
    db->execute(QStringLiteral("UPDATE tw_carriers SET tw_auth_type = 0"));
    // Puts the delivered message back in the queue for the second pass.
    db->execute(QStringLiteral("UPDATE tw_messages SET tw_sent = false"));
    terminal.password.clear();
    terminal.pages.clear();
    clock.advanceMs(60000);
    pass();
    expectCleanProtocol();
    EXPECT_EQ(terminal.logons.last(), "\x1bPG1\r");
}

// A pager ID a block cannot carry as it stands (the protocol has seven bits) fails its message for
// good with the ID and the character named; no block of it reaches the terminal, neither with "?"
// in place of the character nor with a byte beyond seven bits, and the run goes on with the next
// message, whose ASCII ID goes out as stored.
TEST_F(TapTest, PagerIdsBeyondAsciiFailNamedAndNoBlockOfThemIsSent)
{
    struct Case {
        QString id;
        QString shown;  // as the log shows it
        // The first character of the ID that is not ASCII, as the log message names it. In the
        // second case every character is beyond ASCII and the first one, U+041F, is reported.
        const char* point;
    };
    // The cases cover different ways to go wrong. U+00FC fits in one byte but not in seven bits,
    // and U+1F600 takes two UTF-16 units in a QString, yet must be reported as one character and
    // not as half of a surrogate pair.
    const QList<Case> cases = {
        {QStringLiteral("5551\u0416"), QStringLiteral("5551<U+0416>"), "0416"},
        {QStringLiteral("\u041f\u0415\u0419\u0414\u0416"), QStringLiteral("<U+041F><U+0415><U+0419><U+0414><U+0416>"),
         "041F"},
        {QStringLiteral("5551\u20ac"), QStringLiteral("5551<U+20AC>"), "20AC"},
        {QStringLiteral("5551\u00fc"), QStringLiteral("5551<U+00FC>"), "00FC"},
        {QStringLiteral("5551\U0001F600"), QStringLiteral("5551<U+1F600>"), "1F600"},
    };
    QList<qint64> ids;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QString name = QStringLiteral("r%1").arg(i);
        addRecipient(Recipient::named(name, QStringLiteral("Person %1").arg(i), cases.at(i).id));
        ids << addMessage(msg().to(name));
    }
    // Queued last, so it is reached only if the run gets past every rejected message before it.
    const qint64 fine = addMessage(msg());
    pass();

    expectCleanProtocol();
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases.at(i);
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_TRUE(row(ids.at(i)).sent);
        EXPECT_TRUE(row(ids.at(i)).error);
        // The expected line goes through the same escaping function as the log text, so the
        // comparison does not depend on how that function treats the rest of the line.
        EXPECT_TRUE(logged(twpdial::escapeLogText(
            QStringLiteral("The pager ID \"%1\" holds the character U+%2, which a TAP block cannot carry")
                .arg(c.shown, QLatin1String(c.point)))))
            << monitor.lines.join(u'\n').toStdString();
    }
    EXPECT_FALSE(monitor.lines.join(u'\n').contains(QStringLiteral("Checksum error")));
    // The one block belongs to the message with the ASCII ID, which proves that the rejected ones
    // put nothing on the line.
    EXPECT_EQ(terminal.blocks.size(), 1);
    ASSERT_EQ(terminal.pages.size(), 1);
    EXPECT_EQ(terminal.pages[0].pagerId, "1234");
    EXPECT_TRUE(row(fine).sent);
    EXPECT_FALSE(row(fine).error);
}

// The sender has to repeat its carriage return until the prompt comes. The terminal asks for the
// ID once, on the third.
TEST_F(TapTest, TheIdPromptMayComeAfterSeveralCarriageReturns)
{
    terminal.idAfterCarriageReturns = 3;
    addMessage(msg());
    pass();
    EXPECT_EQ(terminal.pages.size(), 1);
    EXPECT_EQ(terminal.idRequests, 1);
}

TEST_F(TapTest, AnAutoInitStringIsFoundAndStored)
{
    db->execute(QStringLiteral("UPDATE tw_carriers SET tw_init_string = '(auto)'"));
    // Rejecting this candidate makes the search go on to a string the modem accepts. That string
    // replaces "(auto)" in the carrier's row, so the next run need not search.
    modem.on("AT&F0Q0V1X4&D2&B1&K0&M0&N2", Reply::error());
    addMessage(msg());
    pass();
    EXPECT_TRUE(logged(QStringLiteral("Auto detecting modem init string")));
    EXPECT_EQ(carrierField(QStringLiteral("tw_init_string")).toString(), "AT&FQ0V1X4&D2N0+MS=V22,0");
    EXPECT_EQ(terminal.pages.size(), 1);

    // A modem that takes none of them leaves the carrier at "(auto)".
    db->execute(QStringLiteral("UPDATE tw_carriers SET tw_init_string = '(auto)'"));
    // The pattern rejects every string that begins with "AT&", the one found above included.
    modem.on("AT&*", Reply::error());
    addMessage(msg());
    pass();
    EXPECT_EQ(carrierField(QStringLiteral("tw_init_string")).toString(), "(auto)");
}

// Two messages that cannot be sent stand ahead of two that can. The bad ones are closed with an
// error, without costing the connection or the messages behind them.
TEST_F(TapTest, TheRunGoesOnPastMessagesItCannotSend)
{
    addRecipient(Recipient::named(QStringLiteral("num"), QStringLiteral("Numeric"), QStringLiteral("55")).numeric());
    // This recipient has no record and the message brings no PIN, so there is no number to page.
    const qint64 missing = addMessage(msg(QStringLiteral("lost")).to(QStringLiteral("nobody")));
    const qint64 empty = addMessage(msg(QString()).to(QStringLiteral("num")));
    const qint64 numeric = addMessage(msg(QStringLiteral("Call 4711")).to(QStringLiteral("num")));
    const qint64 fine = addMessage(msg());
    pass();

    expectCleanProtocol();
    EXPECT_TRUE(logged("No recipient record for message. Marking message as bad"));
    EXPECT_TRUE(logged("FAILED To:nobody Frm:intake Msg:lost"));
    EXPECT_TRUE(logged("Message text is empty. Nothing to send to a numeric pager"));
    for (qint64 id : {missing, empty}) {
        EXPECT_TRUE(row(id).sent);
        EXPECT_TRUE(row(id).error);
    }
    EXPECT_EQ(row(missing).from, "intake");
    EXPECT_TRUE(row(numeric).sent);
    EXPECT_TRUE(row(fine).sent);
    ASSERT_EQ(terminal.pages.size(), 2);
    // For a numeric pager "Call 4711" is reduced to its digits, while the "Desk:" prefix stays.
    EXPECT_EQ(terminal.pages[0].message, "Desk:4711");
    EXPECT_EQ(terminal.pages[0].pagerId, "55");
}

// Runs the sender directly instead of through pass(), so the settings are loaded here and the
// context and carrier row are filled by hand.
TEST_F(TapTest, AnEmptyQueueStillLogsOnSignsOffAndHangsUp)
{
    twpdial::mdlRHSched::load_settings();
    // The sender and its port come from the factory in the pass the test makes.
    twpdial::PassContext own;
    own.factory = &connections;
    own.port_number = kPort;
    own.carrier_name = carrier.name;
    // The name hides the fixture's row() within this test. The values come from the stored
    // carrier, so the sender sees the same settings as in a normal pass.
    twpdial::CarrierRow row;
    row.tw_name = carrier.name;
    row.tw_phone_number = carrier.phone;
    row.tw_modem_settings = carrier.settings;
    row.tw_maxchars = carrier.maxchars;
    row.tw_dial_type = QStringLiteral("tap");
    connections.sender(QStringLiteral("tap"))->run(row, own);
    EXPECT_EQ(terminal.signOffs, 1);
    EXPECT_TRUE(logged(QStringLiteral("Modem hung up")));
    EXPECT_TRUE(terminal.pages.isEmpty());
}

TEST_F(TapTest, AClosedMainWindowEndsTheRunAfterTheCurrentMessage)
{
    const qint64 a = addMessage(msg(QStringLiteral("one")));
    const qint64 b = addMessage(msg(QStringLiteral("two")));
    // Closes the window at the moment the first message is announced, so the sender finds it gone
    // while that message is under way. The message is still completed, the second stays queued
    // with no try counted, and the call ends with a proper sign-off.
    mainWindow.onSend = [&](quint32, const QString& text) {
        if (text.startsWith(QStringLiteral("Sending to")))
            mainWindow.alive = false;
    };
    pass();
    EXPECT_TRUE(row(a).sent);
    EXPECT_FALSE(row(b).sent);
    EXPECT_EQ(row(b).retries, 0);
    EXPECT_EQ(terminal.signOffs, 1);
    EXPECT_TRUE(logged(QStringLiteral("Modem hung up")));
}

// The fake modem's port, with the opens and settings recorded.
class RecordingPort : public common::ModemPort {
public:
    explicit RecordingPort(common::ModemPort& inner) : m_inner(inner) {}
    int CommOpen(const QString& device, const QString& settings) override
    {
        calls << QStringLiteral("open ") + device + QLatin1Char(' ') + settings;
        return m_inner.CommOpen(device, settings);
    }
    int CommSet(const QString& settings) override
    {
        calls << QStringLiteral("set ") + settings;
        return m_inner.CommSet(settings);
    }
    int CommClose() override
    {
        calls << QStringLiteral("close");
        return m_inner.CommClose();
    }
    int CommRead(QByteArray& data, int maximum) override { return m_inner.CommRead(data, maximum); }
    int CommWrite(const QByteArray& data) override { return m_inner.CommWrite(data); }
    int CommReadCD(int mask, bool& state) override { return m_inner.CommReadCD(mask, state); }
    int CommSetLine(int line, bool state) override { return m_inner.CommSetLine(line, state); }
    void CommWaitInput(qint64 ms) override { m_inner.CommWaitInput(ms); }
    // One entry per call, in order: "open" with device and settings, "set" with settings, or
    // "close".
    QStringList calls;

private:
    // Not owned. The wrapped port has to outlive this object.
    common::ModemPort& m_inner;
};

// Three passes show when the port is opened, when it is merely given new settings and when it is
// closed.
TEST_F(TapTest, ThePortStaysOpenAndTakesEachCarriersSettings)
{
    RecordingPort recording(port);
    connections.port = &recording;
    Carrier fast = carrier;
    // Equal in priority, the carriers are served by name: "Pager Co" first.
    fast.name = QStringLiteral("Zippy Co");
    fast.settings = QStringLiteral("9600,n,8,1");
    addCarrier(fast);
    Recipient bob = Recipient::named(QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("42"));
    bob.carrier = fast.name;
    addRecipient(bob);
    addMessage(msg());
    // Both the recipient and the message name the second carrier, so this page goes out in that
    // carrier's run.
    Message toBob = msg(QStringLiteral("fast"));
    toBob.recipient = QStringLiteral("bob");
    toBob.carrier = fast.name;
    addMessage(toBob);
    pass();

    // The second carrier gets a "set" on the open port, not a second "open", and nothing closes
    // the port at the end of the pass. The carrier's "9600,n,8,1" reaches the port in the long
    // form with baud, parity, data and stop.
    EXPECT_EQ(terminal.pages.size(), 2);
    EXPECT_EQ(
        recording.calls,
        (QStringList{"open \\\\.\\COM3 baud=1200 parity=e data=7 stop=1", "set baud=9600 parity=n data=8 stop=1"}));

    // With connector.close_com_on_hangup the port is closed after each hang-up.
    recording.calls.clear();
    setting(QStringLiteral("close_com_on_hangup"), 1);
    addMessage(msg(QStringLiteral("again")));
    pass();
    // The port still had the other carrier's settings.
    EXPECT_EQ(recording.calls, (QStringList{"set baud=1200 parity=e data=7 stop=1", "close"}));
    EXPECT_FALSE(twpdial::frmRHSched::pass().port_open);
    recording.calls.clear();
    addMessage(msg(QStringLiteral("once more")));
    pass();
    // The port was closed by the pass before, so the settings go in with the open and no separate
    // "set" is needed.
    EXPECT_EQ(recording.calls, (QStringList{"open \\\\.\\COM3 baud=1200 parity=e data=7 stop=1", "close"}));
    EXPECT_EQ(terminal.pages.size(), 4);
    // The recording port is a local and ends with this function, while the connections live on in
    // the fixture. The checks above use EXPECT throughout; an ASSERT that failed would return
    // early and leave a dangling pointer behind.
    connections.port = &port;
}

}  // namespace
}  // namespace taptest
