// A carrier whose own fields (or the dial prefix) cannot go on the wire of its sender: the
// dispatcher places no call, the carrier's pending messages fail in the same pass after one line
// naming the carrier and the field (a secret by what it is only), and a usable carrier on the
// same port still delivers. Each modem sender, through the dispatcher and a fake modem on a pty.
#include "delivery_fixture.h"

#include "tests/support/lib/tap_terminal.h"
#include "twpdial/engine/engine_log.h"

namespace taptest {
namespace {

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
             QStringLiteral("The number \"555\u0416000\" holds \"\u0416\" (U+0416), which a dial command cannot carry"),
             {}},
        Case{"TapInitString",
             with(kTap, &Carrier::init, QStringLiteral("AT&F\rATDT911")),
             {},
             QStringLiteral("The init string \"AT&F<U+000D>ATDT911\" holds the control character U+000D, which a "
                            "modem command cannot carry"),
             {}},
        Case{"TapDialPrefix",
             kTap,
             QStringLiteral("9\u00b7"),
             QStringLiteral("The dial prefix \"9\u00b7\" holds \"\u00b7\" (U+00B7), which a dial command cannot carry"),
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
        Case{"GsmInitString",
             with(broken(QStringLiteral("gsm")), &Carrier::init, QStringLiteral("AT+CSCA=\"\u2795\"")),
             {},
             QStringLiteral("The init string \"AT+CSCA=\"\u2795\"\" holds \"\u2795\" (U+2795), which a modem command "
                            "cannot carry"),
             {}},
        Case{"ToneWaitString",
             broken(QStringLiteral("tone-,,\u2026")),
             {},
             QStringLiteral("The wait string \",,\u2026\" holds \"\u2026\" (U+2026), which a dial command cannot "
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

}  // namespace
}  // namespace taptest
