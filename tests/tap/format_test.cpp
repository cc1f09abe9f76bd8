// The text side of a delivery: filters, templates and macros, cuts, packets, TAP blocks and the
// touch-tone text, without a modem.
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/tap_terminal.h"
#include "twpdial/engine/delivery_queue.h"
#include "twpdial/engine/message_format.h"
#include "twpdial/modem/modem_connection.h"
#include "twpdial/modem/tap_blocks.h"
#include "twpdial/modem/tone_sender.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace common;
using namespace twpdial;

// The checksum is the sum of the bytes from STX to ETX, written as three 4-bit digits with 48
// added to each. STX, id and CR give 2 + 150 + 13, and ABC, CR and ETX give 198 + 13 + 3. The sum
// 379 is hex 17B, which is written as 1, 7 and a semicolon.
TEST(TapBlocks, ABlockIsFramedAndCarriesTheProtocolsChecksum)
{
    const QByteArray block = tap::build_block(tap::pager_id(QStringLiteral("123")), QStringLiteral("ABC"), true, true);
    EXPECT_EQ(block,
              QByteArray("\x02"
                         "123\r"
                         "ABC\r\x03"
                         "17;\r"));  // the sum 379
    // The terminal's own reading of the checksum rule agrees.
    EXPECT_EQ(twtest::TapTerminal::checksumOf(block.left(block.size() - 4)), "17;");

    // This block leaves out the pager id and ends its text with US instead of CR and ETX: STX,
    // three characters, US, three checksum characters and CR make 9 bytes.
    const QByteArray middle = tap::build_block(tap::pager_id(QStringLiteral("123")), QStringLiteral("xyz"), false,
                                               false);
    EXPECT_TRUE(middle.startsWith("\x02xyz\x1f"));
    EXPECT_EQ(middle.size(), 1 + 3 + 1 + 3 + 1);
}

TEST(TapBlocks, TextsAreCutIntoBlocksOfTheRoomLeftByThePagerId)
{
    // The pager id shares the block with the text. An id of four characters leaves 244, so 500
    // characters fall into 244, 244 and 12.
    EXPECT_EQ(tap::block_size(QStringLiteral("1234")), 244);
    const QStringList blocks = tap::split_blocks(QString(500, u'a'), 244);
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].size(), 244);
    EXPECT_EQ(blocks[1].size(), 244);
    EXPECT_EQ(blocks[2].size(), 12);
    // An escape pair is never split between two blocks.
    const QStringList pair = tap::split_blocks(QStringLiteral("abc\x1aM") + QString(10, u'x'), 4);
    // Four characters would end on the SUB, so the cut moves back by one and the pair opens the
    // next block.
    EXPECT_EQ(pair[0], "abc");
    EXPECT_EQ(pair[1], QStringLiteral("\x1aMxx"));
}

// A control character becomes SUB and the character 64 above it: CR 13 gives M (77), LF 10 gives J
// (74), tab 9 gives I (73) and ESC 27 gives [ (91). Printable text passes unchanged.
TEST(TapBlocks, EveryControlCharacterIsEscaped)
{
    EXPECT_EQ(tap::escape_controls(QStringLiteral("a\r\nb\tc")),
              QStringLiteral("a\x1aM\x1aJ"
                             "b\x1aI"
                             "c"));
    EXPECT_EQ(tap::escape_controls(QStringLiteral("\x1b\x1f\x15")), QStringLiteral("\x1a[\x1a_\x1aU"));
    EXPECT_EQ(tap::escape_controls(QStringLiteral("~ ok")), QStringLiteral("~ ok"));
}

