// The test peer itself: the terminal must catch the faults it is there to catch.
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/tap_terminal.h"

#include <gtest/gtest.h>

namespace {

using twtest::TapTerminal;

// A block framed by hand, with the checksum computed here or given.
QByteArray framed(const QByteArray& body, char end, const QByteArray& checksum = {})
{
    QByteArray b = "\x02" + body + end;
    // The sum takes in STX, body and end character. Its low 12 bits become three characters of
    // four bits each, offset by 0x30, so they run from '0' to '?'. For "123\rABC\r" closed by ETX
    // the sum is 379, or 0x17B, which is sent as "17;".
    int sum = 0;
    for (const char c : b)
        sum += static_cast<unsigned char>(c);
    QByteArray digits = checksum;
    // Empty means "compute it", so a test that wants a wrong checksum has to pass a non-empty one,
    // such as "000".
    if (digits.isEmpty()) {
        digits += char(0x30 + ((sum >> 8) & 15));
        digits += char(0x30 + ((sum >> 4) & 15));
        digits += char(0x30 + (sum & 15));
    }
    return b + digits + '\r';
}

// A terminal already past log-on: the constructor connects, sends the opening CR and then the ESC
// PG1 line, so a test can start with its first block.
struct Session {
    Session()
    {
        terminal.connected(modem);
        terminal.received(modem, "\r");
        terminal.received(modem, "\x1bPG1\r");
    }
    twtest::FakeModem modem;
    TapTerminal terminal;
};

TEST(TapTerminalPeer, AcceptsWellFormedPagesAndFlagsBrokenBlocks)
{
    struct Case {
        const char* name;
        QList<QByteArray> blocks;
        int pages;
        const char* violation;  // part of the expected violation, or nullptr
    };
    // Refused blocks yield no page, but the overlong one still counts as a page and only adds a
    // violation. The literal holding \x1b is split because the B after it is a hex digit and would
    // be read as part of the escape.
    const QList<Case> cases = {
        {"one block", {framed("123\rABC\r", '\x03')}, 1, nullptr},
        {"two blocks", {framed("123\rAB", '\x1f'), framed("C\r", '\x03')}, 1, nullptr},
        {"escaped line break",
         {framed("123\rA\x1aM\x1aJ"
                 "B\r",
                 '\x03')},
         1,
         nullptr},
        {"bad checksum", {framed("123\rABC\r", '\x03', "000")}, 0, "checksum"},
        {"raw control character",
         {framed("123\rA\x1b"
                 "B\r",
                 '\x03')},
         0,
         "control character 27"},
        {"escape split", {framed("123\rA\x1a", '\x1f'), framed("MB\r", '\x03')}, 0, "SUB"},
        {"no CR before ETX", {framed("123\rABC", '\x03')}, 0, "no CR"},
        {"too long", {framed("123\r" + QByteArray(260, 'x') + "\r", '\x03')}, 1, "block of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        for (const QByteArray& b : c.blocks)
            s.terminal.received(s.modem, b);
        EXPECT_EQ(s.terminal.pages.size(), c.pages);
        if (c.violation) {
            ASSERT_FALSE(s.terminal.violations.isEmpty());
            EXPECT_TRUE(s.terminal.violations.join(u'|').contains(QLatin1String(c.violation)))
                << s.terminal.violations.join(u'|').toStdString();
        } else {
            EXPECT_EQ(s.terminal.violations, QStringList());
        }
    }
    Session s;
    // SUB M and SUB J come back as CR and LF, while the CR that closes the field is not part of
    // the message.
    s.terminal.received(s.modem,
                        framed("123\rA\x1aM\x1aJ"
                               "B\r",
                               '\x03'));
    ASSERT_EQ(s.terminal.pages.size(), 1);
    EXPECT_EQ(s.terminal.pages[0].pagerId, "123");
    EXPECT_EQ(s.terminal.pages[0].message, "A\r\nB");
}

TEST(TapTerminalPeer, SendsWithEvenParityAndReadsSevenBits)
{
    EXPECT_EQ(TapTerminal::withEvenParity('I'), char(0xC9));  // three ones: parity bit set
    EXPECT_EQ(TapTerminal::withEvenParity('\x06'), '\x06');
    Session s;
    QByteArray withParity;
    // Parity is added after the checksum was taken over the seven-bit characters, so the page is
    // accepted only if the terminal drops bit 7 before it sums.
    for (const char c : framed("123\rABC\r", '\x03'))
        withParity += TapTerminal::withEvenParity(c);
    s.terminal.received(s.modem, withParity);
    EXPECT_EQ(s.terminal.pages.size(), 1);
}

}  // namespace
