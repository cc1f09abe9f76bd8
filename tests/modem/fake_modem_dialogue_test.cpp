// The modem dialogue through the real serial-port module against the fake modem on a pty: the
// whole path a modem sender takes, from the init string to the call and the hang-up.
#include "modem_fixture.h"

#include "common/modem_dialogue.h"
#include "tests/support/lib/fake_modem.h"
#include "twpdial/engine/init_string_fallback.h"

namespace {

using twtest::FakeModem;
using Reply = twtest::FakeModem::Reply;

// A far end that asks for an id, as a paging terminal does, and keeps what it got.
class EchoingFarEnd : public twtest::FakeModemFarEnd {
public:
    void connected(twtest::FakeModem& m) override { m.sendToPort("ID="); }
    void received(twtest::FakeModem& m, const QByteArray& bytes) override
    {
        got += bytes;
        if (bytes.contains('\r'))
            m.sendToPort("\x06\r");
    }
    void hungUp(twtest::FakeModem&) override { ++hangUps; }
    QByteArray got;
    int hangUps = 0;
};

class FakeModemTest : public ModemTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(modem.isValid());
        const QString path = modem.devicePath();
        common::modCOMM::setPortPathResolver([path](int n) { return n == 2 ? path : QString(); });
        ASSERT_EQ(port.CommOpen("\\\\.\\COM2", "baud=1200 parity=e data=7 stop=1"), 0)
            << common::modCOMM::comm_last_error().source.toStdString();
    }

    // Sends a command and waits for one of the answers, as the senders do.
    int command(const QByteArray& text, std::initializer_list<const char*> expected, int seconds = 5)
    {
        dialogue.SendToModem(text + "\r", true);
        dialogue.ClearWaitTriggers();
        for (const char* e : expected)
            dialogue.SetWaitTrigger(e);
        return dialogue.WaitForData(seconds, true, false);
    }

    FakeModem modem;
    twtest::FakeModemPort port{2, modem};
    common::ModemDialogue dialogue{port};
};

TEST_F(FakeModemTest, TheModemAnswersAtAndRecordsTheCommand)
{
    EXPECT_EQ(command("AT", {"OK", "0"}), 1);
    EXPECT_EQ(dialogue.receive_buffer(), "AT\r\r\nOK\r\n");  // echo, then the answer
    EXPECT_EQ(modem.commands(), QList<QByteArray>{"AT"});

    // Numeric answers without echo.
    EXPECT_EQ(command("ATE0V0", {"OK", "0"}), 2);
    EXPECT_EQ(command("AT", {"OK", "0"}), 2);
    EXPECT_EQ(dialogue.receive_buffer(), "0\r");
}

TEST_F(FakeModemTest, AnAnswerEndsTheWaitWhenItArrivesNotAtTheNextLook)
{
    // The fake's answer can be read when the command's write returns: neither the wait nor the
    // rest of the line (already ended) takes any time.
    modem.setEcho(false);
    qint64 start = fakeMs();
    EXPECT_EQ(command("AT", {"OK"}), 1);
    EXPECT_EQ(fakeMs() - start, 0);
    EXPECT_EQ(dialogue.receive_buffer(), "\r\nOK\r\n");

    // A line that has not ended gets its 0.1 s for the rest.
    modem.on("ATI", Reply::raw("ID="));
    start = fakeMs();
    EXPECT_EQ(command("ATI", {"id="}), 1);
    EXPECT_EQ(fakeMs() - start, 100);
}

TEST_F(FakeModemTest, AnInitStringRefusedWithErrorThenTheFallbackFindsOne)
{
    modem.on("AT&F0Q0V1X4&D2&B1&K0&M0&N2", Reply::error());
    modem.on("AT&FQ0V1X4&D2N0+MS=V22,0", Reply::error());
    modem.on("AT&FQ0V1X4&D2N0+MS=V22", Reply::silence());
    EXPECT_EQ(command("AT&F0Q0V1X4&D2&B1&K0&M0&N2", {"OK", "ERROR"}), 2);

    EXPECT_EQ(twpdial::GetValidInitString(dialogue, "1200,e,7,1"), "AT&FQ0V1X4&D2+MS=V22,0");
    EXPECT_EQ(modem.commands().mid(1),
              (QList<QByteArray>{"AT&F0Q0V1X4&D2&B1&K0&M0&N2", "AT&FQ0V1X4&D2N0+MS=V22,0", "AT&FQ0V1X4&D2N0+MS=V22",
                                 "AT&FQ0V1X4&D2+MS=V22,0"}));
}

TEST_F(FakeModemTest, ASilentModemRunsTheWaitOut)
{
    modem.on("AT*", Reply::silence());
    const qint64 start = fakeMs();
    EXPECT_EQ(command("AT", {"OK", "0"}, 3), 0);
    EXPECT_GE(fakeMs() - start, 3000);
    EXPECT_EQ(modem.commands(), QList<QByteArray>{"AT"});
}

