// The rules of a group's boxes: the short-name character table, what leaving a box does, and the
// order of the Apply checks.
#include "twp/groups/group_rules.h"
#include "tests/support/lib/gtest_qt_print.h"

#include <gtest/gtest.h>

using namespace groups;

// The loop covers the 128 seven-bit codes one by one, so moving a range's edge by a single code
// fails the test and names the code.
TEST(GroupRules, ShortNameCharacterTable)
{
    // Every code up to 127 against the table: the accepted ranges, the two replaced quotes, and
    // the refused gaps between them.
    for (int code = 0; code < 128; ++code) {
        // The gaps matter as much as the ranges: 64 is the at sign and 91 to 94 are the brackets,
        // backslash and caret. The grave accent is 96, inside the last range, so a replaced quote
        // gives a character the table itself accepts.
        const bool accepted = (code >= 44 && code <= 63) || (code >= 65 && code <= 90) || (code >= 95 && code <= 122);
        const CharVerdict expected = accepted ? CharVerdict::Accepted
            : (code == 34 || code == 39)      ? CharVerdict::Replaced
                                              : CharVerdict::Refused;
        EXPECT_EQ(short_name_char(QChar(code)), expected) << "code " << code;
    }
    EXPECT_EQ(short_name_char(QChar(0xE9)), CharVerdict::Refused);  // é
}

TEST(GroupRules, QuotesBecomeGraveAccentsUpToTheFirstRefusedCharacter)
{
    struct Case {
        const char* typed;
        const char* ruled;
        bool refused;
    } cases[] = {
        {"o'neil", "o`neil", false},       {"say\"hi\"", "say`hi`", false},
        {"day.shift", "day.shift", false}, {"a'b c'd", "a`b c'd", true},  // stops at the blank
        {"ops@home", "ops@home", true},    {"[x]", "[x]", true},
    };
    // In "a'b c'd" the first quote is replaced, the blank is refused, and the second quote stays
    // as typed because the work stops there.
    for (const Case& c : cases) {
        // The flag starts as false for each case, so a refusal in one case cannot carry over to
        // the next.
        bool refused = false;
        EXPECT_EQ(ruled_short_name(QString::fromUtf8(c.typed), &refused), QString::fromUtf8(c.ruled)) << c.typed;
        EXPECT_EQ(refused, c.refused) << c.typed;
    }
}

TEST(GroupRules, LeavingTheBoxes)
{
    // Leaving the box trims, lowers the case and cuts to 40 characters: 45 capitals come out as 40
    // small letters.
    EXPECT_EQ(new_short_name_on_leave(QStringLiteral("  Day.Shift ")), "day.shift");
    EXPECT_EQ(new_short_name_on_leave(QString(45, u'A')), QString(40, u'a'));
    EXPECT_EQ(description_on_leave(QString(50, u'x')).size(), 40);
    EXPECT_EQ(comment_on_leave(QString(90, u'x')).size(), 80);
    EXPECT_EQ(proposed_short_name(QStringLiteral("Night Shift")), "night_shift");
    // Blanks turn into underscores, while the comma and brackets are dropped. The comma goes
    // although the character table accepts it in a typed short name.
    EXPECT_EQ(proposed_short_name(QStringLiteral("Smith, John (Sales)")), "smith_john_sales");
}

TEST(GroupRules, ApplyChecksInTheirOrder)
{
    // Several cases break more than one rule, which is what fixes the order. With both boxes blank
    // the short name is reported, and "ops team" with "Ops (day)" again reports the short name
    // first.
    struct Case {
        const char* short_name;
        const char* description;
        const char* message;  // empty: passes
    } cases[] = {
        {"  ", "", "A Short Name must be entered"},
        {"ops", "  ", "A Description must be entered"},
        {"ops team", "Ops (day)", "Illegal Characters in the Short Name"},
        {"ops", "Ops (day)", "Illegal Characters in Description"},
        {"ops", "Ops) day", "Illegal Characters in Description"},
        {" o'neil ", " O'Neil's team ", ""},
    };
    for (const Case& c : cases) {
        GroupFields f;
        f.short_name = QString::fromUtf8(c.short_name);
        f.description = QString::fromUtf8(c.description);
        const std::optional<Notice> n = check_new_group(f);
        EXPECT_EQ(n ? n->text : QString(), QString::fromUtf8(c.message)) << c.short_name;
    }
    // The initialiser gives the description first and the short name second. check_new_group
    // changes the fields it is given, so after it passes they hold the trimmed and replaced text
    // to store.
    GroupFields ok{QStringLiteral(" O'Neil's team "), QStringLiteral(" o'neil "), {}, {}, false};
    EXPECT_FALSE(check_new_group(ok));
    EXPECT_EQ(ok.short_name, "o`neil");
    EXPECT_EQ(ok.description, "O'Neil's team");  // the description keeps its apostrophe

    // The edited group's short name is not checked.
    GroupFields edited{QStringLiteral("Ops"), QStringLiteral("bad name!"), {}, {}, false};
    EXPECT_FALSE(check_edited_group(edited));
    // With the short name still bad, a bracket in the description is enough to have the edit
    // refused.
    edited.description = QStringLiteral("(x");
    EXPECT_EQ(check_edited_group(edited)->title, "BAD GROUP");
}

TEST(GroupRules, EntryLabelCarriesOnlyTheGroupMark)
{
    // The last argument places the mark, true after the name and false before it. It has no effect
    // on an entry that is not a group.
    EXPECT_EQ(entry_label(QStringLiteral("Night Shift"), true, true), "Night Shift (G)");
    EXPECT_EQ(entry_label(QStringLiteral("Night Shift"), true, false), "(G) Night Shift");
    EXPECT_EQ(entry_label(QStringLiteral("Alice"), false, true), "Alice");
    EXPECT_EQ(entry_label(QString(), false, false), "");
}
