// The modem dialogue against a scripted port: trigger search, poll timing on the fake clock,
// parity, traces and the error trap.
#include "modem_fixture.h"

#include "common/modem_dialogue.h"
#include "tests/support/lib/scripted_modem_port.h"
#include "twpdial/engine/wait_seconds.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace {

using twtest::ScriptedModemPort;

// Plays the program behind the dialogue. Log lines and trapped errors are joined into single
// texts, so a test can compare a whole list at once, and resets counts how often a step cleared
// the error counters.
class RecordingHost : public common::ModemDialogue::Host {
public:
    bool logDetail() const override { return detail; }
    void logIt(const QString& type, const QString& target, const QString& message) override
    {
        // The throw comes before the append, so a failed call leaves no line. With failLogs at 1
        // the first call throws and brings it to 0, and a second call is recorded.
        if (failLogs > 0) {
            --failLogs;
            throw platform::TwError(8001, "modem trouble");
        }
        lines << type + "|" + target + "|" + message;
    }
    void resetErrorCounters() override { ++resets; }
    void errorsub(const platform::TwError& e, const QString& callingsub) override
    {
        errors << QString::number(e.number()) + " " + callingsub;
    }

    bool detail = false;
    int failLogs = 0;
    int resets = 0;
    QStringList lines;
    QStringList errors;
};

class DialogueTest : public ModemTest {
protected:
    ScriptedModemPort port;
    RecordingHost host;
    // Must stay below port and host: members are built in the order of their declaration, and the
    // dialogue takes both in its constructor.
    common::ModemDialogue dialogue{port, &host};

    // Replaces the whole list. A trigger's place in it, counted from 1, is what WaitForData
    // returns on a match, and 0 means that none matched.
    void triggers(std::initializer_list<const char*> list)
    {
        dialogue.ClearWaitTriggers();
        for (const char* t : list)
            dialogue.SetWaitTrigger(t);
    }
};

TEST_F(DialogueTest, TheFirstTriggerInListOrderWinsWhereverItStandsInTheText)
{
    // ERROR comes first in the text but OK is first in the list, so the result is 1. A search for
    // the earliest match in the text would give 2.
    port.arrive("\r\nERROR\r\n... OK\r\n");
    triggers({"OK", "ERROR"});
    EXPECT_EQ(dialogue.WaitForData(5, false, false), 1);

    // The buffer outlives a wait. Without this clear the OK of the first answer would match again
    // and the result would be 1.
    dialogue.receive_buffer().clear();
    port.arrive("ERROR\r\n");
    EXPECT_EQ(dialogue.WaitForData(5, false, false), 2);
}

TEST_F(DialogueTest, TriggersMatchWithoutRegardToCase)
{
    triggers({"CONNECT", "BUSY"});
    // Triggers are kept in lower case, so reading one back does not give the text that was set.
    EXPECT_EQ(dialogue.wait_trigger(1), "connect");
    port.arrive("connect 1200\r\n");
    EXPECT_EQ(dialogue.WaitForData(5, false, false), 1);
}

TEST_F(DialogueTest, AnAnswerAlreadyWaitingIsFoundAtTheFirstPoll)
{
    triggers({"OK"});
    dialogue.SendToModem("AT\r", true);
    // The answer has to arrive after SendToModem, which drops whatever is waiting at the port.
    port.arrive("\r\nOK\r\n");
    const qint64 start = fakeMs();
    EXPECT_EQ(dialogue.WaitForData(3, false, false), 1);
    // The port is looked at after one step of the fake waiter, so even an answer that was there
    // before the wait costs 100 ms.
    EXPECT_EQ(fakeMs() - start, 100);
}

TEST_F(DialogueTest, TextInTheBufferFromBeforeTheCallCounts)
{
    triggers({"ID="});
    port.arrive("ID");
    // "ID" alone is no match, yet it stays in the buffer, and the "=" of the next wait completes
    // the trigger.
    EXPECT_EQ(dialogue.WaitForData(0, false, false), 0);
    port.arrive("=");
    EXPECT_EQ(dialogue.WaitForData(1, false, false), 1);
}