TEST_F(FakeModemTest, ADialThatConnectsHandsTheLineToTheFarEnd)
{
    EchoingFarEnd far;
    modem.setFarEnd(&far);
    modem.setConnectBaud(2400);
    dialogue.SendToModem("ATDT9,5551234\r", true);
    EXPECT_TRUE(dialogue.WaitForConnect(60));
    EXPECT_TRUE(dialogue.receive_buffer().contains("CONNECT 2400\r\n"));
    EXPECT_EQ(modem.dialled(), QList<QByteArray>{"9,5551234"});
    EXPECT_TRUE(modem.online());

    dialogue.ClearWaitTriggers();
    dialogue.SetWaitTrigger("ID=");
    EXPECT_EQ(dialogue.WaitForData(2, false, false), 1);

    dialogue.SendToModem("\x1bPG1\r", true);
    dialogue.ClearWaitTriggers();
    dialogue.SetWaitTrigger("\x06\r");
    EXPECT_EQ(dialogue.WaitForData(10, false, false), 1);
    EXPECT_EQ(far.got, "\x1bPG1\r");

    // The hang-up: a quiet second, then ATH0 (a pty carries no DTR to drop).
    platform::sleep_ms(1500);
    EXPECT_EQ(command("ATH0", {"OK", "ERROR"}, 3), 1);
    EXPECT_FALSE(modem.inCall());
    EXPECT_EQ(far.hangUps, 1);
    EXPECT_EQ(far.got, "\x1bPG1\r");  // the command did not reach the far end
}

TEST_F(FakeModemTest, RefusedDialsAreNotAConnection)
{
    const std::pair<Reply, const char*> refusals[] = {
        {Reply::busy(), "BUSY"},
        {Reply::noCarrier(), "NO CARRIER"},
        {Reply::noDialtone(), "NO DIALTONE"},
    };
    for (const auto& [reply, text] : refusals) {
        modem.on("ATD*", reply);
        const qint64 start = fakeMs();
        dialogue.SendToModem("ATDT123\r", true);
        EXPECT_FALSE(dialogue.WaitForConnect(60)) << text;
        EXPECT_LT(fakeMs() - start, 10000) << text;
        EXPECT_TRUE(dialogue.receive_buffer().contains(text)) << text;
        EXPECT_FALSE(modem.inCall()) << text;
    }
    EXPECT_EQ(modem.dialled(), (QList<QByteArray>{"123", "123", "123"}));
}

TEST_F(FakeModemTest, EscapeAfterAGuardTimeKeepsTheCallForOnline)
{
    EchoingFarEnd far;
    modem.setFarEnd(&far);
    dialogue.SendToModem("ATDT5\r", true);
    ASSERT_TRUE(dialogue.WaitForConnect(60));

    dialogue.SendToModem("a+++b\r", true);  // in the text: data, not an escape
    platform::sleep_ms(1500);
    EXPECT_EQ(far.got, "a+++b\r");
    EXPECT_EQ(command("+++", {"OK"}), 1);  // the CR after it goes to command mode, an empty line
    EXPECT_TRUE(modem.inCall());
    EXPECT_FALSE(modem.online());

    EXPECT_EQ(command("ATO", {"CONNECT"}), 1);
    EXPECT_TRUE(modem.online());
    platform::sleep_ms(1500);
    EXPECT_EQ(command("+++", {"OK"}), 1);
    EXPECT_EQ(command("ATH", {"OK"}), 1);
    EXPECT_FALSE(modem.inCall());
    EXPECT_EQ(far.hangUps, 1);
}

TEST_F(FakeModemTest, TheFarEndHangingUpIsNoCarrier)
{
    dialogue.SendToModem("ATDT5\r", true);
    ASSERT_TRUE(dialogue.WaitForConnect(60));
    modem.farEndHangUp();
    dialogue.ClearWaitTriggers();
    dialogue.SetWaitTrigger("NO CARRIER");
    EXPECT_EQ(dialogue.WaitForData(1, false, false), 1);
    EXPECT_FALSE(modem.inCall());
    EXPECT_EQ(command("AT", {"OK"}), 1);  // back in command mode
}

TEST_F(FakeModemTest, ParityBitsOnTheLineAreStripped)
{
    modem.on("AT", Reply::raw(QByteArray("\x8D\x8A\xCF\xCB\x8D\x8A")));
    modem.setEcho(false);
    EXPECT_EQ(command("AT", {"OK"}), 1);
    EXPECT_EQ(dialogue.receive_buffer(), "\r\nOK\r\n");
}

TEST_F(FakeModemTest, PacedAnswersArriveNoSoonerThanTheLineSpeedAllows)
{
    dialogue.SendToModem("ATDT5\r", true);
    ASSERT_TRUE(dialogue.WaitForConnect(60));

    modem.setPacing(300);  // 30 characters a second
    modem.sendToPort(QByteArray(60, 'x') + "END");
    dialogue.receive_buffer().clear();
    dialogue.ClearWaitTriggers();
    dialogue.SetWaitTrigger("END");
    EXPECT_EQ(dialogue.WaitForData(1, false, false), 0);
    EXPECT_EQ(dialogue.WaitForData(5, false, false), 1);
    EXPECT_EQ(dialogue.receive_buffer(), QByteArray(60, 'x') + "END");
}

}  // namespace