// The digits go out when they make up at least 40 percent of the text; below that the pager gets
// 999. An empty text gives no value at all, unlike a text without digits.
TEST(MessageFormat, NumericPagersGetTheDigitsOrNineNineNine)
{
    const QList<std::pair<QString, QString>> cases = {
        {"Call 4711", "4711"},  // 44 percent
        {"Meeting at 10", "999"},  // 15 percent
        {"12abc", "12"},  // exactly 40
        {"1ab", "999"},  // 33
        {"no digits", "999"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(numeric_text(text).value_or(QStringLiteral("<none>")), expected) << text.toStdString();
    EXPECT_FALSE(numeric_text(QString()).has_value());
}

TEST(MessageFormat, AlphanumericPagersGetTildesForHighCharacters)
{
    // The emoji is two UTF-16 units but gives one tilde: a surrogate pair counts as one character.
    EXPECT_EQ(high_characters_to_tilde(QStringLiteral("caf\u00e9 \u20ac \U0001F600!")), QStringLiteral("caf~ ~ ~!"));
}

TEST(MessageFormat, PacketsAreCutAtAWordEndAndNumbered)
{
    QString text;
    // Each word is 8 characters with its blank, so 50 of them make exactly 400.
    for (int i = 0; text.size() < 400; ++i)
        text += QStringLiteral("word%1 ").arg(i, 3, 10, QLatin1Char('0'));
    text = text.left(400);
    QString problem;
    const std::optional<QStringList> packets = split_packets(text, 160, &problem);
    ASSERT_TRUE(packets.has_value());
    ASSERT_EQ(packets->size(), 3);
    EXPECT_TRUE(packets->at(0).startsWith(QStringLiteral("1of3:word000 ")));
    EXPECT_TRUE(packets->at(1).startsWith(QStringLiteral("2of3:")));
    EXPECT_TRUE(packets->at(2).startsWith(QStringLiteral("3of3:")));
    for (const QString& p : *packets) {
        EXPECT_LE(p.size(), 160);
        EXPECT_FALSE(p.mid(5).startsWith(u' '));
    }
    // The first packet ends at the last blank within the 153 characters.
    EXPECT_TRUE(packets->at(0).endsWith(u' '));
    // 153 is the maximum of 160 less 7 kept for the number. The last blank within it is at index
    // 151, so the packet carries 152 characters: 19 whole words, with the final blank kept.
    EXPECT_EQ(packets->at(0).size() - 5, text.left(153).lastIndexOf(u' ') + 1);

    EXPECT_EQ(*split_packets(QStringLiteral("short"), 160, &problem), QStringList{"short"});
    // No break character near the end: a hard cut at the packet size.
    const QStringList hard = *split_packets(QString(20, u'x'), 17, &problem);
    EXPECT_EQ(hard, (QStringList{"1of2:" + QString(10, u'x'), "2of2:" + QString(10, u'x')}));
}

TEST(MessageFormat, TextsThatCannotBeSplitSafelyAreRefused)
{
    QString problem;
    // Seven characters are set aside for the number, so a maximum of 7 leaves nothing for the text
    // and 8 is the smallest that works.
    EXPECT_FALSE(split_packets(QString(20, u'x'), 7, &problem).has_value());
    EXPECT_EQ(problem, "The carrier's maximum of 7 characters leaves no room for the packet numbers");
    EXPECT_FALSE(split_packets(QStringLiteral("x"), 0, &problem).has_value());
    // A maximum of 8 leaves one character a packet: the search for a break stays inside the text.
    EXPECT_EQ(*split_packets(QStringLiteral("ab cd efg"), 8, &problem),
              (QStringList{"1of7:a", "2of7:b", "3of7:c", "4of7:d", "5of7:e", "6of7:f", "7of7:g"}));
    problem.clear();
    EXPECT_EQ(split_packets(QString(2001, u'x'), 8, &problem)->size(), 2001);
    EXPECT_FALSE(split_packets(QString(2002, u'x'), 8, &problem).has_value());
    EXPECT_EQ(problem, "The message would need more than 2001 packets");
}

TEST(MessageFormat, CutsKeepEscapePairsWhole)
{
    // Tells the cutting functions which character may not be the last of a piece: here SUB, whose
    // partner follows it.
    const KeepsWithNext sub = [](QChar c) { return c == QChar(u'\x1a'); };
    EXPECT_EQ(cut_to(QStringLiteral("abc\x1aM"), 4, sub), "abc");
    EXPECT_EQ(cut_to(QStringLiteral("abc\x1aM"), 5, sub), QStringLiteral("abc\x1aM"));
    EXPECT_EQ(cut_to(QStringLiteral("abcdef"), 0), "");
    QString problem;
    // 16 less 7 leaves 9 characters, and the ninth is the SUB. The first packet therefore stops at
    // 8, and the pair with its seven z fills the second exactly.
    const QStringList packets = *split_packets(QStringLiteral("abcdefgh\x1aMzzzzzzz"), 16, &problem, sub);
    EXPECT_EQ(packets[0], QStringLiteral("1of2:abcdefgh"));
}

TEST(MessageFormat, MacrosAreReplacedInOrder)
{
    MacroValues v;
    v.message = QStringLiteral("Hi %Sender%");
    v.sender = QStringLiteral("Ann");
    v.recipient = QStringLiteral("bob");
    v.pin = QStringLiteral("555");
    v.fullName = QStringLiteral("Bob Jones");
    v.comment1 = QStringLiteral("c1");
    v.comment2 = QStringLiteral("c2");
    v.now = QDateTime(QDate(2024, 12, 5), QTime(17, 4, 0));
    v.requested = QDateTime(QDate(2024, 12, 5), QTime(9, 5, 0));
    // %Message% is put in before %Sender% is replaced, so a macro inside the message text is
    // expanded too.
    EXPECT_EQ(expand_macros(QStringLiteral("%Sender%:%Message%"), v), "Ann:Hi Ann");
    EXPECT_EQ(expand_macros(QStringLiteral("%Recipient%/%Pin%/%FullName%/%Comment1%/%Comment2%/%Subject%"), v),
              "bob/555/Bob Jones/c1/c2/");
    EXPECT_EQ(expand_macros(QStringLiteral("%Time% %RequestedTime% %MilitaryTime% %RequestedMilitaryTime%"), v),
              "05:04 PM 09:05 AM 1704 0905");
    EXPECT_EQ(expand_macros(QStringLiteral("%sender%"), v), "%sender%");  // case-sensitive
    v.requested = {};
    EXPECT_EQ(expand_macros(QStringLiteral("[%RequestedDate%%RequestedTime%]"), v), "[]");
}

// The recipient's template goes before the carrier's, and that before the global one. The files
// are written from the weakest to the strongest, so each of the first four takes over from the one
// before.
TEST(MessageFormat, TheFirstTemplateFoundWinsInAPassAsOutside)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const auto write = [&](const QString& name) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    // The file found without a pass, and in a pass begun now (the folder listed afresh).
    const auto found = [&](const char* recipient, const char* carrier) {
        // Has to run before the pass object below exists, as the pass lasts as long as that
        // object.
        const QString outside = template_file(folder, QString::fromUtf8(recipient), QString::fromUtf8(carrier));
        const TemplatesForPass pass;
        const QString inside = template_file(folder, QString::fromUtf8(recipient), QString::fromUtf8(carrier));
        EXPECT_EQ(inside, outside);
        return outside;
    };
    EXPECT_EQ(found("ann", "Pager Co"), "");
    write(QStringLiteral("global.mtp"));
    EXPECT_EQ(found("ann", "Pager Co"), folder + "global.mtp");
    write(QStringLiteral("pager co.MTP"));
    EXPECT_EQ(found("ann", "Pager Co"), folder + "pager co.MTP");
    write(QStringLiteral("Ann.mtp"));
    EXPECT_EQ(found("ann", "Pager Co"), folder + "Ann.mtp");
    // The exact name wins over another letter case.
    write(QStringLiteral("ann.mtp"));
    // Needs a file system that tells Ann.mtp from ann.mtp.
    EXPECT_EQ(found("ann", "Pager Co"), folder + "ann.mtp");
    // A name that would reach another folder is no template name.
    EXPECT_EQ(found("../ann", "x/y"), folder + "global.mtp");
    // A folder of a template's name is no template.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("bob.mtp")));
    EXPECT_EQ(found("bob", "x"), folder + "global.mtp");
}

TEST(MessageFormat, APassReadsEachTemplateOnce)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    // No template has the carrier's name, so ann uses her own file and bob falls back to the
    // global one.
    RecipientRow ann;
    ann.name = QStringLiteral("ann");
    ann.carrier = QStringLiteral("PageCo");
    RecipientRow bob = ann;
    bob.name = QStringLiteral("bob");
    write(QStringLiteral("global.stp"), "[%Subject%]");
    write(QStringLiteral("ann.stp"), "Ann: %Subject%");
    {
        const TemplatesForPass pass;
        EXPECT_EQ(recipient_template(folder, ann, QStringLiteral("none"), QStringLiteral(".stp")), "Ann: %Subject%");
        EXPECT_EQ(recipient_template(folder, bob, QStringLiteral("none"), QStringLiteral(".stp")), "[%Subject%]");
        // Changed, added or removed during the pass: the pass goes on with what it read.
        write(QStringLiteral("ann.stp"), "changed");
        write(QStringLiteral("bob.stp"), "added");
        QFile::remove(folder + QStringLiteral("global.stp"));
        EXPECT_EQ(recipient_template(folder, ann, QStringLiteral("none"), QStringLiteral(".stp")), "Ann: %Subject%");
        EXPECT_EQ(recipient_template(folder, bob, QStringLiteral("none"), QStringLiteral(".stp")), "[%Subject%]");
        // Another kind of template is looked for in the same listing.
        EXPECT_EQ(recipient_template(folder, ann, QStringLiteral("none")), "none");
    }
    // The next pass reads them again.
    const TemplatesForPass next;
    EXPECT_EQ(recipient_template(folder, ann, QStringLiteral("none"), QStringLiteral(".stp")), "changed");
    EXPECT_EQ(recipient_template(folder, bob, QStringLiteral("none"), QStringLiteral(".stp")), "added");
}

