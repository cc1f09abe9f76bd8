// The field rules of the settings windows, without any window: the numeric value of a text, the
// focus-loss rules of each box, the level box, the port box and the password pairs.
#include "twp/settings/connection_setup.h"
#include "twp/settings/display_setup.h"
#include "twp/settings/field_rules.h"
#include "twp/settings/general_setup.h"
#include "twp/settings/password_setup.h"

#include <gtest/gtest.h>

using namespace settings;

namespace {

TEST(NumericValue, IsTheLeadingNumber)
{
    // Blanks in front, one sign, digits and a point are read; the first character that does not
    // fit ends the number. So "12abc" gives 12, "1e3" gives 1 because exponents are not read, and
    // "0x10" gives 0 because it stops at the x. In "- 5" the blank after the sign leaves no number
    // at all, which counts as 0. Digits of other scripts do not count either.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"", 0},     {"abc", 0},  {"12abc", 12},  {"  -5", -5}, {"+7x", 7},      {"3.5 days", 3.5},
        {".5", 0.5}, {"-", 0},    {"- 5", 0},     {"1e3", 1},   {"a12", 0},      {"\t40000", 40000},
        {"1 2", 1},  {"0x10", 0}, {"-0.9", -0.9}, {"٣", 0},     {"6000.", 6000},
    };
    // The case texts are UTF-8 bytes, one of them outside ASCII, so they are decoded explicitly.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(numeric_value(QString::fromUtf8(c.text)), c.value) << c.text;
}

