/*
 * Plays scripted answers through a spelling run and checks which word it asks about at each step
 * and what text is left at the end. Before each answer the current word is compared with its span,
 * because earlier answers may have changed the text and moved what follows. The remaining tests
 * cover what outlives a run, the line shown around a word, and calls made when nothing is left to
 * ask. The session word list starts empty in each of them, since added words would otherwise pass
 * unasked.
 */
#include "spell_fixture.h"

#include "tests/support/lib/gtest_qt_print.h"

#include <vector>

using spell::SpellCheckRun;
using spell::SpellChecker;
using spelltest::EnglishDictionary;

namespace {

enum class Act { Ignore, IgnoreAll, Change, ChangeAll, Add };

// `to` is used by Change and ChangeAll alone. Left empty with one of these, it deletes the word.
struct Step {
    Act act;
    QString to = {};
};

// `steps` and `asked` must have the same length, as the test records one word for each step it
// plays.
struct RunCase {
    const char* name;
    QString text;
    std::vector<Step> steps;
    QStringList asked;  // the word shown at each step, in order
    QString result;
};

class RunScripts : public EnglishDictionary, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunScripts, AskAboutEachWordAndRebuildTheText)
{
    const auto& p = GetParam();
    SpellCheckRun run(checker, p.text);
    QStringList asked;
    for (const Step& s : p.steps) {
        // Leaves the test when the run ends too early, since there is no word left to answer for;
        // the message shows how far it got.
        ASSERT_FALSE(run.atEnd()) << "ran out of words after " << asked.join(',').toStdString();
        // The span always points at the word in the text as it now stands.
        ASSERT_EQ(run.text().mid(run.wordSpan().start, run.wordSpan().length), run.word());
        asked << run.word();
        // Each answer also moves the run to its next word, so the loop has no step of its own for
        // that.
        switch (s.act) {
        case Act::Ignore: run.ignoreOnce(); break;
        case Act::IgnoreAll: run.ignoreAll(); break;
        case Act::Change: run.change(s.to); break;
        case Act::ChangeAll: run.changeAll(s.to); break;
        case Act::Add: run.addToDictionary(); break;
        }
    }
    EXPECT_EQ(asked, p.asked);
    // Catches the opposite case from the check in the loop: the script is used up, but the run
    // still stops at a word.
    EXPECT_TRUE(run.atEnd()) << "still asking about " << run.word().toStdString();
    EXPECT_EQ(run.text(), p.result);
    // changed() is about the text, not about the answers given: replacing "teh" with "teh" leaves
    // it false.
    EXPECT_EQ(run.changed(), p.result != p.text);
}

// Gives seven stops when each is ignored once. "teh" and "mesage" stand twice, and "Teh" differs
// from "teh" only in its capital, which shows whether an answer for all occurrences goes by exact
// spelling.
const QString kText = QStringLiteral("Teh mesage is teh same as teh last mesage.\nPlese recieve it.");

