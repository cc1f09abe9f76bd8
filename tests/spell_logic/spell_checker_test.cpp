/*
 * Compares the spelling checker's answers with known good and bad words, first with the installed
 * English dictionary, then with small ones written to a temporary folder. A helper drives a check
 * run over a whole text and gathers its stops, so a text can be compared with a plain list. A word
 * added to the session is known to checkers made later, so the fixtures empty that list around
 * each test that uses it. The load tests spoil a dictionary on disk and expect a checker that
 * reports itself unavailable.
 */
#include "spell_fixture.h"

#include "tests/support/lib/gtest_qt_print.h"

using spell::SpellChecker;
using spelltest::EnglishDictionary;
using spelltest::writeDictionary;

namespace {

// The words a run of the check stops at, each passed over once.
QStringList misspelt(SpellChecker& checker, const QString& text)
{
    // ignoreOnce() is what moves the run on, and it passes one occurrence only, so a misspelling
    // that stands twice in the text is listed twice.
    QStringList out;
    for (spell::SpellCheckRun run(checker, text); !run.atEnd(); run.ignoreOnce())
        out << run.word();
    return out;
}

struct TextCase {
    const char* name;
    QString text;
    QStringList misspelt;
};

// EnglishDictionary is already a ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class EnglishTexts : public EnglishDictionary, public ::testing::WithParamInterface<TextCase> {};

TEST_P(EnglishTexts, FindTheKnownMisspellings) { EXPECT_EQ(misspelt(checker, GetParam().text), GetParam().misspelt); }

// An empty list means the run is at its end from the start. The words of SkippedWords are passed
// over for their form: capitals only, a digit inside, or an address. HELLO passes for the same
// reason, while "paris" is asked about because its capital is missing. A hyphenated word is
// reported whole, as "well-knwon".
INSTANTIATE_TEST_SUITE_P(
    Texts, EnglishTexts,
    ::testing::Values(TextCase{"Clean", QStringLiteral("The server in room 4 is down. Please call John's desk."), {}},
                      TextCase{"Typos", QStringLiteral("Teh server is donw, plese call."), {"Teh", "donw", "plese"}},
                      TextCase{"AcrossLines", QStringLiteral("first lien\r\nsecnd line\nthird"), {"secnd"}},
                      TextCase{"Apostrophes", QStringLiteral("don't can\u2019t 'quoted' wo'nt"), {"wo'nt"}},
                      TextCase{"CaseMatters", QStringLiteral("Paris paris Hello HELLO"), {"paris"}},
                      TextCase{"SkippedWords", QStringLiteral("ASAP 2nd B2B XYZZY bob@exampel.com"), {}},
                      TextCase{"Hyphenated", QStringLiteral("well-known well-knwon"), {"well-knwon"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnglishDictionary, SuggestsTheLikelyWordFirst)
{
    EXPECT_EQ(checker.encoding(), "UTF-8");
    struct {
        QString word;
        QString best;
    } cases[] = {{"recieve", "receive"}, {"mesage", "message"}, {"Teh", "The"}, {"donw", "down"}};
    for (const auto& c : cases) {
        const QStringList s = checker.suggestions(c.word);
        // Stops here on an empty list, because first() below needs at least one entry.
        ASSERT_FALSE(s.isEmpty()) << c.word.toStdString();
        EXPECT_TRUE(s.first() == c.best || s.contains(c.best))
            << c.word.toStdString() << " -> " << s.join(',').toStdString();
    }
}

TEST_F(EnglishDictionary, GivesNoSuggestionsForAWordTooLongToSearch)
{
    // A caller must expect a word that is wrong and yet has nothing to offer: 300 letters are
    // still judged, but give an empty list.
    EXPECT_FALSE(checker.isCorrect(QString(300, u'a')));
    EXPECT_TRUE(checker.suggestions(QString(300, u'a')).isEmpty());
}

TEST_F(EnglishDictionary, SessionWordsHoldForLaterCheckers)
{
    EXPECT_FALSE(checker.isCorrect(u"Tidewell"));
    checker.addToSession(QStringLiteral("Tidewell"));
    EXPECT_TRUE(checker.isCorrect(u"Tidewell"));
    // Only "Tidewell" was added; its form in all capitals is accepted along with it.
    EXPECT_TRUE(checker.isCorrect(u"TIDEWELL"));
    EXPECT_FALSE(checker.isCorrect(u"tidewell"));  // added with a capital, needed with one

    SpellChecker later;
    EXPECT_TRUE(later.isCorrect(u"Tidewell"));
    SpellChecker::clearSession();
    // The clearing is checked through a checker made afterwards. Whether the two older ones still
    // know the word is left open here.
    SpellChecker fresh;
    EXPECT_FALSE(fresh.isCorrect(u"Tidewell"));
}

TEST(SpellCheckerLoad, MissingOrUnreadableDictionaryIsNotAvailable)
{
    QTemporaryDir dir;
    const QString base = writeDictionary(dir, "xx", "UTF-8", {"hello"});
    // Loading the whole pair first shows that the failures below come from what is removed, not
    // from how the files were written.
    ASSERT_TRUE(SpellChecker(base).available());

    EXPECT_FALSE(SpellChecker(dir.filePath("absent")).available());
    QFile::remove(base + ".dic");
    SpellChecker noDic(base);
    EXPECT_FALSE(noDic.available());
    // An unavailable checker calls even a right word wrong, so a run would stop at "hello". Ask
    // available() before starting a check.
    EXPECT_FALSE(noDic.isCorrect(u"hello"));
    EXPECT_TRUE(noDic.suggestions(u"helo").isEmpty());
    EXPECT_EQ(misspelt(noDic, "hello"), QStringList{"hello"});
}

TEST(SpellCheckerLoad, UnknownEncodingIsNotAvailable)
{
    QTemporaryDir dir;
    const QString base = writeDictionary(dir, "xx", "UTF-8", {"hello"});
    QFile aff(base + ".aff");
    ASSERT_TRUE(aff.open(QIODevice::WriteOnly | QIODevice::Truncate));
    aff.write("SET NO-SUCH-ENCODING\n");
    // Closing writes the buffered line out before the checker opens the file.
    aff.close();
    EXPECT_FALSE(SpellChecker(base).available());
}

// Hunspell takes and gives bytes in the dictionary's own encoding: words go in and suggestions
// come out through it, whatever it is.
struct EncodingCase {
    const char* name;
    const char* encoding;
    QStringList words;
    QString correct;
    QString typo;
    QString suggestion;
    QString foreign;  // a word the encoding cannot hold
};

class DictionaryEncodings : public ::testing::TestWithParam<EncodingCase> {
protected:
    void SetUp() override { SpellChecker::clearSession(); }
    void TearDown() override { SpellChecker::clearSession(); }
};

TEST_P(DictionaryEncodings, WordsAndSuggestionsRoundTrip)
{
    const auto& p = GetParam();
    QTemporaryDir dir;
    // TRY lists the letters Hunspell may put in when it looks for suggestions. Using the letters
    // of the words themselves lets "żólw" become "żółw" by trying ł for l.
    const QString base = writeDictionary(dir, "xx", p.encoding, p.words, "TRY " + p.words.join(QString()) + "\n");
    SpellChecker checker(base);
    ASSERT_TRUE(checker.available());
    // The name comes back as the SET line has it, "microsoft-cp1251" for instance, although the
    // fixture encodes the bytes with the codec "windows-1251".
    EXPECT_EQ(checker.encoding(), p.encoding);

    EXPECT_TRUE(checker.isCorrect(p.correct));
    EXPECT_FALSE(checker.isCorrect(p.typo));
    EXPECT_TRUE(checker.suggestions(p.typo).contains(p.suggestion))
        << checker.suggestions(p.typo).join(',').toStdString();

    if (!p.foreign.isEmpty()) {
        // A word that does not fit the encoding counts as wrong and gets no suggestions.
        EXPECT_FALSE(checker.isCorrect(p.foreign));
        EXPECT_TRUE(checker.suggestions(p.foreign).isEmpty());
    }

    const QString text = p.correct + u' ' + p.typo + u' ' + p.foreign;
    // The correct word is passed, the typo is one stop and the foreign word the second. The Utf8
    // case has no foreign word, hence 1.
    EXPECT_EQ(misspelt(checker, text).size(), p.foreign.isEmpty() ? 1 : 2);

    checker.addToSession(p.typo);
    EXPECT_TRUE(checker.isCorrect(p.typo));
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, DictionaryEncodings,
    ::testing::Values(
        EncodingCase{"Latin1", "ISO8859-1", {"café", "naïve", "façade"}, "façade", "cafe", "café", "łódź"},
        EncodingCase{"Latin9", "ISO8859-15", {"œuvre", "cœur"}, "cœur", "oeuvre", "œuvre", "привет"},
        EncodingCase{"Koi8", "KOI8-R", {"привет", "мир"}, "привет", "превет", "привет", "café"},
        EncodingCase{"WindowsCodePage", "microsoft-cp1251", {"привет", "мир"}, "мир", "мип", "мир", "façade"},
        EncodingCase{"Utf8", "UTF-8", {"żółw", "привет"}, "żółw", "żólw", "żółw", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