TEST_F(DialogueTest, WaitForAnythingReturnsOneAtTheFirstPollWhenTheBufferHoldsData)
{
    // This trigger does not occur in the buffer, so the 1 can only come from the third argument,
    // which accepts any data.
    triggers({"never"});
    dialogue.receive_buffer() = "leftover";
    const qint64 start = fakeMs();
    EXPECT_EQ(dialogue.WaitForData(10, false, true), 1);
    EXPECT_EQ(fakeMs() - start, 100);
}

TEST_F(DialogueTest, AWaitPollsEveryTenthOfASecondUntilItsSecondsArePast)
{
    triggers({"OK"});
    // With 1 second the polls fall at 100, 200 and so on up to 1000 ms. At 1000 the limit is
    // reached but not passed, so an eleventh poll follows and the wait ends at 1100.
    struct Case {
        int seconds;
        qint64 elapsed;
        int polls;
    };
    // The time is tested after each poll, and the wait goes on while it has not passed the limit.
    for (const Case c : {Case{0, 100, 1}, Case{1, 1100, 11}, Case{3, 3100, 31}}) {
        // The port counts its reads over all three cases, so each case looks at the difference.
        const int readsBefore = port.readCalls();
        const qint64 start = fakeMs();
        EXPECT_EQ(dialogue.WaitForData(c.seconds, false, false), 0);
        EXPECT_EQ(fakeMs() - start, c.elapsed) << c.seconds;
        EXPECT_EQ(port.readCalls() - readsBefore, c.polls) << c.seconds;
    }
}

