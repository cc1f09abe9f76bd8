// The field rules as the user meets them: what each kind of box holds after it is left.
#include "twp/carriers/carrier_rules.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace carriers;

TEST(CarrierRules, CutTrimsFirstSoTheKeptTextMayEndInABlank)
{
    EXPECT_EQ(cutRule("  Acme  ", 40), "Acme");
    EXPECT_EQ(cutRule(QString(45, 'x'), 40), QString(40, 'x'));
    // 79 letters, a blank, b and ten more letters make 91 characters. Trimming and then cutting at
    // 80 leaves the blank as the last character; cutting first and trimming afterwards would lose
    // it.
    const QString long80 = QString(79, 'a') + " b" + QString(10, 'c');
    EXPECT_EQ(cutRule("  " + long80, 80), QString(79, 'a') + " ");
    EXPECT_EQ(cutRule(QString(36, ','), kWaitStringWidth).size(), 35);
    EXPECT_EQ(cutRule("   ", 40), "");
}

TEST(CarrierRules, RangeRuleTable)
{
    struct C {
        RangeKind kind;
        const char* in;
        const char* out;
    };
    // The kinds read their text differently. Priority takes the leading number, so "abc" counts as
    // 0 and becomes "1", while Max Chars needs the whole text to be a number and leaves "abc"
    // alone. A value in range keeps its spelling apart from outer blanks, as "0160" and "1e3"
    // show.
    const C table[] = {
        {RangeKind::Priority, "0", "1"},
        {RangeKind::Priority, "-5", "1"},
        {RangeKind::Priority, "", "1"},
        {RangeKind::Priority, "abc", "1"},
        {RangeKind::Priority, "30001", "30000"},
        {RangeKind::Priority, "1", "1"},
        {RangeKind::Priority, "30000", "30000"},
        {RangeKind::Priority, "250.7", "250.7"},
        {RangeKind::Priority, " 12 ", "12"},
        {RangeKind::Priority, "12abc", "12abc"},
        {RangeKind::MaxChars, "0", "1"},
        {RangeKind::MaxChars, "0.5", "1"},
        {RangeKind::MaxChars, "6001", "6000"},
        {RangeKind::MaxChars, "6000.5", "6000"},
        {RangeKind::MaxChars, "1.5", "1.5"},
        {RangeKind::MaxChars, "12345678901234567890", "6000"},
        {RangeKind::MaxChars, "abc", "abc"},
        {RangeKind::MaxChars, " 160 ", "160"},
        {RangeKind::MaxChars, "1e3", "1e3"},
        {RangeKind::MaxChars, "0160", "0160"},
        {RangeKind::MsgLimit, "-1", "0"},
        {RangeKind::MsgLimit, "-0.5", "0"},
        {RangeKind::MsgLimit, "256", "255"},
        {RangeKind::MsgLimit, "0", "0"},
        {RangeKind::Baud, "0", "1"},
        {RangeKind::Baud, "230401", "230400"},
        {RangeKind::Baud, "230400", "230400"},
        {RangeKind::Port, "0", "1"},
        {RangeKind::Port, "70000", "65535"},
    };
    for (const C& c : table) {
        SCOPED_TRACE(std::string(c.in));
        EXPECT_EQ(rangeRule(c.in, c.kind), c.out);
    }
}

TEST(CarrierRules, LeadingNumberReading)
{
    struct C {
        const char* in;
        double out;
    };
    // Blanks and tabs are skipped even between digits, so " 1 2\t3" is 123. An exponent without
    // digits is dropped ("2e" is 2), and overflow gives infinity instead of a failure.
    const C table[] = {{"250.7", 250.7}, {"12abc", 12}, {"abc", 0},     {"", 0},   {" 1 2\t3", 123},   {"-4", -4},
                       {"1e3x", 1000},   {"2e", 2},     {"1.5.6", 1.5}, {"+7", 7}, {"1e400", HUGE_VAL}};
    for (const C& c : table) {
        SCOPED_TRACE(std::string(c.in));
        EXPECT_EQ(leadingNumberReading(c.in), c.out);
    }
}

TEST(CarrierRules, WholeTextReadingFollowsTheRegionalFormat)
{
    // The default locale belongs to the whole process. The checks below are EXPECT and not ASSERT,
    // so a failed one still reaches the line that restores it.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // In German the comma is the decimal sign and the point groups thousands, hence 1.5 and 1500.
    EXPECT_EQ(wholeTextReading("1,5"), 1.5);
    EXPECT_EQ(wholeTextReading("1.500"), 1500);
    EXPECT_EQ(rangeRule("6000,5", RangeKind::MaxChars), "6000");
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(wholeTextReading("1.5"), 1.5);
    EXPECT_EQ(wholeTextReading("12 x"), std::nullopt);
    EXPECT_EQ(wholeTextReading(""), std::nullopt);
    // Overflow counts as no number here, unlike in leadingNumberReading.
    EXPECT_EQ(wholeTextReading("1e999"), std::nullopt);
    QLocale::setDefault(saved);
}

TEST(CarrierRules, StoredNumbersRoundHalvesToEvenAndRefuseWhatIsOutside)
{
    EXPECT_EQ(storedNumber("2.5", RangeKind::MaxChars), 2);
    EXPECT_EQ(storedNumber("3.5", RangeKind::MaxChars), 4);
    EXPECT_EQ(storedNumber("250.7", RangeKind::Priority), 251);
    EXPECT_EQ(storedNumber("100 urgent", RangeKind::Priority), 100);
    EXPECT_EQ(storedNumber("abc", RangeKind::MaxChars), std::nullopt);
    // Storing refuses what rangeRule would move into range: there "0" becomes "1", here it yields
    // no value. Zero does pass for Msg Limit, whose range starts at 0.
    EXPECT_EQ(storedNumber("0", RangeKind::Priority), std::nullopt);
    EXPECT_EQ(storedNumber("0", RangeKind::MsgLimit), 0);
    EXPECT_EQ(storedNumber("65536", RangeKind::Port), std::nullopt);
}

TEST(CarrierRules, SmtpCredentialsTurnNoneIntoStandardOnly)
{
    // Only None gives way to a user name; a method chosen on purpose stays, and an empty name
    // changes nothing.
    EXPECT_EQ(smtpAuthAfterCredentials("None", "user"), "Standard");
    EXPECT_EQ(smtpAuthAfterCredentials("Force LOGIN", "user"), "Force LOGIN");
    EXPECT_EQ(smtpAuthAfterCredentials("None", ""), "None");
}

TEST(CarrierRules, CarrierNameCharacters)
{
    EXPECT_TRUE(isValidCarrierName("Page.Co-9_x"));
    // The accented letter shows that only plain ASCII letters count.
    for (const char* bad : {"a b", "caf\u00e9", "o'neil", "a/b", "a\"b"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(isValidCarrierName(QString::fromUtf8(bad)));
    }
}
