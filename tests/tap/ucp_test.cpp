// The UCP frame and reply against the protocol's own examples, and the UCP sender through the
// dispatcher, the real serial-port module, a fake modem on a pty and a message centre that reads
// every frame by the standard.
#include "delivery_fixture.h"

#include "tests/support/lib/ucp_centre.h"
#include "twpdial/modem/ucp_frame.h"

namespace taptest {
namespace {

using Reply = twtest::FakeModem::Reply;
using Answer = twtest::UcpCentre::Answer;
using twpdial::ucp::Outcome;

// Adds only STX and ETX; the caller supplies length and checksum inside the text, which is how a
// case can carry a wrong one.
QByteArray framed(const char* inner) { return '\x02' + QByteArray(inner) + '\x03'; }

// The length counts every character between STX and ETX, checksum included: 33 for the first case.
// The checksum is the low byte, in hex, of the sum of the characters after STX up to and including
// the last slash. The first case sums to 1573, which is 0x625, hence "25".
TEST(UcpFrame, FramesAsTheProtocolWritesThem)
{
    struct Case {
        QString text;
        QString address;
        QString sender;
        qint64 authType;
        QString authPass;
        qint64 trn;
        const char* expected;
    };
    // The frame carries the last two digits of the transaction number, so 100 goes out as 00. The
    // authentication code appears only with type 1 and a non-empty code, which accounts for the
    // lengths 48 and 44. Text is sent as the hex of its bytes: the euro sign becomes 80, and the
    // omega, which has no byte in that character set, becomes 3F, a question mark.
    const std::vector<Case> cases{
        {"Hi", "5551234", "Desk", 0, "", 1, "01/00033/O/01/5551234///3/4869/25"},
        {"Hi", "5551234", "Desk 12", 0, "", 1, "01/00035/O/01/5551234/12//3/4869/8A"},
        {"Page 2", "0612345678", "Desk", 1, "1234", 100, "00/00048/O/01/0612345678//1234/3/506167652032/25"},
        {"Page 2", "0612345678", "Desk", 2, "1234", 100, "00/00044/O/01/0612345678///3/506167652032/57"},
        {"Page 2", "0612345678", "Desk", 1, "", 100, "00/00044/O/01/0612345678///3/506167652032/57"},
        {"a\nb", "42", "", 0, "", 7, "07/00030/O/01/42///3/610A62/8A"},
        {QString::fromUtf8("\xc3\xa9\xe2\x82\xac\xce\xa9"), "42", "", 0, "", 99, "99/00030/O/01/42///3/E9803F/B4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(twpdial::ucp::build_ucp_frame(c.text, c.address, c.sender, c.authType, c.authPass, c.trn),
                  framed(c.expected));
    }
    // Only the digits of the sender's name are used, cut to the first 16; a name without digits
    // leaves the field empty.
    EXPECT_EQ(twpdial::ucp::originator("Desk 1234567890123456789"), "1234567890123456");
}

TEST(UcpFrame, RepliesAreReadFromTheirStxByTheirFields)
{
    struct Case {
        const char* what;
        // 1 when an ETX arrived in time, 0 when the wait ran out.
        int wait;
        QByteArray reply;
        // The transaction number of the frame waiting for its answer, which the reply's own two
        // digits must match.
        qint64 trn;
        Outcome outcome;
        QString reason;
    };
    // Only NACK 01 asks for the same packet again; the other codes fail the message, the recipient
    // or the access, or are reported by their raw code. The replies with "a" and with "O" carry
    // correct checksums (89 is 69 plus 20 hex, 66 is 69 less 3), so it is the field itself that
    // gets them refused. A reply to another frame has its own outcome, which lets the caller go on
    // waiting.
    const std::vector<Case> cases{
        {"ACK", 1, framed("01/00019/R/01/A//69"), 1, Outcome::Ack, ""},
        {"ACK with a system message", 1, twtest::UcpCentre::result(1, "A/5551234:051224090000"), 1, Outcome::Ack, ""},
        {"NACK 02", 1, framed("01/00022/R/01/N/02//01"), 1, Outcome::MessageFailed, "Syntax Error"},
        {"NACK 01", 1, twtest::UcpCentre::result(1, "N/01/"), 1, Outcome::RetryPacket, "Checksum Error"},
        {"NACK 03", 1, twtest::UcpCentre::result(1, "N/03/"), 1, Outcome::MessageFailed,
         "Operation not supported by system"},
        {"NACK 04", 1, twtest::UcpCentre::result(1, "N/04/"), 1, Outcome::MessageFailed, "Operation not allowed"},
        {"NACK 05", 1, twtest::UcpCentre::result(1, "N/05/"), 1, Outcome::MessageFailed, "Call barring active"},
        {"NACK 06", 1, twtest::UcpCentre::result(1, "N/06/"), 1, Outcome::RecipientRejected,
         "The carrier rejected the recipient's ID/PIN number"},
        {"NACK 07", 1, twtest::UcpCentre::result(1, "N/07/"), 1, Outcome::AccessDenied, "Authentication failure"},
        {"NACK 08", 1, twtest::UcpCentre::result(1, "N/08/"), 1, Outcome::AccessDenied,
         "Legitimisation code for all calls, failure"},
        {"NACK 09", 1, twtest::UcpCentre::result(1, "N/09/"), 1, Outcome::OtherCode, "Error code 09"},
        {"NACK 00", 1, twtest::UcpCentre::result(1, "N/00/"), 1, Outcome::OtherCode, "Error code 00"},
        {"NACK without digits", 1, twtest::UcpCentre::result(1, "N/XY/"), 1, Outcome::OtherCode, "Error code XY"},
        {"no ETX in time", 0, QByteArray(), 1, Outcome::NoReply, "No response from terminal"},
        {"bad checksum", 1, framed("01/00019/R/01/A//70"), 1, Outcome::BadReply, "Unknown response from terminal"},
        {"lower-case a", 1, framed("01/00019/R/01/a//89"), 1, Outcome::BadReply, "Unknown response from terminal"},
        {"too short", 1, framed("01/00"), 1, Outcome::BadReply, "Unknown response from terminal"},
        {"an operation, not a result", 1, framed("01/00019/O/01/A//66"), 1, Outcome::BadReply,
         "Unknown response from terminal"},
        {"stray bytes before the STX", 1, "xx\r\n" + framed("01/00019/R/01/A//69"), 1, Outcome::Ack, ""},
        {"a reply for another frame", 1, framed("01/00019/R/01/A//69"), 2, Outcome::OtherTransaction, ""},
        {"TRN 00 answers frame 100", 1, twtest::UcpCentre::result(100, "A/"), 100, Outcome::Ack, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const twpdial::ucp::Judgement j = twpdial::ucp::judge_ucp_reply(c.wait, c.reply, c.trn);
        EXPECT_EQ(j.outcome, c.outcome);
        EXPECT_EQ(j.reason, c.reason);
    }
    // 19 characters plus STX and ETX. The count is given for a reply to another frame too, so a
    // caller can drop exactly that reply and keep the "rest" behind it.
    EXPECT_EQ(twpdial::ucp::judge_ucp_reply(1, framed("01/00019/R/01/A//69") + "rest", 2).consumed, 21);
}

TEST(UcpFrame, AddressesAndAuthenticationCodes)
{
    // Spaces and hyphens are dropped, and what remains must be 1 to 16 digits. Anything else, a
    // leading "+" included, makes the whole number invalid rather than being stripped.
    EXPECT_EQ(twpdial::ucp::address("555-1234"), QString("5551234"));
    EXPECT_EQ(twpdial::ucp::address(" 0612 345 678 "), QString("0612345678"));
    EXPECT_EQ(twpdial::ucp::address("1234567890123456"), QString("1234567890123456"));
    for (const char* bad : {"12345678901234567", "555/1234", "+31612345678", "abc", "", "  "})
        EXPECT_EQ(twpdial::ucp::address(QString::fromLatin1(bad)), std::nullopt) << bad;
    // An empty code is valid and means that none is sent. Otherwise only digits pass; a slash, for
    // one, would end the field early and shift those after it.
    EXPECT_TRUE(twpdial::ucp::valid_authentication(""));
    EXPECT_TRUE(twpdial::ucp::valid_authentication("1234"));
    EXPECT_FALSE(twpdial::ucp::valid_authentication("12/4"));
    EXPECT_FALSE(twpdial::ucp::valid_authentication("pass"));
    EXPECT_FALSE(twpdial::ucp::valid_authentication(QString("12\r4")));
}

// The modem's far end is a message centre that records the frames it gets and any breach of the
// protocol, so a test can check what was sent as well as what the engine stored and logged.
class UcpTest : public DeliveryFixture {
protected:
    void SetUp() override
    {
        DeliveryFixture::SetUp();
        modem.setFarEnd(&centre);
        carrier.dialType = QStringLiteral("ucp");
        addCarrier(carrier);
        Recipient r;
        // Stored with spaces on purpose; the centre must get it as 0612345678.
        r.id = QStringLiteral("0612 345 678");
        addRecipient(r);
    }
    void TearDown() override
    {
        // The centre is a member of this class and is destroyed before the fixture's own members,
        // so the modem must let go of it first.
        modem.setFarEnd(nullptr);
        DeliveryFixture::TearDown();
    }
    // The transaction numbers in order of arrival, which show resends and reconnections at a
    // glance.
    QList<int> trns() const
    {
        QList<int> out;
        for (const auto& f : centre.frames)
            out << f.trn;
        return out;
    }
    void expectCleanProtocol() const { EXPECT_EQ(centre.violations, QStringList()); }

    Carrier carrier;
    twtest::UcpCentre centre;
};

TEST_F(UcpTest, AMessageReachesTheCentreInAFrameItAccepts)
{
    setting(QStringLiteral("dial_prefix"), QStringLiteral("9"));
    const qint64 id = addMessage(msg());
    pass();
    expectCleanProtocol();
    ASSERT_EQ(centre.frames.size(), 1);
    EXPECT_EQ(centre.frames[0].trn, 1);
    EXPECT_EQ(centre.frames[0].adc, "0612345678");
    // The recipient does not ask for the sender's name to be left out, so it precedes the text
    // with a colon.
    EXPECT_EQ(centre.frames[0].text, "Desk:Hello");
    // The prefix 9 followed directly by the carrier's number 5551234.
    EXPECT_EQ(modem.dialled(), QList<QByteArray>{"95551234"});
    EXPECT_TRUE(row(id).sent);
    EXPECT_FALSE(row(id).error);
    EXPECT_TRUE(logged("modem reset"));
    EXPECT_TRUE(logged("Packet sent successfully"));
    EXPECT_TRUE(logged("Modem hung up"));
}

TEST_F(UcpTest, TransactionNumbersRunOnAcrossAReconnectionForTheMessageLimit)
{
    // At 40 characters to a packet the text needs three packets, one more than a call may carry,
    // so the third goes out on a second call.
    db->execute(QStringLiteral("UPDATE tw_carriers SET tw_message_limit = 2, tw_maxchars = 40"));
    const qint64 id = addMessage(msg(QStringLiteral("one two three four five six seven eight nine ten eleven twelve")));
    pass();
    expectCleanProtocol();
    // The numbering does not start again with the new call: the third packet is 3, not 1.
    EXPECT_EQ(trns(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(count("Carrier message limit reached, Reconnecting..."), 1);
    EXPECT_EQ(modem.dialled().size(), 2);
    EXPECT_TRUE(centre.frames[2].text.startsWith("3of3:"));
    EXPECT_TRUE(row(id).sent);
}

TEST_F(UcpTest, AChecksumErrorSendsThePacketAgainWithTheNextNumber)
{
    // The new number for the second try keeps the two apart: a late answer to frame 1 cannot be
    // taken for the answer to frame 2.
    centre.script({Answer::nack(1), Answer::ack()});
    const qint64 id = addMessage(msg());
    pass();
    EXPECT_EQ(trns(), (QList<int>{1, 2}));
    EXPECT_TRUE(logged("Checksum Error"));
    EXPECT_TRUE(row(id).sent);

    // Three in a row end the packet's tries.
    centre.script({Answer::nack(1)});
    // The frames of the first half must go, or the count of three below would include them.
    centre.frames.clear();
    const qint64 again = addMessage(msg(QStringLiteral("again")));
    pass();
    // The single scripted answer serves all three frames.
    EXPECT_EQ(centre.frames.size(), 3);
    EXPECT_FALSE(row(again).sent);
    // Three refused frames are one failed attempt of the message, which stays in the queue.
    EXPECT_EQ(row(again).retries, 1);
}

TEST_F(UcpTest, RefusalsForTheMessage)
{
    struct Case {
        const char* what;
        Answer answer;
        int frames;
        // Whether the message is given up at once, marked sent and in error, or kept for another
        // attempt.
        bool final;
        const char* line;
    };
    // Each answer ends the attempt after one frame; only a checksum error leads to a resend. An
    // answer to another frame is passed over, so the wait runs out just as with a silent centre.
    const std::vector<Case> cases{
        {"NACK 02", Answer::nack(2), 1, false, "Syntax Error"},
        {"NACK 06 fails at once", Answer::nack(6), 1, true, "The carrier rejected the recipient's ID/PIN number"},
        {"NACK 99 is one frame", Answer::nack(99), 1, false, "Error code 99"},
        {"a silent centre", Answer::silence(), 1, false, "No response from terminal"},
        {"only a late answer to another frame", Answer::otherTrn(), 1, false, "No response from terminal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes the message left over from the previous case out of the queue, so that the new one
        // is the only one sent.
        db->execute(QStringLiteral("UPDATE tw_messages SET tw_sent = true"));
        monitor.lines.clear();
        centre.frames.clear();
        centre.script({c.answer});
        clock.advanceMs(120 * 1000);
        const qint64 id = addMessage(msg());
        pass();
        expectCleanProtocol();
        EXPECT_EQ(centre.frames.size(), c.frames);
        EXPECT_TRUE(logged(QString::fromLatin1(c.line)));
        EXPECT_EQ(row(id).sent, c.final);
        EXPECT_EQ(row(id).error, c.final);
        // A final refusal is no retry and leaves the count at 0; the others add one.
        EXPECT_EQ(row(id).retries, c.final ? 0 : 1);
    }
}

TEST_F(UcpTest, StrayBytesBeforeTheReplyDoNotHideTheAck)
{
    centre.script({Answer::stray("\r\nnoise\r\n")});
    const qint64 id = addMessage(msg());
    pass();
    EXPECT_TRUE(row(id).sent);
}

TEST_F(UcpTest, AuthenticationFailureEndsTheRunAndLeavesTheOthersAlone)
{
    // The refusal concerns the log-on and not the message, so the two behind it would meet the
    // same answer. The run ends after one frame and the failure is counted on the carrier too.
    centre.script({Answer::nack(7)});
    const qint64 a = addMessage(msg(QStringLiteral("one")));
    const qint64 b = addMessage(msg(QStringLiteral("two")));
    const qint64 c = addMessage(msg(QStringLiteral("three")));
    // Read before the pass, so that the later comparison shows the second message was never tried.
    const QDateTime bTry = row(b).lastTry;
    pass();
    EXPECT_EQ(centre.frames.size(), 1);
    EXPECT_EQ(row(a).retries, 1);
    EXPECT_EQ(row(b).lastTry, bTry);
    EXPECT_EQ(row(b).retries, 0);
    EXPECT_EQ(row(c).retries, 0);
    EXPECT_FALSE(row(c).sent);
    EXPECT_EQ(carrierField(QStringLiteral("tw_retries")).toInt(), 1);
    EXPECT_TRUE(logged("Authentication failure"));
}

// The trace hides the authentication code, and with it the frame's length and checksum, from
// which the code's length and the sum of its digits would follow; a frame without a code is
// traced whole.
TEST_F(UcpTest, TheAuthenticationCodeTravelsInEveryFrameButNeverInTheLog)
{
    struct Case {
        const char* code;
        bool hidden;
    };
    const std::vector<Case> cases{{"73519", true}, {"", false}};
    // The trace of the sent frame is checked at this log level.
    twpdial::engineLog().setLevel(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        db->execute(QStringLiteral("PARAMETERS [1] Text; UPDATE tw_carriers SET tw_auth_type = 1, tw_auth_pass = [1]"),
                    {QString::fromLatin1(c.code)});
        db->execute(QStringLiteral("UPDATE tw_messages SET tw_sent = true"));
        monitor.lines.clear();
        centre.frames.clear();
        clock.advanceMs(120 * 1000);
        addMessage(msg());
        pass();
        // Stops here unless there is exactly one frame, since the next line reads it.
        ASSERT_EQ(centre.frames.size(), 1);
        const auto& frame = centre.frames[0];
        EXPECT_EQ(frame.ac, c.code);

        // STX, TRN "/" LEN "/O/01/" AdC "/" OAdC "/" AC "/3/" AMsg "/" checksum, ETX
        QList<QByteArray> fields = frame.raw.mid(1, frame.raw.size() - 2).split('/');
        // The fields are addressed by position below, so their number has to be right first. None
        // of them can hold a slash of its own: the text is in hex and the code has digits only.
        ASSERT_EQ(fields.size(), 10);
        // Length, code and checksum are masked together. With the length left in place, a code of
        // five digits would show as five more characters.
        if (c.hidden)
            fields[1] = fields[6] = fields[9] = "****";
        const QString trace = QStringLiteral("Sent:<STX>") + QString::fromLatin1(fields.join('/'))
            + QStringLiteral("<ETX>");
        EXPECT_TRUE(logged(trace)) << trace.toStdString() << "\n" << monitor.lines.join(u'\n').toStdString();
        // Every string contains the empty one, so this check would fail in the case without a
        // code.
        if (c.hidden) {
            EXPECT_FALSE(monitor.lines.join(u'\n').contains(QString::fromLatin1(c.code)));
        }
    }
}

TEST_F(UcpTest, InvalidNumbersNeverReachTheCentreAndAreNamed)
{
    // Ad hoc recipients are sent to the message's pin, which is how each case gets its number in.
    db->execute(QStringLiteral("UPDATE tw_recipients SET tw_ad_hoc = true"));
    // The line names the first character that does not fit: "+" in "+31 6 1234", where the spaces
    // are allowed, and the CR, not the LF, in the last case. A number made up of digits only is
    // reported by its length instead.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("555/1234"),
         QStringLiteral("The number \"555/1234\" holds \"/\" (U+002F), which a UCP frame "
                        "cannot carry")},
        {QStringLiteral("12345678901234567"),
         QStringLiteral("The number \"12345678901234567\" holds 17 digits, where a UCP frame takes 1 to 16")},
        {QStringLiteral("abc"),
         QStringLiteral("The number \"abc\" holds \"a\" (U+0061), which a UCP frame cannot carry")},
        {QStringLiteral("+31 6 1234"),
         QStringLiteral("The number \"+31 6 1234\" holds \"+\" (U+002B), which a UCP frame cannot carry")},
        {QStringLiteral("06\u0416"),
         QStringLiteral("The number \"06<U+0416>\" holds the character U+0416, which a UCP frame cannot carry")},
        {QStringLiteral("06\r\n12"),
         QStringLiteral("The number \"06<U+000D><U+000A>12\" holds the control character U+000D, which a UCP frame "
                        "cannot carry")},
    };
    for (const auto& [pin, line] : cases) {
        SCOPED_TRACE(pin.toStdString());
        monitor.lines.clear();
        const qint64 id = addMessage(msg().withPin(pin));
        pass();
        EXPECT_TRUE(logged(twpdial::escapeLogText(line))) << monitor.lines.join(u'\n').toStdString();
        // The message fails for good in this pass, so it is not picked up again in the next case.
        EXPECT_TRUE(row(id).error);
    }
    EXPECT_TRUE(centre.frames.isEmpty());
}

TEST_F(UcpTest, NumericRecipientsGetTheDigitsOrNineNineNine)
{
    // With the sender's name left out, the share of digits is judged on the message text alone.
    db->execute(QStringLiteral("UPDATE tw_recipients SET tw_alpha = false, tw_remove_from = true"));
    addMessage(msg(QStringLiteral("ab 12 cd 345")));  // 7 digits... of 12: 5 digits, 41 %
    addMessage(msg(QStringLiteral("call 12 now")));  // 2 of 11
    addMessage(msg(QString()));
    pass();
    // Two frames for three messages: the empty one is failed with a log line and never sent. At 5
    // digits in 12 characters the digits go out on their own; at 2 in 11 the text counts as words
    // and the pager gets 999.
    ASSERT_EQ(centre.frames.size(), 2);
    EXPECT_EQ(centre.frames[0].text, "12345");
    EXPECT_EQ(centre.frames[1].text, "999");
    EXPECT_TRUE(logged("Message text is empty. Nothing to send to a numeric pager"));
}

TEST_F(UcpTest, ABusyCarrierRaisesItsCountAndDefersItsMessages)
{
    modem.on("ATD*", Reply::busy());
    const qint64 id = addMessage(msg());
    pass();
    // Three calls within the one pass, which together raise the carrier's count by one.
    EXPECT_EQ(modem.dialled().size(), 3);
    EXPECT_TRUE(logged("Unable to connect to carrier"));
    EXPECT_EQ(carrierField(QStringLiteral("tw_retries")).toInt(), 1);
    // The message was stamped with a time of last try during the pass although it was never sent,
    // and that is what defers it.
    EXPECT_GE(row(id).lastTry, clock.now().addSecs(-1));
    EXPECT_FALSE(row(id).sent);
}

TEST_F(UcpTest, ASilentModem)
{
    // The open port is the difference from a port in use: here the modem could be spoken to but
    // does not answer, and that does count against the carrier.
    modem.on("AT*", Reply::silence());
    const qint64 id = addMessage(msg());
    pass();
    EXPECT_EQ(count("Attempting to reset modem"), 3);
    EXPECT_EQ(count("modem reset"), 0);
    EXPECT_TRUE(logged("Tidewell Pro was unable to to talk to your modem"));
    EXPECT_TRUE(logged("Unable to connect to carrier"));
    EXPECT_FALSE(logged("Modem hung up"));
    // The port must be released even though the call never came about; otherwise the next run
    // would find it still open.
    EXPECT_FALSE(twpdial::frmRHSched::pass().port_open);
    EXPECT_EQ(carrierField(QStringLiteral("tw_retries")).toInt(), 1);
    EXPECT_FALSE(row(id).sent);
}

TEST_F(UcpTest, APortInUse)
{
    common::modCOMM::setPortPathResolver([](int) { return QStringLiteral("/nonexistent/tty"); });
    const qint64 id = addMessage(msg());
    pass();
    EXPECT_TRUE(logged("Unable to open COM3 - port in use or doesn't exist"));
    // A port that will not open is a matter of this machine, so neither the carrier nor the
    // message is charged with a failure.
    EXPECT_EQ(carrierField(QStringLiteral("tw_retries")).toInt(), 0);
    EXPECT_EQ(row(id).retries, 0);
}

TEST_F(UcpTest, AnAutoInitStringThatNoCandidateSuitsIsStoredEmpty)
{
    db->execute(QStringLiteral("UPDATE tw_carriers SET tw_init_string = '(auto)'"));
    // Every AT command is refused except the bare AT, dialling and hanging up, which the next
    // three lines let through. No init string can succeed, yet the call itself can.
    modem.on("AT*", Reply::error());
    modem.on("AT", Reply::ok());
    modem.on("ATD*", Reply::connect());
    modem.on("ATH*", Reply::ok());
    addMessage(msg());
    pass();
    EXPECT_TRUE(logged("Auto detecting modem init string"));
    // The empty value replaces "(auto)", and the message still goes out without an init string.
    EXPECT_EQ(carrierField(QStringLiteral("tw_init_string")).toString(), QString());
    EXPECT_EQ(centre.frames.size(), 1);
}

}  // namespace
}  // namespace taptest