// The result is the text the box shows afterwards. A text whose leading number is within the
// limits stays exactly as typed, even "90s"; one outside them is replaced by the limit it passed.
TEST(FieldRules, EachBoxHoldsToItsRule)
{
    const QString x25(25, 'x');
    const QString x100(100, 'n');
    const QString x45(45, 'p');
    // A word counts as 0, so the lower limit decides its fate. "lots" stays as a log length, where
    // 0 is allowed, while "many" as a message length is below 10 and becomes "10". Fractions count
    // too: 0.5 is below 1 and becomes "1", and 6000.5 is above 6000 and becomes "6000". The text
    // rules cut at their length, 80, 20 or 40 characters, and leave blanks alone.
    const struct {
        const char* box;
        TextRule rule;
        QString typed;
        QString held;
    } cases[] = {
        {"sender 100", kSenderRule, x100, x100.left(80)},
        {"sender blanks kept here", kSenderRule, "  Ann  ", "  Ann  "},
        {"log length -5", kLogLengthRule, "-5", "0"},
        {"log length word", kLogLengthRule, "lots", "lots"},
        {"log length 0", kLogLengthRule, "0", "0"},
        {"purge 0", kPurgeRule, "0", "1"},
        {"purge -3", kPurgeRule, "-3", "1"},
        {"purge empty", kPurgeRule, "", "1"},
        {"purge 0.5", kPurgeRule, "0.5", "1"},
        {"purge 30", kPurgeRule, "30", "30"},
        {"label 25", kCommentLabelRule, x25, x25.left(20)},
        {"max msg 5", kMaxMsgLengthRule, "5", "10"},
        {"max msg word", kMaxMsgLengthRule, "many", "10"},
        {"max msg 7000", kMaxMsgLengthRule, "7000", "6000"},
        {"max msg 2000", kMaxMsgLengthRule, "2000", "2000"},
        {"max msg 6000.5", kMaxMsgLengthRule, "6000.5", "6000"},
        {"prefix 45", kDialPrefixRule, x45, x45.left(40)},
        {"prefix blanks", kDialPrefixRule, " 9, ", " 9, "},
        {"retries -1", kRetriesRule, "-1", "0"},
        {"retries 40000", kRetriesRule, "40000", "32000"},
        {"retries word", kRetriesRule, " many ", " many "},
        {"interval 0", kRetryIntervalRule, "0", "1"},
        {"interval word", kRetryIntervalRule, "soon", "1"},
        {"interval 32001", kRetryIntervalRule, "32001", "32000"},
        {"interval 90s", kRetryIntervalRule, "90s", "90s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hold_to_rule(c.typed, c.rule), c.held) << c.box;
}

TEST(LoggingLevel, EntriesAndUnknownTexts)
{
    EXPECT_EQ(logging_level_text(0), "Summary");
    EXPECT_EQ(logging_level_text(2), "Debug");
    // The entries have indexes 0 to 2. An index outside them gives an empty text and an unknown
    // text gives -1, so the two functions agree on "no entry": -1 and "" map to each other.
    EXPECT_EQ(logging_level_text(3), "");
    EXPECT_EQ(logging_level_text(-1), "");
    EXPECT_EQ(logging_level_of("Detail"), 1);
    EXPECT_EQ(logging_level_of("Debug"), 2);
    EXPECT_EQ(logging_level_of("verbose"), -1);
    EXPECT_EQ(logging_level_of(""), -1);
}

TEST(PortBox, AcceptsOnlyWholeNumbersTheSerialLayerKnows)
{
    // Blanks around the number are ignored, and the range ends at 64. The text must be the plain
    // form of the number: "007" and "2.0" are refused although their values are in range, and so
    // is "3a", which numeric_value would read as 3.
    const struct {
        const char* text;
        std::optional<int> port;
    } cases[] = {
        {"0", 0},
        {"3", 3},
        {" 16 ", 16},
        {"64", 64},
        {"65", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"3a", std::nullopt},
        {"COM3", std::nullopt},
        {"2.0", std::nullopt},
        {"007", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(port_of(c.text), c.port) << c.text;
    // The drop-down offers 0 to 16, 17 entries, which is fewer than the box accepts: 64 can still
    // be typed.
    EXPECT_EQ(port_entries().size(), 17);
    EXPECT_EQ(port_entries().front(), "0");
    EXPECT_EQ(port_entries().back(), "16");
}

PasswordPair typed(const QString& a, const QString& b) { return {a, b, true, false}; }
// Differs from `typed` in the last flag alone. With it set, the texts "a" and "b" are accepted
// although they do not match.
PasswordPair removed(const QString& a, const QString& b) { return {a, b, true, true}; }
PasswordPair untouched() { return {}; }

TEST(PasswordPairs, MismatchesInOrderThenTheLength)
{
    const QString long21(21, 'k');
    // The pairs stand in the order Admin, Super User, User, and the first mismatch in that order
    // is the one reported. Length is looked at after all three comparisons: a mismatched Admin
    // pair is named even when the User pair has 21 characters, one over the limit of 20.
    const struct {
        const char* what;
        PasswordPairs pairs;
        const char* refusal;  // nullptr: accepted
    } cases[] = {
        {"all untouched", {untouched(), untouched(), untouched()}, nullptr},
        {"equal after trimming", {typed(" ab c ", "ab c"), untouched(), untouched()}, nullptr},
        {"case differs",
         {typed("Abc", "abc"), untouched(), untouched()},
         "The two Admin passwords you entered don't match.  Please re-enter"},
        {"admin before user",
         {typed("a", "b"), untouched(), typed("c", "d")},
         "The two Admin passwords you entered don't match.  Please re-enter"},
        {"super",
         {typed("a", "a"), typed("x", "y"), typed("c", "d")},
         "The two Super User passwords you entered don't match.  Please re-enter"},
        {"user",
         {untouched(), untouched(), typed("c", "")},
         "The two User passwords you entered don't match.  Please re-enter"},
        {"mismatch before length",
         {typed("a", "b"), untouched(), typed(long21, long21)},
         "The two Admin passwords you entered don't match.  Please re-enter"},
        {"too long",
         {untouched(), typed(long21, long21), untouched()},
         "Passwords can only be a maximum of 20 characters long."},
        {"removed pair is not compared", {removed("a", "b"), untouched(), untouched()}, nullptr},
        {"both emptied", {typed("", ""), untouched(), untouched()}, nullptr},
    };
    // Copied on purpose: check_password_pairs trims the texts in place, and the table itself is
    // const.
    for (auto c : cases) {
        const auto refusal = check_password_pairs(c.pairs);
        if (!c.refusal) {
            EXPECT_FALSE(refusal) << c.what;
            continue;
        }
        // ASSERT, not EXPECT, because the next line reads through the optional.
        ASSERT_TRUE(refusal) << c.what;
        EXPECT_EQ(refusal->text, c.refusal) << c.what;
    }
    // Blanks at the ends go and the one inside stays, so both boxes come down to "in side" and
    // match.
    PasswordPairs p{typed("  in side  ", " in side"), untouched(), untouched()};
    EXPECT_FALSE(check_password_pairs(p));
    EXPECT_EQ(p[0].text1, "in side");  // kept trimmed for the storing
}

}  // namespace
