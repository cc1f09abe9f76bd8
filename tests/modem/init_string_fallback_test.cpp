// Finding an init string: which list a line speed picks, and the order of trying on a scripted
// modem.
#include "modem_fixture.h"

#include "tests/support/lib/scripted_modem_port.h"
#include "twpdial/engine/init_string_fallback.h"

namespace {

using twtest::ScriptedModemPort;

// One settings text with the length and the first entry expected of the list it selects.
struct ListCase {
    const char* settings;
    int size;
    const char* first;
};

TEST(InitStringList, ChoosesTheListByTheSpeedBeforeTheFirstComma)
{
    // A speed without a list of its own, such as 19200, falls back to the list for 1200, and so
    // does a text with no readable speed. "9600" alone therefore gives the entry ending in &N2,
    // while "9600,n,8,1" gives &N6.
    for (const ListCase c : {
             ListCase{"1200,e,7,1", 16, "AT&F0Q0V1X4&D2&B1&K0&M0&N2"},
             ListCase{"300,n,8,1", 17, "AT&F0Q0V1X4&D2&B1&K0&M0&N1"},
             ListCase{"2400,n,8,1", 16, "AT&F0Q0V1X4&D2&B1&K0&M0&N3"},
             ListCase{"9600,n,8,1", 16, "AT&F0Q0V1X4&D2&B1&K0&M0&N6"},
             ListCase{"19200,n,8,1", 16, "AT&F0Q0V1X4&D2&B1&K0&M0&N2"},
             ListCase{"9600", 16, "AT&F0Q0V1X4&D2&B1&K0&M0&N2"},  // no comma: no speed
             ListCase{"fast,n,8,1", 16, "AT&F0Q0V1X4&D2&B1&K0&M0&N2"},
             ListCase{"", 16, "AT&F0Q0V1X4&D2&B1&K0&M0&N2"},
         }) {
        const QStringList& list = twpdial::InitStringList(c.settings);
        EXPECT_EQ(list.size(), c.size) << c.settings;
        EXPECT_EQ(list.first(), c.first) << c.settings;
        EXPECT_EQ(list.last(), "AT&F") << c.settings;
    }
    // The lists' own peculiarities.
    EXPECT_EQ(twpdial::InitStringList("300,n,8,1").at(9), "AT&FQ0V1X4&D2N0S37=3B16");
    EXPECT_EQ(twpdial::InitStringList("1200,e,7,1").at(9), "AT&FQ0V1X4&D2N0S37=5\\N0%C0");
    EXPECT_EQ(twpdial::InitStringList("9600,n,8,1").at(11), "AT&FQ0V1X4&D2N0S37=5");
    EXPECT_EQ(twpdial::InitStringList("9600,n,8,1").at(12), "AT&FQ0V1X4&D2S37=9");
}

class FallbackTest : public ModemTest {
protected:
    // Installs the modem's side before a test runs. The handler records each command with its
    // closing CR, then sends back the echo and the answer as one arrival.
    FallbackTest()
    {
        // The modem answers each command with the next answer of the script ("" stays silent).
        port.setOnWrite([this](const QByteArray& command) {
            sent << command;
            // A script that has run out also gives an empty answer, so a test that sets no answers
            // has a silent modem.
            const QByteArray answer = answers.isEmpty() ? QByteArray() : answers.takeFirst();
            if (!answer.isEmpty())
                port.arrive(command + "\r\n" + answer + "\r\n", 300);
        });
    }
    ScriptedModemPort port;
    common::ModemDialogue dialogue{port};
    QList<QByteArray> answers;
    QList<QByteArray> sent;
};

TEST_F(FallbackTest, TheFirstCommandAnsweredOkIsTheResultAndNothingFollowsIt)
{
    // Three refusals make the fourth command the result. The fifth answer is a spare: a search
    // that went on after the OK would use it and raise the count above 4.
    answers = {"ERROR", "ERROR", "ERROR", "OK", "OK"};
    EXPECT_EQ(twpdial::GetValidInitString(dialogue, "1200,e,7,1"), "AT&FQ0V1X4&D2+MS=V22,0");
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent.first(), "AT&F0Q0V1X4&D2&B1&K0&M0&N2\r");
    EXPECT_EQ(sent.last(), "AT&FQ0V1X4&D2+MS=V22,0\r");
}

TEST_F(FallbackTest, AModemThatTakesOnlyTheFactoryResetGetsItLast)
{
    // The list for 300 has 17 entries, so 16 refusals leave just the last one, AT&F, to be
    // accepted.
    for (int i = 0; i < 16; ++i)
        answers << "ERROR";
    answers << "OK";
    EXPECT_EQ(twpdial::GetValidInitString(dialogue, "300,n,8,1"), "AT&F");
    EXPECT_EQ(sent.size(), 17);
}

TEST_F(FallbackTest, AnAnswerWithBothOkAndErrorCountsAsOk)
{
    // Both words arrive in one answer with ERROR in front, so OK has to win by rank and not by its
    // place in the text.
    answers = {"ERROR\r\nOK"};
    EXPECT_EQ(twpdial::GetValidInitString(dialogue, "2400,n,8,1"), "AT&F0Q0V1X4&D2&B1&K0&M0&N3");
}

TEST_F(FallbackTest, ASilentModemGetsEveryCommandOnceAndGivesNothing)
{
    const qint64 start = fakeMs();
    EXPECT_EQ(twpdial::GetValidInitString(dialogue, "9600,n,8,1"), "");
    EXPECT_EQ(sent.size(), 16);
    // The set drops duplicates, so 16 entries here mean that no command was sent twice.
    EXPECT_EQ(QSet<QByteArray>(sent.begin(), sent.end()).size(), 16);
    // That is 81600 ms on the fake clock, and the last command is waited for as long as the first.
    EXPECT_EQ(fakeMs() - start, 16 * 5100);  // 5 s and one poll per command
}

}  // namespace
