// The typed getters' number rules and the escape decoding, over single stored values.
#include "common/setting_values.h"
#include "platform/seams/tw_error.h"

#include <gtest/gtest.h>
#include <optional>

using namespace common;

namespace {

// The error number a call raises, or nullopt when it returns.
template <class F> std::optional<int> errorOf(F&& f)
{
    try {
        f();
    } catch (const platform::TwError& e) {
        // Any other exception type passes through and fails the test.
        return e.number();
    }
    // An empty result equals no error number, so a call that wrongly returns fails the comparison.
    return std::nullopt;
}

constexpr int kMismatch = 13;
constexpr int kOverflow = platform::err::Overflow;

// One stored value and what both getters make of it. The long getter reads the number at the start
// and ignores the rest; the flag getter wants the whole text to be a number, so "15 seconds" is 15
// for one and a mismatch for the other.
struct NumberCase {
    QVariant stored;
    std::int32_t asLong;
    std::optional<std::int32_t> asFlag;  // nullopt: type mismatch
};

TEST(SettingValues, LongAndFlagReadStoredTexts)
{
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4. The long getter skips blanks
    // even between digits, so "1 2" is 12. The flag getter accepts blanks around a number but not
    // a tab or line end.
    const NumberCase cases[] = {
        {QVariant(), 0, 0},
        {QString(""), 0, 0},
        {QString("-1"), -1, -1},
        {QString("1"), 1, 1},
        {QString("2.5"), 2, 2},
        {QString("3.5"), 4, 4},
        {QString("-2.5"), -2, -2},
        {QString("15 seconds"), 15, std::nullopt},
        {QString("1 2"), 12, std::nullopt},
        {QString("abc"), 0, std::nullopt},
        {QString("  7  "), 7, 7},
        {QString("\t-4\n"), -4, std::nullopt},
        {QString("1e3"), 1000, 1000},
        {QString("2D2"), 200, 200},
        {QString("1.5e"), 2, std::nullopt},  // an exponent letter without digits ends the number
        {QString(".5"), 0, 0},
        {QString("+8."), 8, 8},
        {QString("-"), 0, std::nullopt},
        {QString("-2147483648"), -2147483647 - 1, -2147483647 - 1},
        {QVariant(true), -1, -1},
        {QVariant(false), 0, 0},
        {QVariant(2.5), 2, 2},
        {QVariant(qlonglong(120)), 120, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        EXPECT_EQ(setting_value_long(c.stored), c.asLong);
        // An empty asFlag means the call must raise, so it runs inside errorOf.
        if (c.asFlag)
            EXPECT_EQ(setting_value_flag(c.stored), *c.asFlag);
        else
            EXPECT_EQ(errorOf([&] { setting_value_flag(c.stored); }), kMismatch);
    }
}

TEST(SettingValues, NumbersOutsideThirtyTwoBitsOverflow)
{
    // 2147483647.5 lies within half a unit of the limit but rounds to the even 2147483648, one too
    // many. These texts are valid numbers, so the flag getter too reports overflow, not a
    // mismatch.
    for (const QVariant& v : {QVariant(QString("3000000000")), QVariant(QString("2147483647.5")),
                              QVariant(QString("1e999")), QVariant(qlonglong(1) << 40)}) {
        SCOPED_TRACE(v.toString().toStdString());
        EXPECT_EQ(errorOf([&] { setting_value_long(v); }), kOverflow);
        EXPECT_EQ(errorOf([&] { setting_value_flag(v); }), kOverflow);
    }
    EXPECT_EQ(setting_value_long(QString("2147483646.5")), 2147483646);  // halves go to even
}

TEST(SettingValues, TextFormOfPutValues)
{
    // True becomes "-1", the number the getters give for it. Large values are written out without
    // an exponent, and a backslash sequence stays undecoded, since decoding belongs to reading.
    const std::pair<QVariant, QString> cases[] = {
        {QVariant(), ""},
        {QVariant(qlonglong(120)), "120"},
        {QVariant(-5), "-5"},
        {QVariant(true), "-1"},
        {QVariant(false), "0"},
        {QVariant(2.5), "2.5"},
        {QVariant(-0.1), "-0.1"},
        {QVariant(1e20), "100000000000000000000"},
        {QVariant(QString("a\\065")), "a\\065"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(setting_text_form(value), text) << value.toString().toStdString();
}

TEST(SettingValues, EscapeDecoding)
{
    // A backslash takes exactly the next three characters as a decimal code: 065 is "A", and in
    // "\0651" the 1 stays as text. Three letters read as code 0.
    const std::pair<QString, QString> cases[] = {
        {"a\\065b", "aAb"},
        {"\\092065", "\\065"},  // the inserted backslash is not decoded again
        {"ab\\06", "ab\\06"},  // fewer than three characters follow
        {"\\abc", QString(QChar(0))},
        {"\\0651", "A1"},
        {"\\065\\066", "AB"},
        {"\\233t\\233", QString::fromUtf8("\u00e9t\u00e9")},  // codes above 127: the single-byte code page
        {"\\128", QString::fromUtf8("\u20ac")},
        {"no escapes", "no escapes"},
        {"", ""},
    };
    for (const auto& [stored, decoded] : cases)
        EXPECT_EQ(decode_escapes(stored), decoded) << stored.toStdString();

    // The codes 300 and -1 do not fit in a single byte, so they raise an error instead of being
    // cut down or left as text.
    EXPECT_EQ(errorOf([] { decode_escapes("x\\300"); }), platform::err::InvalidArgument);
    EXPECT_EQ(errorOf([] { decode_escapes("\\-01"); }), platform::err::InvalidArgument);
}

TEST(SettingValues, TextGetterDecodesOnlyTheTextForm)
{
    EXPECT_EQ(setting_value_text(QVariant()), "");
    EXPECT_EQ(setting_value_text(QString("a\\065b")), "aAb");
    EXPECT_EQ(setting_value_text(QVariant(true)), "-1");
    // The numeric getters read the undecoded text: "\049" is no number to them.
    EXPECT_EQ(setting_value_long(QString("\\049")), 0);
}

TEST(SettingValues, NullToEmpty)
{
    // Only Null is replaced; another value comes back as it was.
    EXPECT_EQ(null_to_empty(QVariant()), QVariant(QString("")));
    EXPECT_EQ(null_to_empty(QVariant(7)), QVariant(7));
}

}  // namespace