// A wait of no seconds is one look at the port: bytes that are already there end it at once, as
// bytes that come later do; only a port that stays silent costs the look interval. The GSM
// sender reads a submission's answer this way, without a trigger.
TEST_F(DialogueTest, AWaitOfNoSecondsEndsWithTheFirstBytesEvenWithinItsFirstMillisecond)
{
    struct Case {
        const char* what;
        // Milliseconds until the bytes are due: 0 puts them at the port before the wait begins,
        // and nullopt leaves the port silent.
        std::optional<qint64> arrivesAfter;
        qint64 elapsed;
        QByteArray read;
    };
    const std::vector<Case> cases{
        {"an answer already waiting", 0, 0, "\r\n+CMGS: 7\r\n\r\nOK\r\n"},
        {"an answer 30 ms later", 30, 30, "\r\n+CMGS: 7\r\n\r\nOK\r\n"},
        {"nothing", std::nullopt, 100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A port and a dialogue of its own for each case, so that no bytes are left over from the
        // one before and no trigger is set.
        ScriptedModemPort wakingPort;
        wakingPort.setWakesOnArrival(true);
        common::ModemDialogue d(wakingPort, &host);
        if (c.arrivesAfter)
            wakingPort.arrive("\r\n+CMGS: 7\r\n\r\nOK\r\n", *c.arrivesAfter);
        const qint64 start = fakeMs();
        // The result is 0 even when an answer came, since there is no trigger to match. Only the
        // receive buffer tells an answer from silence.
        EXPECT_EQ(d.WaitForData(0, false, false), 0);
        EXPECT_EQ(fakeMs() - start, c.elapsed);
        EXPECT_EQ(d.receive_buffer(), c.read);
    }
}

TEST_F(DialogueTest, AWaitAcrossMidnightEndsAfterItsOwnSeconds)
{
    // The wait starts 1.5 s before midnight and ends at 00:00:01.600. A limit kept as seconds of
    // the day would be 86401.5, which the time of day does not reach.
    clock.set(QDateTime(QDate(2024, 3, 5), QTime(23, 59, 58, 500)));
    triggers({"OK"});
    const qint64 start = fakeMs();
    EXPECT_EQ(dialogue.WaitForData(3, false, false), 0);
    EXPECT_EQ(fakeMs() - start, 3100);
    EXPECT_EQ(clock.now().date(), QDate(2024, 3, 6));
}

TEST_F(DialogueTest, GetDataAfterCollectsTheRestOfTheAnswerLine)
{
    triggers({"CONNECT"});
    port.arrive("\r\nCONNECT");
    // The first poll, at 100 ms, already matches CONNECT. The speed is due at 150 ms, so it is
    // collected only if the wait goes on after the match, which is what the second argument asks
    // for.
    port.arrive(" 2400\r\n", 150);
    EXPECT_EQ(dialogue.WaitForData(5, true, false), 1);
    EXPECT_EQ(dialogue.receive_buffer(), "\r\nCONNECT 2400\r\n");

    dialogue.receive_buffer().clear();
    port.arrive("\r\nCONNECT");
    port.arrive(" 2400\r\n", 150);
    EXPECT_EQ(dialogue.WaitForData(5, false, false), 1);
    EXPECT_EQ(dialogue.receive_buffer(), "\r\nCONNECT");
}

// On a port that wakes when bytes arrive: after the match, the rest of an answer line is waited
// for (0.1 s at most), an answer that ends with its trigger is not.
TEST_F(DialogueTest, GetDataAfterWaitsOnlyForAnAnswerThatHasNotEnded)
{
    using End = common::ModemDialogue::AnswerEnd;
    struct Case {
        const char* what;
        QByteArray trigger;
        // Tells when an answer is complete: Trigger means with the trigger itself, LineEnd means
        // with the line end that follows it.
        End end;
        QList<std::pair<QByteArray, qint64>> arrivals;  // bytes, due after ms
        qint64 elapsed;
        QByteArray collected;
    };
    // The first byte is joined on separately because a hexadecimal escape takes in all the hex
    // digits after it: "\x0201" would be read as one character, not as STX, 0 and 1.
    const QByteArray frame = QByteArray(1, '\x02') + "01/00019/R/51/A//:7E\x03";
    // Elapsed times follow from the match. The prompt matches at 30 ms and ends there, so bytes
    // due at 60 stay uncollected. A result code matched at 30 waits for its line end, which comes
    // at 60, or gives up 100 ms later, at 130.
    const std::vector<Case> cases{
        {"the text prompt", ">", End::Trigger, {{"\r\n> ", 30}}, 30, "\r\n> "},
        {"a frame ended by its ETX", "\x03", End::Trigger, {{frame, 40}}, 40, frame},
        {"a prompt, and bytes later", ">", End::Trigger, {{"\r\n> ", 30}, {"+CMS", 60}}, 30, "\r\n> "},
        {"a result code and its line end", "OK", End::LineEnd, {{"\r\nOK", 30}, {"\r\n", 60}}, 60, "\r\nOK\r\n"},
        {"a result code without its line end", "OK", End::LineEnd, {{"\r\nOK", 30}}, 130, "\r\nOK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedModemPort wakingPort;
        wakingPort.setWakesOnArrival(true);
        common::ModemDialogue d(wakingPort, &host);
        d.SetWaitTrigger(c.trigger, c.end);
        d.SetWaitTrigger("ERROR");
        for (const auto& [bytes, after] : c.arrivals)
            wakingPort.arrive(bytes, after);
        const qint64 start = fakeMs();
        EXPECT_EQ(d.WaitForData(3, true, false), 1);
        EXPECT_EQ(fakeMs() - start, c.elapsed);
        EXPECT_EQ(d.receive_buffer(), c.collected);
    }
}

TEST_F(DialogueTest, ParityBitsAreRemovedFromWhatIsReceived)
{
    QByteArray text("A\xC3\x7F\x80", 4);
    // 0xC3 without its top bit is 0x43, the letter C, and 0x80 becomes a zero byte. The length of
    // 4 is given because the literal would otherwise end before that zero.
    EXPECT_EQ(common::ModemDialogue::StripParity(text), QByteArray("AC\x7F\0", 4));

    triggers({"OK"});
    // As they arrive, the bytes 0xCF 0xCB do not equal "OK", so a match shows that parity is
    // removed before the search.
    port.arrive(QByteArray("\x8D\x8A\xCF\xCB\x8D\x8A"));  // CR LF O K CR LF with the top bit set
    EXPECT_EQ(dialogue.WaitForData(3, false, false), 1);
    EXPECT_EQ(dialogue.receive_buffer(), "\r\nOK\r\n");
}

TEST_F(DialogueTest, SendToModemDropsWhatWaitsAndClearsTheBufferOnlyWhenAsked)
{
    dialogue.receive_buffer() = "old";
    port.arrive("noise");
    // The flag governs the receive buffer only. The noise waiting at the port is dropped even with
    // false, while "old" stays.
    dialogue.SendToModem("ATZ\r", false);
    EXPECT_EQ(dialogue.receive_buffer(), "old");
    EXPECT_TRUE(port.waiting().isEmpty());
    dialogue.SendToModem("AT\r", true);
    EXPECT_TRUE(dialogue.receive_buffer().isEmpty());
    EXPECT_EQ(port.writes(), (QList<QByteArray>{"ATZ\r", "AT\r"}));
}

TEST_F(DialogueTest, ByteTracesNameTheControlCharactersAtLogLevelTwoOnly)
{
    // The literal is split after \x02 so that the digit 1 does not become part of the escape, and
    // the length is given because one of the 14 bytes is zero. Control bytes without a name, here
    // 7 and 0, appear as their number.
    EXPECT_EQ(common::ModemDialogue::ByteTrace(QByteArray("\x02"
                                                          "1\x03\x04\x06\x15\x17\x1a\x1b\x1e\x1f\x07\x00|",
                                                          14)),
              "<STX>1<ETX><EOT><ACK><NAK><ETB><SUB><ESC><RS><US><7><0>|");
    EXPECT_EQ(common::ModemDialogue::ByteTrace("\r\nOK\r\n"), "<CR><LF>OK<CR><LF>");
    EXPECT_EQ(common::ModemDialogue::ByteTrace("a|b~\xe9"), QStringLiteral("a|b~\u00e9"));  // the rest as it came

    triggers({"OK"});
    dialogue.SendToModem("AT\r", true);
    port.arrive("\r\nOK\r\n");
    dialogue.WaitForData(3, false, false);
    EXPECT_TRUE(host.lines.isEmpty());

    host.detail = true;
    dialogue.SendToModem("AT\r", true);
    port.arrive("\r\nOK\r\n");
    dialogue.WaitForData(3, false, false);
    dialogue.WaitForData(0, false, false);  // nothing received: no line
    EXPECT_EQ(host.lines,
              (QStringList{"detail|monitor/disk|Sent:AT<CR>", "detail|monitor/disk|Received:<CR><LF>OK<CR><LF>"}));
}

TEST_F(DialogueTest, ATwelfthTriggerIsASubscriptError)
{
    dialogue.ClearWaitTriggers();
    // Fills all 11 places, so the call after the loop is the twelfth. The refused trigger leaves
    // the count at 11.
    for (int i = 0; i < common::ModemDialogue::MaxTriggers; ++i)
        dialogue.SetWaitTrigger(QByteArray::number(i));
    try {
        dialogue.SetWaitTrigger("one too many");
        FAIL() << "no error";
    } catch (const platform::TwError& e) {
        EXPECT_EQ(e.number(), 9);
    }
    EXPECT_EQ(dialogue.wait_trigger_count(), 11);
    dialogue.ClearWaitTriggers();
    EXPECT_EQ(dialogue.wait_trigger_count(), 0);
}

TEST_F(DialogueTest, FailedStepsGoToTheErrorRoutineWaitsRetryAndSendsGoOn)
{
    host.detail = true;
    // One failure hits the trace of the send. It reaches errorsub under the name of the procedure,
    // the trace line is lost, and the bytes are still written once.
    host.failLogs = 1;
    dialogue.SendToModem("AT\r", true);
    EXPECT_EQ(host.errors, QStringList{"8001 Procedure: sendtomodem"});
    EXPECT_TRUE(host.lines.isEmpty());  // the trace step is left behind
    EXPECT_EQ(port.writes().size(), 1);

    host.errors.clear();
    // Here the step that failed is repeated. The bytes have been read by the time their trace
    // throws, so the second run has to log the same OK and the wait still has to match it.
    host.failLogs = 1;
    triggers({"OK"});
    port.arrive("OK");
    // Read after the send, so that only the reset made by the wait is counted.
    const int resets = host.resets;
    EXPECT_EQ(dialogue.WaitForData(3, false, false), 1);
    EXPECT_EQ(host.resets, resets + 1);
    EXPECT_EQ(host.errors, QStringList{"8001 Procedure: WaitForData"});
    EXPECT_EQ(host.lines, QStringList{"detail|monitor/disk|Received:OK"});  // run again
}

TEST_F(DialogueTest, AFailingPortAddsNothingAndTheWaitRunsOut)
{
    triggers({"OK"});
    port.arrive("OK");
    port.setReadFailure(true);
    const qint64 start = fakeMs();
    // Bytes are waiting but cannot be read, so the wait ends as on a silent port: 2 seconds and
    // one more poll, 2100 ms, with no error thrown to the caller.
    EXPECT_EQ(dialogue.WaitForData(2, false, false), 0);
    EXPECT_EQ(fakeMs() - start, 2100);
    EXPECT_TRUE(dialogue.receive_buffer().isEmpty());
}

// --- waiting for the connection -------------------------------------------------------------

TEST_F(DialogueTest, ConnectIsTheCarrierOrTheConnectMessage)
{
    port.setCarrier(true);
    const qint64 start = fakeMs();
    EXPECT_TRUE(dialogue.WaitForConnect(60));
    EXPECT_EQ(fakeMs() - start, 400);  // the first pass, then one more poll for the message
    // WaitForConnect leaves its own triggers in the list when it returns, so a caller that next
    // waits for something else has to set its own.
    EXPECT_EQ(dialogue.wait_trigger_count(), 4);
    EXPECT_EQ(dialogue.wait_trigger(3), "no dial");

    // Without a carrier the message alone has to be enough. Its speed comes 100 ms after CONNECT
    // and is still collected.
    port.setCarrier(false);
    dialogue.receive_buffer().clear();
    port.arrive("\r\nCONNECT", 5000);
    port.arrive(" 1200\r\n", 5100);
    EXPECT_TRUE(dialogue.WaitForConnect(60));
    EXPECT_EQ(dialogue.receive_buffer(), "\r\nCONNECT 1200\r\n");
}

TEST_F(DialogueTest, RefusalsEndTheWaitForConnectionAtOnce)
{
    for (const char* answer : {"\r\nBUSY\r\n", "\r\nNO DIALTONE\r\n", "\r\nNO CARRIER\r\n"}) {
        // The last refusal would match again at once if it were left in the buffer, and the new
        // answer would not be what ends the wait.
        dialogue.receive_buffer().clear();
        port.arrive(answer, 3000);
        const qint64 start = fakeMs();
        EXPECT_FALSE(dialogue.WaitForConnect(60)) << answer;
        EXPECT_LT(fakeMs() - start, 4000) << answer;
    }
}

TEST_F(DialogueTest, NoAnswerAfterTheDialRunsOutTheWait)
{
    const qint64 start = fakeMs();
    EXPECT_FALSE(dialogue.WaitForConnect(60));
    // The limit has to be passed, not just reached, and the upper bound allows two polls of 100 ms
    // beyond it.
    EXPECT_GT(fakeMs() - start, 60000);
    EXPECT_LE(fakeMs() - start, 60200);

    // A carrier-detect read that fails leaves the carrier as it was.
    port.setCarrierFailure(true);
    // The line is up, but the read that would show it fails. The dialogue keeps what it last knew,
    // no carrier, and the one second runs out.
    port.setCarrier(true);
    EXPECT_FALSE(dialogue.WaitForConnect(1));
}

TEST_F(DialogueTest, TheEnginesWaitSecondsRoundsToWholeMilliseconds)
{
    // 0.1f is slightly more than a tenth, so times 1000 it lies just above 100, and rounding up
    // would give 101.
    EXPECT_EQ(twpdial::mdlRHSched::wait_milliseconds(0.1f), 100);
    EXPECT_EQ(twpdial::mdlRHSched::wait_milliseconds(2.5f), 2500);
    EXPECT_EQ(twpdial::mdlRHSched::wait_milliseconds(0.0f), 0);
    const qint64 start = fakeMs();
    twpdial::mdlRHSched::wait_seconds(2.5f);
    EXPECT_EQ(fakeMs() - start, 2500);
}

}  // namespace
