// The main program's text procedures and the SQL value procedures both programs use.
#include "common/binary_digits.h"
#include "common/sql_text.h"
#include "platform/seams/tw_error.h"
#include "twp/core/text_procs.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Checks text cutting, padding and naming, the building of SQL values, and the conversion between
// numbers and binary digits. Expected failures go through this helper, which runs a callable and
// returns the number of the TwError it throws, or 0 if it throws nothing; other exceptions pass
// through and fail the test. The last test chains the two binary conversions, so it depends on
// both of them keeping their digit order.
int errorNumber(const std::function<void()>& f)
{
    try {
        f();
    } catch (const platform::TwError& e) {
        return e.number();
    }
    return 0;
}

TEST(SqlQuote, ReplacesQuoteApostropheAndBarOnly)
{
    // Each replaced character closes the surrounding apostrophe literal, joins a Chr() call with
    // its code and opens the literal again. The result carries no outer apostrophes, so it must be
    // placed between a pair of them.
    const struct {
        QString in, out;
    } rows[] = {
        {"O'Brien", "O' & Chr(39) & 'Brien"},
        {"say \"hi\"", "say ' & Chr(34) & 'hi' & Chr(34) & '"},
        {"a|b", "a' & Chr(124) & 'b"},
        {"plain text; -- %_*?#&", "plain text; -- %_*?#&"},
        {"", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(common::sql_quote(r.in), r.out) << r.in.toStdString();
}

TEST(JetDate, MonthFirstWithoutLeadingZeros)
{
    // A date alone gets the time 0:0:0 and a time alone gets the day 12/30/1899. Fractions of a
    // second are cut, so 58.900 stays 58, and 9 PM becomes 21.
    const struct {
        QVariant in;
        QString out;
    } rows[] = {
        {QDateTime(QDate(2004, 3, 5), QTime(9, 7, 3)), "#3/5/2004 9:7:3#"},
        {QDateTime(QDate(2004, 3, 5), QTime(0, 0, 0)), "#3/5/2004 0:0:0#"},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58, 900)), "#12/31/2024 23:59:58#"},
        {QDate(2004, 3, 5), "#3/5/2004 0:0:0#"},
        {QTime(13, 5, 0), "#12/30/1899 13:5:0#"},
        {QString("2004-03-05 09:07:03"), "#3/5/2004 9:7:3#"},
        {QString("2004-03-05T21:07:03"), "#3/5/2004 21:7:3#"},
        {QString("12/25/2004 9:07:03 PM"), "#12/25/2004 21:7:3#"},
        {QString("12/25/2023"), "#12/25/2023 0:0:0#"},
        {QString("14:30"), "#12/30/1899 14:30:0#"},
        // a wall-clock time that a daylight-saving change skips is kept as written
        {QString("2024-03-10 02:30:00"), "#3/10/2024 2:30:0#"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(common::jet_date(r.in), r.out) << r.in.toString().toStdString();
}

TEST(JetDate, AnythingElseGivesTheEmptyValue)
{
    // Numbers are refused both as numeric values and as text such as "38000", and so is a date
    // with month 13. The result is a null value, not an error.
    for (const QVariant& v :
         {QVariant(), QVariant(QString()), QVariant(QString("not a date")), QVariant(QString("38000")), QVariant(5),
          QVariant(2.5), QVariant(QDateTime()), QVariant(QString("13/45/2004"))})
        EXPECT_TRUE(common::jet_date(v).isNull()) << v.toString().toStdString();
}

TEST(TextBeforeAfter, CutAtTheFirstDelimiter)
{
    // An empty side gives the default: "|right" has nothing before the bar. With several
    // delimiters the rest stays whole, so "a|b|c" leaves "b|c".
    const struct {
        QString text, delim, before, after;
    } rows[] = {
        {"left|right", "|", "left", "right"},
        {"|right", "|", "DEF", "right"},
        {"left|", "|", "left", "DEF"},
        {"no bar", "|", "DEF", "DEF"},
        {"a|b|c", "|", "a", "b|c"},
        {"keyXYZvalue", "XYZ", "key", "value"},
        {"keyXYZ", "XYZ", "key", ""},  // a longer delimiter ending the text leaves nothing after it
        {"A|b", "a", "DEF", "DEF"},  // case-sensitive
        {"", "|", "DEF", "DEF"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(core::text_before(r.text, r.delim, "DEF"), r.before) << r.text.toStdString();
        EXPECT_EQ(core::text_after(r.text, r.delim, "DEF"), r.after) << r.text.toStdString();
    }
}

TEST(TextBeforeAfter, PositionBeyond32767Overflows)
{
    // Positions count from 1, so 32766 characters put the bar at 32767, the last position that
    // works. One more character moves it to 32768, and both functions raise Overflow.
    const QString at32767 = QString(32766, 'x') + "|tail";
    EXPECT_EQ(core::text_after(at32767, "|", "D"), "tail");
    const QString at32768 = QString(32767, 'x') + "|tail";
    EXPECT_EQ(errorNumber([&] { core::text_before(at32768, "|", "D"); }), platform::err::Overflow);
    EXPECT_EQ(errorNumber([&] { core::text_after(at32768, "|", "D"); }), platform::err::Overflow);
    // no delimiter at all is no overflow, however long the text
    EXPECT_EQ(core::text_before(QString(40000, 'x'), "|", "D"), "D");
}

TEST(PadTo, CutsOrFillsOnTheRight)
{
    // The width is the exact length of the result: longer text is cut, shorter text is filled with
    // blanks, and 0 gives the empty text.
    EXPECT_EQ(core::pad_to("Status", 10), "Status    ");
    EXPECT_EQ(core::pad_to("Status", 3), "Sta");
    EXPECT_EQ(core::pad_to("Status", 6), "Status");
    EXPECT_EQ(core::pad_to("Status", 0), "");
    EXPECT_EQ(core::pad_to("", 2), "  ");
    EXPECT_EQ(errorNumber([] { core::pad_to("x", -1); }), platform::err::InvalidArgument);
}

TEST(MakeIdentifier, ShortNameFromFullName)
{
    // Letters become lower case, a run of blanks becomes one underscore and a run of hyphens one
    // hyphen. Other punctuation and accented letters are dropped, so "Dr. A-B  Team" gives
    // "dr_a-b_team". Blanks at the ends are not trimmed but turn into underscores.
    const struct {
        QString in, out;
    } rows[] = {
        {"Smith, John (Sales)", "smith_john_sales"},
        {"Dr. A-B  Team", "dr_a-b_team"},
        {" Bob ", "_bob_"},
        {"Zo\u00eb M\u00fcller", "zo_mller"},
        {"a--b---c", "a-b-c"},
        {"x - y", "x_-_y"},
        {"Ops#1 @HQ!", "ops1_hq"},
        {"", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(core::make_identifier(r.in), r.out) << r.in.toStdString();
}

TEST(SmallTextProcs, ControlsStripAndBool)
{
    // Each control character becomes its own blank, so a line break of two characters leaves two;
    // StripControlCharacters in the engine merges such runs.
    EXPECT_EQ(core::controls_to_spaces("a\r\nb\tc\x1f"), "a  b c ");
    EXPECT_EQ(core::controls_to_spaces("clean text"), "clean text");
    EXPECT_EQ(core::controls_to_spaces(""), "");
    EXPECT_EQ(core::strip_last_char("abc,"), "abc");
    EXPECT_EQ(core::strip_last_char("a"), "");
    // The last character here takes two UTF-16 units, and both must go, or half a character would
    // remain.
    EXPECT_EQ(core::strip_last_char(QString::fromUtf8("ok\xF0\x9F\x98\x80")), "ok");
    EXPECT_EQ(errorNumber([] { core::strip_last_char(""); }), platform::err::InvalidArgument);
    EXPECT_EQ(core::bool_text(true), "True");
    EXPECT_EQ(core::bool_text(false), "False");
    // Evaluated at compile time, so a true value stops the build instead of failing a test.
    static_assert(!core::in_ide());
}

TEST(BinaryDigits, ToBinaryKeepsTheLowBits)
{
    // Higher bits are lost without an error: 4100 is 4096 + 4, and twelve digits keep only the 4.
    // Width 30 is accepted, and 2147483647 then loses its top bit.
    const struct {
        double value;
        int width;
        QString out;
    } rows[] = {
        {5, 8, "00000101"},   {4100, 12, "000000000100"},         {255, 8, "11111111"}, {256, 8, "00000000"},
        {300, 8, "00101100"},  // 300 reads as 44
        {2.5, 8, "00000010"},  // halves go to the even number
        {3.5, 8, "00000100"}, {2147483647, 30, QString(30, '1')}, {7, 0, ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(common::tobinary(r.value, r.width), r.out) << r.value << "/" << r.width;
}

TEST(BinaryDigits, ToBinaryRefusesWhatItCannotWrite)
{
    EXPECT_EQ(errorNumber([] { common::tobinary(5, -1); }), platform::err::InvalidArgument);
    EXPECT_EQ(errorNumber([] { common::tobinary(-1, 8); }), platform::err::InvalidArgument);
    // Width 31 is one more than the widest accepted above, and 2147483648 is one more than the
    // largest accepted value.
    EXPECT_EQ(errorNumber([] { common::tobinary(5, 31); }), platform::err::Overflow);
    EXPECT_EQ(errorNumber([] { common::tobinary(2147483648.0, 8); }), platform::err::Overflow);
}

TEST(BinaryDigits, ToDecimal)
{
    // Each digit is multiplied by its place value, even when it is not binary: "12" is 1 * 2 + 2 =
    // 4. A character that is no digit counts as 0 but keeps its place, so "1x1" is 4 + 0 + 1 = 5.
    const struct {
        QString in;
        double out;
    } rows[] = {
        {"101", 5}, {"00000101", 5}, {"11111111", 255}, {"1x1", 5},
        {"2", 2},   {"12", 4},       {"", 0},           {"1" + QString(1023, '0'), std::ldexp(1.0, 1023)},
    };
    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ(common::todecimal(r.in), r.out) << r.in.left(20).toStdString();
    // The length alone overflows here, although all digits are zero: the first of 1025 places
    // would weigh 2^1024, beyond the range of a double. With 1024 places the weight fits, but nine
    // times it does not.
    EXPECT_EQ(errorNumber([] { common::todecimal(QString(1025, '0')); }), platform::err::Overflow);
    EXPECT_EQ(errorNumber([] { common::todecimal("9" + QString(1023, '0')); }), platform::err::Overflow);
}

TEST(BinaryDigits, BitReversalOfThePasswordForm)
{
    // a b c -> 134 70 198: the eight bits of each code in reverse order
    const struct {
        // Traced for a: 97 is 01100001, reversed 10000110, which is 128 + 4 + 2 = 134.
        int code, reversed;
    } rows[] = {{'a', 134}, {'b', 70}, {'c', 198}, {1, 128}, {0, 0}};
    for (const auto& r : rows) {
        // The fixed width of 8 matters: code 1 must be 00000001 to reverse into 10000000, which is
        // 128. Without the leading zeros it would stay 1.
        QString bits = common::tobinary(r.code, 8);
        std::reverse(bits.begin(), bits.end());
        EXPECT_EQ(common::todecimal(bits), r.reversed) << r.code;
    }
}

}  // namespace
