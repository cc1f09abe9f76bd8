/*
 * Checks which pieces of a text count as words for the spelling check, with no dictionary
 * involved. The splitter answers with start and length pairs into the text it was given; a helper
 * cuts the pieces out so that cases can be written as plain words, and the last test looks at the
 * numbers themselves.
 */
#include "twp/spell/spell_words.h"

#include "tests/support/lib/gtest_qt_print.h"

#include <gtest/gtest.h>

using spell::checkable_words;

namespace {

QStringList wordsOf(const QString& text)
{
    QStringList out;
    for (const auto& w : checkable_words(text))
        out << text.mid(w.start, w.length);
    return out;
}

struct WordsCase {
    const char* name;
    QString text;
    QStringList words;
};

class CheckableWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(CheckableWords, AreTheProseWordsOfTheText) { EXPECT_EQ(wordsOf(GetParam().text), GetParam().words); }

// A digit or an address drops the whole piece, so "B2B" does not leave two single letters behind.
// Capitals only are skipped too, even the single "I" and the hyphenated "NT-SERVER". Apostrophes
// and hyphens belong to a word only between letters. A combining accent stays inside its word, and
// a letter stored as a surrogate pair does not split one.
INSTANTIATE_TEST_SUITE_P(
    Texts, CheckableWords,
    ::testing::Values(
        WordsCase{"Empty", QString(), {}},
        WordsCase{"Punctuation", QStringLiteral("Server down, call me: now!"), {"Server", "down", "call", "me", "now"}},
        WordsCase{"LineBreaks", QStringLiteral("one\r\ntwo\nthree\rfour"), {"one", "two", "three", "four"}},
        WordsCase{"InnerApostrophes", QStringLiteral("don't can\u2019t John's"), {"don't", "can\u2019t", "John's"}},
        WordsCase{"OuterApostrophesArePunctuation", QStringLiteral("'quoted' students' ''"), {"quoted", "students"}},
        WordsCase{"Hyphens", QStringLiteral("well-known - re- -ing"), {"well-known", "re", "ing"}},
        WordsCase{"DigitsSkipWholeWord", QStringLiteral("2nd B2B room 101 at 3pm"), {"room", "at"}},
        WordsCase{"CapitalsOnlySkipped", QStringLiteral("ASAP the NT-SERVER is Down I"), {"the", "is", "Down"}},
        WordsCase{"Addresses",
                  QStringLiteral("mail bob@example.com or http://host/pagez www.exmple.org C:\\tmp\\fles ok"),
                  {"mail", "or", "ok"}},
        WordsCase{"Accents", QStringLiteral("café naïve\u0301x"), {"café", "naïve\u0301x"}},
        WordsCase{"CaselessScript", QStringLiteral("\u4f60\u597d"), {"\u4f60\u597d"}},
        WordsCase{"SurrogatePairLetters", QStringLiteral("a\U0001D49Cb \U0001F600 c"), {"a\U0001D49Cb", "c"}},
        WordsCase{"PeriodsSplit", QStringLiteral("e.g. approx."), {"e", "g", "approx"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckableWords, SpansPointIntoTheText)
{
    const QString text = QStringLiteral("  Hello,\r\n wrld");
    const auto words = checkable_words(text);
    // Must hold before the two elements are read.
    ASSERT_EQ(words.size(), 2);
    // Counting in characters of the text: two blanks put "Hello" at 2; the comma, CR, LF and blank
    // fill 7 to 10, so "wrld" starts at 11.
    EXPECT_EQ(words[0], (spell::WordSpan{2, 5}));
    EXPECT_EQ(words[1], (spell::WordSpan{11, 4}));
}

}  // namespace