TEST(MessageFormat, ResultLines)
{
    // The number goes into To when there is one, and the name takes its place when it is blank. A
    // blank sender drops the Frm part altogether.
    EXPECT_EQ(result_line("SUCCESSFUL", "555", "Ann", "Desk", "hi"), "SUCCESSFUL To:555 Frm:Desk Msg:hi");
    EXPECT_EQ(result_line("FAILED", "  ", "Ann", " ", "hi"), "FAILED To:Ann Msg:hi");
}

TEST(ModemSteps, LineSettingsText)
{
    // The fields are read by position; one that is missing is left out of the text rather than
    // given a default.
    EXPECT_EQ(ModemConnection::settings_text("1200,e,7,1"), "baud=1200 parity=e data=7 stop=1");
    EXPECT_EQ(ModemConnection::settings_text("9600,n"), "baud=9600 parity=n");
    EXPECT_EQ(ModemConnection::device_name(3), "\\\\.\\COM3");
}

TEST(ToneText, DigitsHashAndStarOrNineNineNine)
{
    struct Case {
        QString sender, message;
        bool removeFrom;
        qint64 maximum;
        QString expected;
    };
    // Where the sender is kept, its digits come first: Desk 2 with 55# gives 255#. Two usable
    // characters in five are enough (ab12x), one in three is not (ab1). The maximum cuts the
    // result, so 555#12 at 4 becomes 555#.
    const QList<Case> cases = {
        {"Desk", "Call 555 #12", true, 40, "555#12"},
        {"Desk", "Meeting at 10", true, 40, "999"},
        {"Desk 2", "55#", false, 40, "255#"},
        {"", "ab12x", true, 40, "12"},
        {"", "ab1", true, 40, "999"},
        {"", "Call 555 #12", true, 4, "555#"},
        {"", "*9*", true, 40, "*9*"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tone_text(c.sender, c.message, c.removeFrom, c.maximum).value_or("<none>"), c.expected)
            << c.message.toStdString();
    // With nothing to send there is no value; a kept sender is text, though without digits, and so
    // gives 999.
    EXPECT_FALSE(tone_text(QString(), QString(), true, 40).has_value());
    EXPECT_EQ(tone_text(QStringLiteral("Desk"), QString(), false, 40), "999");
}

TEST(ToneText, DialCommand)
{
    // What follows "tone-" in the dial type becomes the wait between the number and the digits; a
    // type that ends sooner gives an empty wait.
    EXPECT_EQ(tone_wait_string("tone-,,@"), ",,@");
    EXPECT_EQ(tone_wait_string("tone-"), "");
    EXPECT_EQ(tone_wait_string("ton"), "");
    // The semicolon brings the modem back to command mode after dialling; commas are pauses and @
    // waits for silence.
    EXPECT_EQ(tone_command("9,", "555-123", ",,@", "42#"), "ATDT9,555-123,,@42#;\r");
}

}  // namespace