// With IgnoreAll, "Teh" does not cover "teh", so five words are asked instead of seven. "message"
// is one letter longer than "mesage", so each replacement shifts the spans behind it. A deletion
// takes one neighbouring space along: "call teh desk" becomes "call desk", a word at the start of
// a line loses the space after it, and "call now teh." loses the one before. A replacement is not
// checked itself, so "thhe" stays without a question.
INSTANTIATE_TEST_SUITE_P(
    Operations, RunScripts,
    ::testing::Values(
        RunCase{"NothingToAsk", QStringLiteral("All is well."), {}, {}, QStringLiteral("All is well.")},
        RunCase{
            "IgnoreEveryOne",
            kText,
            {{Act::Ignore}, {Act::Ignore}, {Act::Ignore}, {Act::Ignore}, {Act::Ignore}, {Act::Ignore}, {Act::Ignore}},
            {"Teh", "mesage", "teh", "teh", "mesage", "Plese", "recieve"},
            kText},
        RunCase{"IgnoreAllIsExactSpelling",
                kText,
                {{Act::IgnoreAll}, {Act::IgnoreAll}, {Act::IgnoreAll}, {Act::Ignore}, {Act::Ignore}},
                {"Teh", "mesage", "teh", "Plese", "recieve"},
                kText},
        RunCase{"ChangeOnlyThisOne",
                kText,
                {{Act::Change, "The"},
                 {Act::Change, "message"},
                 {Act::Ignore},
                 {Act::Change, "the"},
                 {Act::Change, "message"},
                 {Act::Change, "Please"},
                 {Act::Change, "receive"}},
                {"Teh", "mesage", "teh", "teh", "mesage", "Plese", "recieve"},
                QStringLiteral("The message is teh same as the last message.\nPlease receive it.")},
        RunCase{"ChangeAllWithLongerWords",
                kText,
                {{Act::Change, "The"},
                 {Act::ChangeAll, "message"},
                 {Act::ChangeAll, "the"},
                 {Act::ChangeAll, "Please"},
                 {Act::ChangeAll, "receive"}},
                {"Teh", "mesage", "teh", "Plese", "recieve"},
                QStringLiteral("The message is the same as the last message.\nPlease receive it.")},
        RunCase{"AddPassesLaterOccurrences",
                QStringLiteral("Tidewell sends; Tidewell logs. Xyzzq."),
                {{Act::Add}, {Act::Ignore}},
                {"Tidewell", "Xyzzq"},
                QStringLiteral("Tidewell sends; Tidewell logs. Xyzzq.")},
        RunCase{"ChangedWordIsNotCheckedAgain",
                QStringLiteral("teh end"),
                {{Act::Change, "thhe"}},
                {"teh"},
                QStringLiteral("thhe end")},
        RunCase{"SameReplacementChangesNothing",
                QStringLiteral("teh end"),
                {{Act::Change, "teh"}},
                {"teh"},
                QStringLiteral("teh end")},
        RunCase{
            "DeleteInside", QStringLiteral("call teh desk"), {{Act::Change, ""}}, {"teh"}, QStringLiteral("call desk")},
        RunCase{"DeleteFirstWord",
                QStringLiteral("teh desk\nteh end"),
                {{Act::ChangeAll, ""}},
                {"teh"},
                QStringLiteral("desk\nend")},
        RunCase{"DeleteBeforePunctuation",
                QStringLiteral("call now teh."),
                {{Act::Change, ""}},
                {"teh"},
                QStringLiteral("call now.")},
        RunCase{"DeleteWholeText", QStringLiteral("teh"), {{Act::Change, ""}}, {"teh"}, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnglishDictionary, AddedWordStaysForTheNextRun)
{
    {
        // The block ends this run before the next one starts, so the word can reach the new
        // checker only through the session list.
        SpellCheckRun run(checker, QStringLiteral("Tidewell"));
        run.addToDictionary();
        EXPECT_TRUE(run.atEnd());
    }
    EXPECT_EQ(SpellChecker::sessionWords(), QStringList{"Tidewell"});
    SpellChecker next;
    EXPECT_TRUE(SpellCheckRun(next, QStringLiteral("Tidewell")).atEnd());
}

TEST_F(EnglishDictionary, TheLineOfTheWordIsItsContext)
{
    // "secnd" is at 17 in the whole text: 11 characters, CR LF, then "The ". wordStartInLine()
    // counts from the start of the line instead and gives 4; the line comes without its break.
    SpellCheckRun run(checker, QStringLiteral("First line.\r\nThe secnd line\nthird"));
    ASSERT_FALSE(run.atEnd());
    EXPECT_EQ(run.word(), "secnd");
    EXPECT_EQ(run.line(), "The secnd line");
    EXPECT_EQ(run.wordStartInLine(), 4);
    EXPECT_TRUE(run.suggestions().contains("second"));
}

TEST_F(EnglishDictionary, AtTheEndEveryAnswerIsHarmless)
{
    SpellCheckRun run(checker, QStringLiteral("fine"));
    ASSERT_TRUE(run.atEnd());
    // With no current word, each of the five answers must do nothing. The checks below make sure
    // that no "x" gets into the text and that no empty word lands in the session list.
    run.ignoreOnce();
    run.ignoreAll();
    run.change(QStringLiteral("x"));
    run.changeAll(QStringLiteral("x"));
    run.addToDictionary();
    EXPECT_EQ(run.text(), "fine");
    EXPECT_TRUE(run.suggestions().isEmpty());
    EXPECT_TRUE(SpellChecker::sessionWords().isEmpty());
}

}  // namespace
