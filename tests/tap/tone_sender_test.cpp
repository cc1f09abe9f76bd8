// The touch-tone sender through the dispatcher, the real serial-port module and a fake modem on
// a pty that answers a dial ending with ";" once it has dialled.
#include "delivery_fixture.h"

namespace taptest {
namespace {

using Reply = twtest::FakeModem::Reply;

// One numeric recipient on a tone carrier, with a modem that completes its calls unless a test
// replaces the "ATD*" reply. The dial string is built from the prefix "9,", the number, the wait
// string, the message's characters and a closing ";".
class ToneTest : public DeliveryFixture {
protected:
    void SetUp() override
    {
        DeliveryFixture::SetUp();
        Carrier c;
        c.name = QStringLiteral("Tones");
        // Whatever follows "tone-" is the wait string, here ",,@", dialled between the number and
        // the message.
        c.dialType = QStringLiteral("tone-,,@");
        // Deliberately unlike the 1200,n,8,1 that the first test expects in the log: a tone call
        // does not use the carrier's own line settings.
        c.settings = QStringLiteral("2400,e,7,1");
        addCarrier(c);
        Recipient r;
        r.carrier = c.name;
        r.id = QStringLiteral("555-123");
        r.alpha = false;
        // Without the sender's name in front, the text to be dialled is just the message.
        r.removeFrom = true;
        addRecipient(r);
        setting(QStringLiteral("dial_prefix"), QStringLiteral("9,"));
        // The modem says OK once it has dialled the number, waited for silence and sent the tones.
        modem.on("ATD*", Reply::ok().after(6000));
    }
    // Queues a message for the tone carrier; retries presets the count of failed attempts it
    // already has, so a test can start close to the limit.
    qint64 addTones(const QString& text, int retries = 0)
    {
        Message m = msg(text);
        m.carrier = QStringLiteral("Tones");
        m.retries = retries;
        return addMessage(m);
    }
};

TEST_F(ToneTest, APageDialsTheNumberTheWaitStringAndTheDigits)
{
    const qint64 id = addTones(QStringLiteral("42#"));
    pass();

    EXPECT_EQ(modem.dialled(), QList<QByteArray>{"9,555-123,,@42#;"});
    const Row r = row(id);
    EXPECT_TRUE(r.sent);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.from, "Desk");
    // The first command is skipped, as the log lines below cover the reset; after it come one dial
    // command and one hang-up, and nothing else.
    EXPECT_EQ(modem.commands().mid(1), (QList<QByteArray>{"ATDT9,555-123,,@42#;", "ATH0"}));
    // The lines are compared as one list, so their order counts too: parameters are set before the
    // reset, and the success line comes only after the hang-up.
    EXPECT_EQ(linesFrom(QString(40, u'=')),
              (QStringList{QString(40, u'='), "Start connection to carrier: Tones",
                           "Working on message from Desk to Ann Smith", "Deliver using touch tones",
                           "Formatting message", "Setting communication parameters (1200,n,8,1)",
                           "Attempting to reset modem", "modem reset", "Sending touch tones: ATDT9,555-123,,@42#;<13>",
                           "Hanging up modem", "Modem hung up", "SUCCESSFUL To:Ann Smith Frm:Desk Msg:42#"}));
    EXPECT_EQ(mainWindow.texts(platform::ipc::COPYDATA_STATUS),
              (QStringList{"Connecting to\r\nTones", "Sending to\r\nAnn Smith", "Disconnecting", ""}));
    EXPECT_EQ(carrierField(QStringLiteral("tw_retries"), QStringLiteral("Tones")).toInt(), 0);
}

TEST_F(ToneTest, AnAdHocRecipientIsDialledAtTheMessagesPin)
{
    // With an ad hoc recipient the message's pin takes the place of the stored id 555-123, and the
    // log names the pin instead of Ann Smith.
    db->execute(QStringLiteral("UPDATE tw_recipients SET tw_ad_hoc = true"));
    Message m = msg(QStringLiteral("7#"));
    m.carrier = QStringLiteral("Tones");
    m.pin = QStringLiteral("444");
    addMessage(m);
    pass();
    EXPECT_EQ(modem.dialled(), QList<QByteArray>{"9,444,,@7#;"});
    EXPECT_TRUE(logged(QStringLiteral("SUCCESSFUL To:444 Frm:Desk Msg:7#")));
}

TEST_F(ToneTest, ADialThatEndsEarlyIsAFailedAttemptAndTheNextMessageIsDialled)
{
    struct Case {
        const char* name;
        Reply reply;
        QString line;
    };
    // An OK that comes at once is as much a failure as silence, since the modem cannot have
    // dialled, waited and sent the tones by then; both end with the same line. The first two
    // replies come after more than three seconds and are reported by what the modem said.
    const QList<Case> cases = {
        {"no dial tone", Reply::noDialtone().after(1500 + 3000), "No dialtone"},
        {"busy", Reply::busy().after(5000), "Line is busy"},
        {"answer within the first three seconds", Reply::ok(), "Timed out waiting for silence"},
        {"no answer", Reply::silence(), "Timed out waiting for silence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        monitor.lines.clear();
        // The failed message of the previous case would still be pending and would use up a reply
        // meant for this one.
        db->execute(QStringLiteral("DELETE FROM tw_messages"));
        // The replies are used in order: the first message gets the case's reply, the second a
        // normal completion.
        modem.on("ATD*", {c.reply, Reply::ok().after(6000)});
        const qint64 first = addTones(QStringLiteral("11#"));
        const qint64 second = addTones(QStringLiteral("22#"));
        // Taken after both messages are stored, so a lastTry at or after it was written by the
        // attempt itself.
        const QDateTime before = clock.now();
        pass();

        const Row r = row(first);
        EXPECT_FALSE(r.sent);
        EXPECT_EQ(r.retries, 1);
        EXPECT_GE(r.lastTry, before);
        const QStringList lines = linesFrom(c.line);
        // Stops here when lines are missing, so that the comparison below works on a full set of
        // four.
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines.mid(0, 4),
                  (QStringList{c.line, "Tidewell Pro was unable to to talk to your modem",
                               "Please check your modem port setting (Tools->Setup->Modem)",
                               "Failed Attempt To:Ann Smith Frm:Desk Msg:11#"}));
        // No hang-up after an early end; the next message starts with a fresh reset.
        EXPECT_EQ(count(QStringLiteral("Hanging up modem")), 1);
        EXPECT_TRUE(row(second).sent);
    }
}

TEST_F(ToneTest, TheThirdFailedCallOfAMessageIsFinal)
{
    // Replaces the completing reply from SetUp, so the call fails.
    modem.on("ATD*", Reply::busy().after(4000));
    // Two failures are already on record, so the one in this pass is the third. The message is
    // then marked both sent and in error, which takes it out of the queue without a delivery.
    const qint64 id = addTones(QStringLiteral("11#"), 2);
    pass();
    EXPECT_TRUE(row(id).sent);
    EXPECT_TRUE(row(id).error);
    EXPECT_EQ(linesFrom(QStringLiteral("Message retry limit reached")),
              (QStringList{"Message retry limit reached", "FAILED To:Ann Smith Frm:Desk Msg:11#"}));
}

TEST_F(ToneTest, AModemThatNeverAnswersIsResetThreeTimes)
{
    // Not even the reset is answered, so the sender gives up before dialling. The three resets
    // together count as one failed attempt of the message.
    modem.on("AT*", Reply::silence());
    const qint64 id = addTones(QStringLiteral("11#"));
    pass();
    EXPECT_EQ(count(QStringLiteral("Attempting to reset modem")), 3);
    EXPECT_TRUE(logged(QStringLiteral("Tidewell Pro was unable to to talk to your modem")));
    EXPECT_EQ(row(id).retries, 1);
    EXPECT_TRUE(modem.dialled().isEmpty());
}

TEST_F(ToneTest, APortThatWillNotOpenEndsTheRunAndChangesNothing)
{
    // The path does not exist, so opening the port fails before any command can be sent.
    common::modCOMM::setPortPathResolver([](int) { return QStringLiteral("/nonexistent/tty"); });
    const qint64 first = addTones(QStringLiteral("11#"));
    // This message is one failure short of the limit: if an unopened port counted as an attempt,
    // it would be written off here.
    const qint64 second = addTones(QStringLiteral("22#"), 2);
    const QDateTime tried = row(second).lastTry;
    // Whatever the carrier's count, its queue is not written off for a port of this machine.
    for (int carrierRetries : {0, 2, 7}) {
        db->execute(QStringLiteral("UPDATE tw_carriers SET tw_retries = ?"), {carrierRetries});
        pass();
        // One line for two waiting messages: the run stops at the first failed open instead of
        // trying the port again for the second.
        EXPECT_EQ(count(QStringLiteral("Unable to open COM3 - port in use or doesn't exist")), 1);
        EXPECT_FALSE(logged(QStringLiteral("Carrier retry limit reached. Marking pending messages as bad")));
        for (auto [id, retries] : {std::pair{first, 0}, std::pair{second, 2}}) {
            const Row r = row(id);
            EXPECT_FALSE(r.sent);
            EXPECT_FALSE(r.error);
            EXPECT_EQ(r.retries, retries);
        }
        // An unchanged time of last try shows that the message was not even deferred.
        EXPECT_EQ(row(second).lastTry, tried);
        // The carrier's count is neither raised nor cleared, whether it starts at 0, 2 or 7.
        EXPECT_EQ(carrierField(QStringLiteral("tw_retries"), QStringLiteral("Tones")).toInt(), carrierRetries);
        // The count of exactly one line above is per pass, so each round needs an empty log.
        monitor.lines.clear();
    }
}

TEST_F(ToneTest, AMessageWithNothingToDialFails)
{
    db->execute(QStringLiteral("UPDATE tw_recipients SET tw_remove_from = true"));
    const qint64 id = addTones(QString());
    pass();
    EXPECT_TRUE(logged(QStringLiteral("Message text is empty. Nothing to dial")));
    // An empty text fails for good in its first pass, since another try would have nothing to dial
    // either.
    EXPECT_TRUE(row(id).error);
    // The text is checked before the modem is touched, so not even a reset is sent.
    EXPECT_TRUE(modem.commands().isEmpty());
}

// A number a dial command cannot carry as it stands is never dialled: its message fails for good
// with the number and the character named, and the next message is dialled as stored.
TEST_F(ToneTest, ANumberBeyondAsciiFailsNamedAndIsNeverDialled)
{
    struct Case {
        QString number;
        QString shown;  // as the log shows it
        const char* point;
    };
    // U+00B9 lies within Latin-1 and the Arabic-Indic characters are decimal digits in Unicode, so
    // neither a Latin-1 conversion nor a Unicode digit test would keep them out. Where several
    // characters are unfit, the line names one code point.
    const QList<Case> cases = {
        {QStringLiteral("555-\u0416"), QStringLiteral("555-<U+0416>"), "0416"},
        {QStringLiteral("555-\u00b9"), QStringLiteral("555-<U+00B9>"), "00B9"},
        {QStringLiteral("\u0665\u0665\u0665"), QStringLiteral("<U+0665><U+0665><U+0665>"),
         "0665"},  // Arabic-Indic digits
    };
    db->execute(QStringLiteral("UPDATE tw_recipients SET tw_ad_hoc = true"));
    QList<qint64> ids;
    for (const Case& c : cases) {
        Message m = msg(QStringLiteral("42#"));
        m.carrier = QStringLiteral("Tones");
        m.pin = c.number;
        // Kept in the order of the cases, so the checks below can pair each id with its case by
        // index.
        ids << addMessage(m);
    }
    Message plain = msg(QStringLiteral("7#"));
    plain.carrier = QStringLiteral("Tones");
    plain.pin = QStringLiteral("444");
    const qint64 fine = addMessage(plain);
    pass();

    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases.at(i);
        SCOPED_TRACE(c.number.toStdString());
        EXPECT_TRUE(row(ids.at(i)).sent);
        EXPECT_TRUE(row(ids.at(i)).error);
        EXPECT_TRUE(logged(twpdial::escapeLogText(
            QStringLiteral("The number \"%1\" holds the character U+%2, which a dial command cannot carry")
                .arg(c.shown, QLatin1String(c.point)))))
            << monitor.lines.join(u'\n').toStdString();
    }
    // A single call for four messages: the three unfit numbers caused none, and they did not hold
    // up the one behind them.
    EXPECT_EQ(modem.dialled(), QList<QByteArray>{"9,444,,@7#;"});
    EXPECT_TRUE(row(fine).sent);
    EXPECT_FALSE(row(fine).error);
}

TEST_F(ToneTest, AnEmptyQueueMakesNoCall)
{
    // First the dispatcher with nothing queued; the sender is then run directly below, because it
    // must cope with an empty queue on its own as well. The closing checks cover both.
    pass();
    twpdial::mdlRHSched::load_settings();
    twpdial::frmRHSched::pass().carrier_name = QStringLiteral("Tones");
    twpdial::CarrierRow row;
    row.tw_name = QStringLiteral("Tones");
    row.tw_dial_type = QStringLiteral("tone-");
    // The sender is looked up under "ton", while the row's dial type is "tone-" with an empty wait
    // string.
    connections.sender(QStringLiteral("ton"))->run(row, twpdial::frmRHSched::pass());
    EXPECT_TRUE(modem.commands().isEmpty());
    EXPECT_TRUE(monitor.lines.isEmpty());
}

}  // namespace
}  // namespace taptest
