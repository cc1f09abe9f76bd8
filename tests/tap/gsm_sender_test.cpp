// The GSM sender through the dispatcher, the real serial-port module and a fake GSM modem on a
// pty that speaks text-mode SMS as the AT-command standard describes it; the modem's recorded
// commands and submissions are the checks.
#include "delivery_fixture.h"

#include "twpdial/modem/gsm_sender.h"

namespace taptest {
namespace {

using Reply = twtest::FakeModem::Reply;
using Submit = twtest::FakeModem::Submit;

// Blanks and hyphens are dropped, a plus is kept at the front, and what is left must be 1 to 20
// digits. Another character refuses the whole number instead of being stripped. The number stands
// in quotes in the AT+CMGS command, where a quote would close it early and a CR would end the
// command line.
TEST(GsmText, NumbersReachTheCommandOnlyAsPhoneNumbers)
{
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {"5551234", QString("5551234")},
        {"+49 170-123 4567", QString("+491701234567")},
        {"12345678901234567890", QString("12345678901234567890")},
        {"123456789012345678901", std::nullopt},
        {"555\"\r\nAT+CMGD=1", std::nullopt},
        {"555/1234", std::nullopt},
        {"abc", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"12+34", std::nullopt},
        {"555\t1234", std::nullopt},
    };
    for (const auto& [raw, expected] : cases) {
        SCOPED_TRACE(raw.toStdString());
        EXPECT_EQ(twpdial::gsm_number(raw), expected);
    }
}

TEST(GsmText, NumericTextAndControlCharacters)
{
    // The text runs from the first digit to the last: what lies outside goes, hyphens and blanks
    // between them stay.
    EXPECT_EQ(twpdial::gsm_numeric_text("Call 555-1234 now"), QString("555-1234"));
    EXPECT_EQ(twpdial::gsm_numeric_text("a 12  34 b"), QString("12  34")) << "blanks inside stay";
    EXPECT_EQ(twpdial::gsm_numeric_text("none"), std::nullopt);
    // At the modem's prompt Ctrl-Z would end the text and ESC would cancel it, so both become
    // blanks, as do tab and DEL; CR and LF stay. The literals are split because the b and c would
    // otherwise be read as part of the hex escapes.
    EXPECT_EQ(twpdial::gsm_safe_text(QString("a\x1a"
                                             "b\x1b"
                                             "c\r\nd\te\x7f")),
              QString("a b c\r\nd e "));
    // Without a prompt the modem may take the text as a command line, which a CR would end. CR and
    // LF therefore become blanks too, and the AT after the CR no longer begins a line.
    EXPECT_EQ(twpdial::gsm_unprompted_text(QString("a\x1a"
                                                   "b\x1b"
                                                   "c\r\nd\te\x7f\rAT")),
              QString("a b c  d e  AT"));
}

// The echo of the sent text is matched first and what follows it is read as the answer; with no
// echo the answer is read from the start. Until a whole answer line has come, the result is
// Pending.
TEST(GsmText, OnlyTheModemsOwnAnswerAfterTheEchoCounts)
{
    using A = twpdial::GsmAnswer;
    // Its own OK line makes the echo of this text look like a success.
    const QByteArray text = "line\r\nOK\r\nend";
    struct Case {
        const char* what;
        QByteArray received;
        QByteArray sent;
        A expected;
    };
    // In the last case the echoed i comes back as hex E9, which is 69 with the top bit set; the
    // match ignores that bit. The "> " before an echoed line is the modem's prompt and is passed
    // over too.
    const std::vector<Case> cases{
        {"echo then +CMGS", "hi\x1a\r\n+CMGS: 7\r\n\r\nOK\r\n", "hi", A::Sent},
        {"no echo, OK", "\r\nOK\r\n", "hi", A::Sent},
        {"no echo, +CMGS", "\r\n+CMGS: 1\r\n", "hi", A::Sent},
        {"echo holding an OK line, then refused", "line\r\n> OK\r\n> end\r\nERROR\r\n", text, A::Refused},
        {"echo holding an OK line, no answer yet", "line\r\n> OK\r\n> end", text, A::Pending},
        {"part of the echo so far", "line\r\n> OK\r\n", text, A::Pending},
        {"+CMS ERROR", "hi\r\n+CMS ERROR: 500\r\n", "hi", A::Refused},
        {"an answer not yet ended", "hi\r\n+CMGS: 1", "hi", A::Pending},
        {"nothing", "", "hi", A::Pending},
        {"parity bit on the echo", "h\xe9\r\nOK\r\n", "h\x69", A::Sent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(twpdial::gsm_submit_answer(c.received, c.sent), c.expected);
    }
}

class GsmTest : public DeliveryFixture {
protected:
    void SetUp() override
    {
        // Opens the database, so it has to run before rows are added.
        DeliveryFixture::SetUp();
        carrier.name = QStringLiteral("Pager Co");
        carrier.dialType = QStringLiteral("gsm");
        carrier.settings = QStringLiteral("9600,n,8,1");
        carrier.maxchars = 160;
        addCarrier(carrier);
        Recipient r;
        r.id = QStringLiteral("+44 7700-900123");
        // Far above the carrier's 160, so it is the carrier's limit that cuts the texts.
        r.maxchars = 1000;
        addRecipient(r);
    }
    // The commands are compared in upper case, so prefix must be given in upper case.
    QList<QByteArray> commandsLike(const QByteArray& prefix) const
    {
        QList<QByteArray> out;
        for (const QByteArray& c : modem.commands())
            if (c.toUpper().startsWith(prefix))
                out << c;
        return out;
    }

    Carrier carrier;
};

TEST_F(GsmTest, AMessageIsSubmittedInTextMode)
{
    const qint64 id = addMessage(msg());
    pass();

    // No init string is set, so the run is a check with AT, the switch to text mode, the submit
    // and a last AT at the end. The number has lost its blanks and hyphens.
    EXPECT_EQ(modem.commands(), (QList<QByteArray>{"AT", "AT+CMGF=1", "AT+CMGS=\"+447700900123\"", "AT"}));
    ASSERT_EQ(modem.submissions().size(), 1);
    EXPECT_EQ(modem.submissions()[0].number, "+447700900123");
    // Desk comes from the sender setting, not from the message's own from field, which is intake.
    EXPECT_EQ(modem.submissions()[0].text, "Desk:Hello");
    EXPECT_TRUE(row(id).sent);
    EXPECT_FALSE(row(id).error);
    EXPECT_TRUE(logged("Text delivery mode entered"));
    EXPECT_TRUE(logged("Modem hung up"));
    EXPECT_TRUE(logged("Connect using GSMAT protocol"));
}

TEST_F(GsmTest, ALongMessageGoesAsPacketsEachWithItsOwnSubmit)
{
    QString text;
    // 60 words of 7 characters, less the last blank and with "Desk:" in front, are 424 characters.
    // A packet takes at most 153 of them, so two hold 306 and a third is needed.
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("word%1 ").arg(i, 2, 10, QLatin1Char('0'));
    const qint64 id = addMessage(msg(text.trimmed()));
    pass();

    ASSERT_EQ(modem.submissions().size(), 3);
    QByteArray joined;
    for (int i = 0; i < 3; ++i) {
        const QByteArray t = modem.submissions()[i].text;
        EXPECT_TRUE(t.startsWith(QByteArray::number(i + 1) + "of3:")) << t.constData();
        EXPECT_LE(t.size(), 160);
        joined += t.mid(5);
    }
    EXPECT_EQ(commandsLike("AT+CMGS=").size(), 3);
    EXPECT_TRUE(row(id).sent);
}

TEST_F(GsmTest, AModemThatRefusesTextModeIsNeverAskedAgain)
{
    modem.on("AT+CMGF=1", Reply::error());
    const qint64 a = addMessage(msg());
    pass();
    EXPECT_TRUE(logged("Command not supported... continuing"));
    // True after a refusal: the flag stops later connections from asking again, and does not mean
    // that the modem is in text mode.
    EXPECT_TRUE(twpdial::frmRHSched::pass().gsm_text_mode);
    // The modem stayed in PDU mode and refused the text-mode submit.
    EXPECT_FALSE(row(a).sent);
    EXPECT_EQ(row(a).retries, 1);

    clock.advanceMs(60 * 1000);
    addMessage(msg(QStringLiteral("again")));
    pass();
    EXPECT_EQ(commandsLike("AT+CMGF").size(), 1);
}

TEST_F(GsmTest, TextModeIsAskedForAtEveryConnectionOfAModemThatTakesIt)
{
    addMessage(msg());
    pass();
    addMessage(msg(QStringLiteral("two")));
    pass();
    EXPECT_EQ(commandsLike("AT+CMGF=1").size(), 2);
}

TEST_F(GsmTest, AnInitStringWithCnmiWaitsForTheStatusReport)
{
    db->execute(QStringLiteral("UPDATE tw_carriers SET tw_init_string = ' AT+CNMI=2,1,0,1,0 '"));
    struct Case {
        const char* what;
        Submit answer;
        qint64 atLeast;
        qint64 atMost;
    };
    // Without a report the wait runs out after 300 seconds and the message still counts as sent.
    // The upper bounds leave 15 and 20 seconds for the other steps of the pass.
    const std::vector<Case> cases{
        {"report after 5 s", Submit::acceptWithReport(5000), 5000, 20000},
        {"no report", Submit::accept(), 300000, 320000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modem.onSubmit({c.answer});
        const qint64 id = addMessage(msg());
        clock.advanceMs(60 * 1000);
        // Taken after the clock was moved, so that took covers the pass and nothing else.
        const qint64 before = clock.monotonicMs();
        pass();
        EXPECT_TRUE(row(id).sent);
        const qint64 took = clock.monotonicMs() - before;
        EXPECT_GE(took, c.atLeast);
        EXPECT_LE(took, c.atMost);
    }
    EXPECT_TRUE(commandsLike("AT+CNMI").size() == 2);
}

// An init string a modem command cannot carry is left out, so the modem never turns status
// reports on: no packet waits for one, and the carrier after it in the pass goes at once.
TEST_F(GsmTest, AnInitStringLeftOutAsksForNoStatusReport)
{
    // The no-break space U+00A0 is what the command cannot carry. The string still begins with
    // AT+CNMI, so judging by its text instead of by what was sent would bring on the 300-second
    // wait for a report.
    db->execute(QStringLiteral("UPDATE tw_carriers SET tw_init_string = 'AT+CNMI=2,1,0,1,0\u00a0E0'"));
    // The second carrier goes through the same modem in the same pass, so a wait on the first
    // would delay it.
    Carrier other;
    other.name = QStringLiteral("Radio Co");
    other.dialType = QStringLiteral("gsm");
    other.settings = carrier.settings;
    other.maxchars = 160;
    addCarrier(other);
    Recipient bob = Recipient::named(QStringLiteral("bob"), QStringLiteral("Bob Jones"), QStringLiteral("5550100"));
    bob.carrier = other.name;
    addRecipient(bob);
    modem.onSubmit({Submit::accept()});

    const qint64 first = addMessage(msg());
    Message toBob = msg(QStringLiteral("later"));
    toBob.recipient = bob.name;
    toBob.carrier = other.name;
    const qint64 second = addMessage(toBob);
    const QDateTime start = clock.now();
    pass();

    EXPECT_TRUE(commandsLike("AT+CNMI").isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("Unable to send carrier init string")));
    ASSERT_EQ(modem.submissions().size(), 2);
    EXPECT_TRUE(row(first).sent);
    EXPECT_TRUE(row(second).sent);
    EXPECT_LT(start.secsTo(row(second).sentAt), 60) << "the other carrier was held up";
}

TEST_F(GsmTest, AnAutoInitStringIsStoredEmptyAndNoneIsTried)
{
    db->execute(QStringLiteral("UPDATE tw_carriers SET tw_init_string = '(auto)'"));
    addMessage(msg());
    pass();
    EXPECT_EQ(carrierField(QStringLiteral("tw_init_string")).toString(), QString());
    EXPECT_EQ(modem.commands(), (QList<QByteArray>{"AT", "AT+CMGF=1", "AT+CMGS=\"+447700900123\"", "AT"}));
}

// The first message waits 3 seconds for the prompt and gsm_no_prompt is set; the second, in the
// same pass, is then sent without that wait.
TEST_F(GsmTest, AModemWithoutPromptCostsThreeSecondsOnce)
{
    modem.setSmsPrompt(false);
    addMessage(msg(QStringLiteral("one")));
    addMessage(msg(QStringLiteral("two")));
    const qint64 before = clock.monotonicMs();
    pass();
    EXPECT_TRUE(twpdial::frmRHSched::pass().gsm_no_prompt);
    ASSERT_EQ(modem.submissions().size(), 2);
    EXPECT_EQ(modem.submissions()[1].text, "Desk:two");
    // One 3-second prompt wait and the hang-up's 0.5 s, not two prompt waits.
    EXPECT_LT(clock.monotonicMs() - before, 6000);
    EXPECT_GE(clock.monotonicMs() - before, 3000);
}

// A modem that answers a submission at once (a USB modem, which ignores the line speed) costs no
// wait: the answer already at the port is read and the next message goes, with no look for bytes
// that will not come.
TEST_F(GsmTest, AnAnswerThatIsThereAtOnceIsTakenWithoutAWait)
{
    for (const char* text : {"one", "two", "three"})
        addMessage(msg(QString::fromLatin1(text)));
    std::vector<qint64> sending;
    // The fake time is noted at the start of each message and at the disconnect. Three messages
    // give four marks, and the three gaps between them must be 0 ms.
    mainWindow.onSend = [&](quint32 kind, const QString& t) {
        if (kind == platform::ipc::COPYDATA_STATUS
            && (t.startsWith(QStringLiteral("Sending to")) || t == QStringLiteral("Disconnecting")))
            sending.push_back(clock.monotonicMs());
    };
    pass();

    ASSERT_EQ(modem.submissions().size(), 3);
    ASSERT_EQ(sending.size(), 4u);
    for (size_t i = 1; i < sending.size(); ++i)
        EXPECT_EQ(sending[i] - sending[i - 1], 0) << "message " << i;
}

// A failed message stays in the queue with tw_retries one higher. At the limit of 2 set by the
// fixture it is closed instead: sent and error are both true and the counter is back at 0.
TEST_F(GsmTest, RefusedOrUnansweredSubmissions)
{
    struct Case {
        const char* what;
        Submit answer;
        int retriesBefore;
        bool final;
    };
    const std::vector<Case> cases{
        {"ERROR", Submit::error(), 0, false},
        {"+CMS ERROR", Submit::cmsError(500), 0, false},
        {"silence", Submit::silence(), 0, false},
        {"ERROR at the retry limit", Submit::error(), 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The monitor and the tables still hold the last case: old lines would satisfy the check
        // below, the failed run has counted against the carrier, and the unsent message could go
        // again.
        monitor.lines.clear();
        modem.onSubmit({c.answer});
        db->execute(QStringLiteral("UPDATE tw_carriers SET tw_retries = 0"));
        db->execute(QStringLiteral("UPDATE tw_messages SET tw_sent = true"));
        clock.advanceMs(120 * 1000);
        const qint64 id = addMessage(msg().withRetries(c.retriesBefore));
        const qint64 before = clock.monotonicMs();
        pass();
        const Row r = row(id);
        EXPECT_EQ(r.error, c.final);
        EXPECT_EQ(r.sent, c.final);
        EXPECT_EQ(r.retries, c.final ? 0 : c.retriesBefore + 1);
        EXPECT_TRUE(logged("Error sending packet"));
        // A refusal ends the wait at once; only silence holds the engine its 60 s.
        EXPECT_EQ(clock.monotonicMs() - before >= 60000, c.answer.kind == Submit::Silence);
    }
}

// A modem that refuses a submit only after the wait for its prompt took the text in command mode.
// The cancel rubs out all it holds before the line end (the text, its Ctrl-Z, the ESC), so the line
// that end closes is empty, on a modem that keeps a Ctrl-Z there as on one that passes it over.
TEST_F(GsmTest, ALateRefusalRubsTheWholeTextOutOfTheCommandLine)
{
    // Keeps "Desk:" off the front, so the text on the wire is exactly the one searched for.
    db->execute(QStringLiteral("UPDATE tw_recipients SET tw_remove_from = true"));
    // 4 seconds is past the 3-second wait for the prompt, so the text has gone out before the
    // error comes.
    modem.on("AT+CMGS*", Reply::error().after(4000));
    const QByteArray text = "AT+CMGD=1,4";
    for (const bool keepsCtrlZ : {true, false}) {
        SCOPED_TRACE(keepsCtrlZ ? "Ctrl-Z kept in the line" : "Ctrl-Z passed over");
        modem.setCtrlZInCommandLine(keepsCtrlZ);
        db->execute(QStringLiteral("UPDATE tw_messages SET tw_sent = true"));
        clock.advanceMs(120 * 1000);
        const qint64 id = addMessage(msg(QString::fromLatin1(text)));
        // The modem's records run on through both rounds, so the checks look at what is added from
        // here.
        const qsizetype wireBefore = modem.wireFromPort().size();
        const qsizetype linesBefore = modem.endedLines().size();
        pass();

        EXPECT_FALSE(row(id).sent);
        EXPECT_EQ(row(id).retries, 1);
        const QByteArray wire = modem.wireFromPort().mid(wireBefore);
        const qsizetype at = wire.indexOf(text + '\x1a');
        ASSERT_GE(at, 0) << wire.toStdString();
        // After the text and its Ctrl-Z come ESC, 13 backspaces and CR. The 13 cover 11 characters
        // of text, the Ctrl-Z and the ESC; the whole is 15 bytes, the text size plus 4.
        EXPECT_EQ(wire.mid(at + text.size() + 1, text.size() + 4), "\x1b" + QByteArray(text.size() + 2, '\b') + "\r");
        const QList<QByteArray> lines = modem.endedLines().mid(linesBefore);
        const qsizetype submit = lines.indexOf("AT+CMGS=\"+447700900123\"");
        ASSERT_GE(submit, 0);
        EXPECT_EQ(lines.value(submit + 1), "") << "the line the rub-out ended";
        EXPECT_TRUE(modem.submissions().isEmpty());
    }
}

TEST_F(GsmTest, ATextHoldingAnOkLineIsNotSentWhenTheModemRefusesIt)
{
    // Where the text is echoed, an OK line comes back that is not the modem's answer; the ERROR
    // must decide.
    modem.onSubmit({Submit::error()});
    const qint64 id = addMessage(msg(QStringLiteral("status\r\nOK\r\nall fine")));
    pass();
    ASSERT_EQ(modem.submissions().size(), 1);
    EXPECT_EQ(modem.submissions()[0].text, "Desk:status\r\nOK\r\nall fine");
    EXPECT_FALSE(row(id).sent);
}

TEST_F(GsmTest, ControlCharactersCannotEndOrCancelTheText)
{
    // At the prompt this Ctrl-Z would send the text early and leave AT+CMGD=1 with its CR as a
    // command of its own.
    const qint64 id = addMessage(msg(QString("a\x1a"
                                             "AT+CMGD=1\r\x1b"
                                             "b")));
    // With dropping off, the control characters reach the sender, which has to replace them
    // itself.
    db->execute(QStringLiteral("UPDATE tw_recipients SET tw_drop_control = false"));
    pass();
    ASSERT_EQ(modem.submissions().size(), 1);
    EXPECT_FALSE(modem.submissions()[0].text.contains('\x1a'));
    EXPECT_FALSE(modem.submissions()[0].text.contains('\x1b'));
    EXPECT_EQ(commandsLike("AT+CMGD").size(), 0);
    EXPECT_TRUE(row(id).sent);
}

TEST_F(GsmTest, AnInvalidNumberFailsTheMessageAtOnceNamedAndNeverReachesTheModem)
{
    // The log line names the first character that cannot be carried: the quote comes before the CR
    // and LF, and the plus in 555+1 counts because it is not at the front. Control and non-ASCII
    // characters appear as their code in angle brackets.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("555\"\r\nAT+CMGD=1"),
         QStringLiteral("The number \"555\"<U+000D><U+000A>AT+CMGD=1\" holds \"\"\" (U+0022), which an SMS submit "
                        "command cannot carry")},
        {QStringLiteral("12/34"),
         QStringLiteral("The number \"12/34\" holds \"/\" (U+002F), which an SMS submit command cannot carry")},
        {QStringLiteral("call me"),
         QStringLiteral("The number \"call me\" holds \"c\" (U+0063), which an SMS submit command cannot carry")},
        {QStringLiteral("+1555\u04160001"),
         QStringLiteral("The number \"+1555<U+0416>0001\" holds the character U+0416, which an SMS submit command "
                        "cannot carry")},
        {QStringLiteral("555+1"),
         QStringLiteral("The number \"555+1\" holds \"+\" (U+002B), which an SMS submit command cannot carry")},
        {QString(), QStringLiteral("The number \"\" holds 0 digits, where an SMS submit command takes 1 to 20")},
    };
    // For an ad hoc recipient the number is taken from the message's pin, so each case can set its
    // own there.
    db->execute(QStringLiteral("UPDATE tw_recipients SET tw_ad_hoc = true"));
    for (const auto& [number, line] : cases) {
        SCOPED_TRACE(number.toStdString());
        monitor.lines.clear();
        const qint64 id = addMessage(msg().withPin(number));
        pass();
        // The log escapes its lines, so the expected text goes through the same function.
        EXPECT_TRUE(logged(twpdial::escapeLogText(line))) << monitor.lines.join(u'\n').toStdString();
        // The message is closed on the first pass instead of being retried, as the same number
        // would fail again.
        EXPECT_TRUE(row(id).error);
        EXPECT_TRUE(row(id).sent);
    }
    EXPECT_TRUE(commandsLike("AT+CMGS").isEmpty());
    EXPECT_TRUE(commandsLike("AT+CMGD").isEmpty());
    EXPECT_EQ(carrierField(QStringLiteral("tw_retries")).toInt(), 0) << "nothing was attempted";
}

TEST_F(GsmTest, ANumericRecipientGetsTheDigitsAndHyphensWithTheirBlanks)
{
    db->execute(QStringLiteral("UPDATE tw_recipients SET tw_alpha = false, tw_remove_from = true"));
    addMessage(msg(QStringLiteral("Call 555-1234  or 99 now")));
    pass();
    ASSERT_EQ(modem.submissions().size(), 1);
    // The o and r between the digits become a blank each; with the two blanks before them and the
    // one after, that makes five.
    EXPECT_EQ(modem.submissions()[0].text, "555-1234     99");
}

TEST_F(GsmTest, ARunThatDeliversNothingCountsAgainstTheCarrier)
{
    modem.onSubmit({Submit::error()});
    addMessage(msg());
    pass();
    EXPECT_EQ(carrierField(QStringLiteral("tw_retries")).toInt(), 1);

    // A queue whose only message has no recipient is no failed run.
    db->execute(QStringLiteral("UPDATE tw_messages SET tw_sent = true"));
    db->execute(QStringLiteral("UPDATE tw_carriers SET tw_retries = 0"));
    addMessage(msg().to(QStringLiteral("nobody")));
    clock.advanceMs(60 * 1000);
    pass();
    EXPECT_EQ(carrierField(QStringLiteral("tw_retries")).toInt(), 0);
}

TEST_F(GsmTest, TheMessageLimitReconnectsAndSendsTheRest)
{
    // The limit counts packets, not messages: after two of the three the engine reconnects, asks
    // for text mode again and goes on with 3of3 rather than starting over.
    db->execute(QStringLiteral("UPDATE tw_carriers SET tw_message_limit = 2"));
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("word%1 ").arg(i, 2, 10, QLatin1Char('0'));
    const qint64 id = addMessage(msg(text.trimmed()));
    pass();
    EXPECT_EQ(count("Carrier message limit reached, Reconnecting..."), 1);
    ASSERT_EQ(modem.submissions().size(), 3);
    EXPECT_TRUE(modem.submissions()[2].text.startsWith("3of3:"));
    EXPECT_EQ(commandsLike("AT+CMGF=1").size(), 2);
    EXPECT_TRUE(row(id).sent);
}

TEST_F(GsmTest, ASilentModemIsResetThreeTimesAndTheMessageStaysPending)
{
    // No submit is reached, so neither the message nor the carrier has a retry counted.
    modem.on("AT", Reply::silence());
    const qint64 id = addMessage(msg());
    pass();
    EXPECT_EQ(count("Attempting to reset modem"), 3);
    EXPECT_TRUE(logged("Tidewell Pro was unable to to talk to your modem"));
    EXPECT_FALSE(row(id).sent);
    EXPECT_EQ(row(id).retries, 0);
    EXPECT_EQ(carrierField(QStringLiteral("tw_retries")).toInt(), 0);
    EXPECT_FALSE(twpdial::frmRHSched::pass().port_open) << "a hang-up without an answer closes the port";
}

TEST_F(GsmTest, APortInUseEndsTheRun)
{
    // Replaces the resolver from SetUp, so COM3 too leads to a path that does not exist. The run
    // ends before the message is tried, and its retries stay at 0.
    common::modCOMM::setPortPathResolver([](int) { return QStringLiteral("/nonexistent/tty"); });
    const qint64 id = addMessage(msg());
    pass();
    EXPECT_TRUE(logged("Unable to open COM3 - port in use or doesn't exist"));
    EXPECT_FALSE(row(id).sent);
    EXPECT_EQ(row(id).retries, 0);
}

}  // namespace
}  // namespace taptest
