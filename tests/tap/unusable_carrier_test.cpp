// A carrier whose own fields (or the dial prefix) cannot go on the wire of its sender: the
// dispatcher places no call, the carrier's pending messages fail in the same pass after one line
// naming the carrier and the field (a secret by what it is only), and a usable carrier on the
// same port still delivers. An init string is the exception: the modem never gets one it cannot
// take, and the call goes on without it. Each modem sender, through the dispatcher and a fake
// modem on a pty.
#include "delivery_fixture.h"

#include "tests/support/lib/tap_terminal.h"
#include "tests/support/lib/ucp_centre.h"
#include "twpdial/engine/engine_log.h"

namespace taptest {
namespace {

using Reply = twtest::FakeModem::Reply;

struct Case {
    const char* name;
    Carrier carrier;
    QString prefix;  // connector.dial_prefix
    QString line;  // after "Carrier Broken cannot be used. "
    QString secret;  // never in the log
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

Carrier broken(const QString& dialType)
{
    Carrier c;
    c.name = QStringLiteral("Broken");
    c.dialType = dialType;
    return c;
}

Carrier with(Carrier c, QString Carrier::*field, const QString& value)
{
    c.*field = value;
    return c;
}

Carrier withPassword(Carrier c, const QString& password)
{
    c.authType = 1;
    c.authPass = password;
    return c;
}

class UnusableCarrier : public DeliveryFixture, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        DeliveryFixture::SetUp();
        modem.setFarEnd(&terminal);
    }
    void TearDown() override
    {
        modem.setFarEnd(nullptr);
        DeliveryFixture::TearDown();
    }
    twtest::TapTerminal terminal;
};

TEST_P(UnusableCarrier, PlacesNoCallAndItsMessagesFailInOnePass)
{
    const Case& c = GetParam();
    setting(QStringLiteral("dial_prefix"), c.prefix);
    addCarrier(c.carrier);
    Recipient brokenOne = Recipient::named(QStringLiteral("bob"), QStringLiteral("Bob Jones"), QStringLiteral("5678"));
    brokenOne.carrier = c.carrier.name;
    addRecipient(brokenOne);
    Message toBroken = msg(QStringLiteral("lost"));
    toBroken.to(QStringLiteral("bob")).carrier = c.carrier.name;
    const QList<qint64> failing{addMessage(toBroken), addMessage(toBroken)};
    // A plain TAP carrier on the same port, served after it in the same pass (unless the dial
    // prefix, which every call carries, is the field refused).
    const bool plainToo = c.prefix.isEmpty();
    qint64 plain = 0;
    if (plainToo) {
        addCarrier({});
        db->execute(QStringLiteral("UPDATE tw_carriers SET tw_priority = 2 WHERE tw_name = 'Pager Co'"));
        addRecipient({});
        plain = addMessage(msg());
    }
    pass();

    for (const qint64 id : failing) {
        EXPECT_TRUE(row(id).sent) << id;
        EXPECT_TRUE(row(id).error) << id;
    }
    EXPECT_TRUE(logged(twpdial::escapeLogText(QStringLiteral("Carrier Broken cannot be used. ") + c.line)))
        << monitor.lines.join(u'\n').toStdString();
    EXPECT_EQ(monitor.lines.count(QStringLiteral("FAILED To:Bob Jones Frm:intake Msg:lost")), 2)
        << monitor.lines.join(u'\n').toStdString();
    EXPECT_FALSE(logged(QStringLiteral("Start connection to carrier: Broken")));
    EXPECT_EQ(carrierField(QStringLiteral("tw_retries"), QStringLiteral("Broken")).toInt(), 0);
    if (!c.secret.isEmpty()) {
        EXPECT_FALSE(monitor.lines.join(u'\n').contains(c.secret));
        EXPECT_FALSE(twtest::logMessages(globalFolder).join(u'\n').contains(c.secret));
    }
    if (plainToo) {
        EXPECT_EQ(modem.dialled(), QList<QByteArray>{"5551234"});
        ASSERT_EQ(terminal.pages.size(), 1);
        EXPECT_EQ(terminal.pages[0].pagerId, "1234");
        EXPECT_TRUE(row(plain).sent);
        EXPECT_FALSE(row(plain).error);
    } else {
        EXPECT_TRUE(modem.commands().isEmpty());
    }

    // Nothing is left to call it for.
    const QList<QByteArray> dialled = modem.dialled();
    pass();
    EXPECT_EQ(modem.dialled(), dialled);
}

const Carrier kTap = broken(QStringLiteral("tap"));
const Carrier kUcp = broken(QStringLiteral("ucp"));

INSTANTIATE_TEST_SUITE_P(
    Modem, UnusableCarrier,
    ::testing::Values(
        Case{"TapPassword",
             withPassword(kTap, QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c")),
             {},
             QStringLiteral("The password holds a character beyond printable ASCII, which a TAP log-on cannot carry"),
             QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c")},
        Case{"TapNumber",
             with(kTap, &Carrier::phone, QStringLiteral("555\u0416000")),
             {},
             QStringLiteral(
                 "The number \"555<U+0416>000\" holds the character U+0416, which a dial command cannot carry"),
             {}},
        Case{"TapDialPrefix",
             kTap,
             QStringLiteral("9\u00b7"),
             QStringLiteral(
                 "The dial prefix \"9<U+00B7>\" holds the character U+00B7, which a dial command cannot carry"),
             {}},
        Case{"UcpNumber",
             with(kUcp, &Carrier::phone, QStringLiteral("06\t123")),
             {},
             QStringLiteral("The number \"06<U+0009>123\" holds the control character U+0009, which a dial command "
                            "cannot carry"),
             {}},
        Case{"UcpAuthenticationCode",
             withPassword(kUcp, QStringLiteral("12/4")),
             {},
             QStringLiteral("The authentication code holds a character other than a digit, which a UCP frame cannot "
                            "carry"),
             QStringLiteral("12/4")},
        Case{"UcpAuthenticationCodeBeyondAscii",
             withPassword(kUcp, QStringLiteral("12\u0663")),
             {},
             QStringLiteral("The authentication code holds a character beyond printable ASCII, which a UCP frame "
                            "cannot carry"),
             QStringLiteral("12\u0663")},
        Case{"ToneWaitString",
             broken(QStringLiteral("tone-,,\u2026")),
             {},
             QStringLiteral("The wait string \",,<U+2026>\" holds the character U+2026, which a dial command cannot "
                            "carry"),
             {}},
        Case{"FaxInitString",
             with(broken(QStringLiteral("fax")), &Carrier::init, QStringLiteral("ATZ\x1b")),
             {},
             QStringLiteral("The init string \"ATZ<U+001B>\" holds the control character U+001B, which a modem "
                            "command cannot carry"),
             {}},
        Case{"FaxDialPrefix",
             broken(QStringLiteral("fax")),
             QStringLiteral("9;"),
             QStringLiteral("The dial prefix \"9;\" holds \";\" (U+003B), which a fax call cannot carry"),
             {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// An init string a modem command cannot carry (a TAB, a character beyond ASCII) is not sent,
// altered or otherwise: the line naming it and "Unable to send carrier init string" are logged,
// and the call and its page go ahead as after an init string the modem refused.
struct InitCase {
    const char* name;
    QString dialType;
    QString init;
    QString line;
};

void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }

class UnsendableInitString : public DeliveryFixture, public ::testing::WithParamInterface<InitCase> {
protected:
    void TearDown() override
    {
        modem.setFarEnd(nullptr);
        DeliveryFixture::TearDown();
    }
    twtest::TapTerminal terminal;
    twtest::UcpCentre centre;
};

TEST_P(UnsendableInitString, IsLeftOutNamedAndThePageIsDelivered)
{
    const InitCase& c = GetParam();
    Carrier carrier;
    carrier.dialType = c.dialType;
    carrier.init = c.init;
    addCarrier(carrier);
    Recipient r;
    const bool tones = c.dialType.startsWith(QLatin1String("tone"));
    if (tones) {
        r.alpha = false;
        // The modem says OK once it has dialled and sent the tones.
        modem.on("ATD*", Reply::ok().after(3500));
    } else if (c.dialType == QLatin1String("ucp")) {
        modem.setFarEnd(&centre);
    } else if (c.dialType == QLatin1String("tap")) {
        modem.setFarEnd(&terminal);
    }
    addRecipient(r);
    const qint64 id = addMessage(msg(tones ? QStringLiteral("42#") : QStringLiteral("Hello")));
    pass();

    EXPECT_TRUE(row(id).sent) << monitor.lines.join(u'\n').toStdString();
    EXPECT_FALSE(row(id).error) << monitor.lines.join(u'\n').toStdString();
    const QStringList from = linesFrom(QStringLiteral("Attempting to send carrier init string"));
    EXPECT_EQ(from.mid(0, 3),
              (QStringList{QStringLiteral("Attempting to send carrier init string"), twpdial::escapeLogText(c.line),
                           QStringLiteral("Unable to send carrier init string")}))
        << monitor.lines.join(u'\n').toStdString();
    EXPECT_FALSE(monitor.lines.join(u'\n').contains(QStringLiteral("cannot be used")));
    // Nothing of it reached the modem: every command is one the sender makes itself.
    for (const QByteArray& command : modem.commands())
        EXPECT_FALSE(command.startsWith("AT&F")) << command.constData();
    EXPECT_EQ(carrierField(QStringLiteral("tw_retries")).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modem, UnsendableInitString,
    ::testing::Values(
        InitCase{"TapNoBreakSpace", QStringLiteral("tap"), QStringLiteral("AT&F\u00a0E0"),
                 QStringLiteral("The init string \"AT&F<U+00A0>E0\" holds the character U+00A0, which a modem command "
                                "cannot carry")},
        InitCase{"TapTab", QStringLiteral("tap"), QStringLiteral("AT&F\tE0"),
                 QStringLiteral("The init string \"AT&F<U+0009>E0\" holds the control character U+0009, which a "
                                "modem command cannot carry")},
        InitCase{"UcpCarriageReturn", QStringLiteral("ucp"), QStringLiteral("AT&F\rATDT911"),
                 QStringLiteral("The init string \"AT&F<U+000D>ATDT911\" holds the control character U+000D, which "
                                "a modem command cannot carry")},
        InitCase{"Gsm", QStringLiteral("gsm"), QStringLiteral("AT&F+CSCA=\"\u2795\""),
                 QStringLiteral("The init string \"AT&F+CSCA=\"<U+2795>\"\" holds the character U+2795, which a modem "
                                "command cannot carry")},
        InitCase{"Tone", QStringLiteral("tone-,,@"), QStringLiteral("AT&F\x1b"),
                 QStringLiteral("The init string \"AT&F<U+001B>\" holds the control character U+001B, which a "
                                "modem command cannot carry")}),
    [](const ::testing::TestParamInfo<InitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace taptest
