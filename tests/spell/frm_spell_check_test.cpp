/*
 * Drives frmSpellCheck directly over a SpellCheckRun, without check_spelling around it. The run
 * holds the text and the word asked about; the dialog shows that word, passes each answer to the
 * run and moves on to the next one. When the run has no word left the dialog accepts itself, and
 * Cancel rejects it. The tests press buttons in code and then read the run's text and word, so
 * most need no visible window; the ones on focus and layout show it. The run is made before the
 * dialog, which works on it, and has to outlive it.
 */
#include "twp/mainwin/ui/frm_spell_check.h"

#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/main/reader_tellings.h"
#include "tests/spell_logic/spell_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>
#include <QTextEdit>

using namespace mainwin;
using namespace spell;
using spelltest::EnglishDictionary;

namespace {

using SpellDialog = EnglishDictionary;

// Joins the text of all red fragments in all blocks. A second marked word would be added to the
// result, so comparing it with one word also shows that nothing else is red.
QString markedWord(QTextEdit* box)
{
    // The characters drawn in red: the word asked about.
    QString out;
    for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().foreground().color() == Qt::red)
                out += it.fragment().text();
    return out;
}

TEST_F(SpellDialog, ShowsTheWordInItsLineWithSuggestions)
{
    // The unknown word is in the second of three lines, and the box is to show that line alone.
    SpellCheckRun run(checker, QStringLiteral("First line\nplease recieve <b>this</b>\nlast"));
    frmSpellCheck dlg(run);
    EXPECT_EQ(dlg.windowTitle(), "Spell Check");
    EXPECT_EQ(dlg.lblNotInDictionary->text(), "Not in Dictionary:");
    // The line as plain text: markup in the message is shown, not obeyed.
    EXPECT_EQ(dlg.txtNotInDictionary->toPlainText(), "please recieve <b>this</b>");
    EXPECT_EQ(markedWord(dlg.txtNotInDictionary), "recieve");
    // Must stop the test on an empty list, because the next line uses the first item without a
    // check.
    ASSERT_GT(dlg.lstSuggestions->count(), 0);
    EXPECT_EQ(dlg.lstSuggestions->item(0)->text(), "receive");
    EXPECT_EQ(dlg.txtChangeTo->text(), "receive");
    // With the first suggestion already in Change To, Enter alone corrects the word.
    EXPECT_TRUE(dlg.btnChange->isDefault());
    EXPECT_EQ(dlg.btnCancel->text(), "Cancel");
}

TEST_F(SpellDialog, PickingASuggestionFillsChangeTo)
{
    SpellCheckRun run(checker, QStringLiteral("a mesage here"));
    frmSpellCheck dlg(run);
    ASSERT_GT(dlg.lstSuggestions->count(), 1);
    // Read from the list, since what comes second depends on the dictionary.
    const QString second = dlg.lstSuggestions->item(1)->text();
    dlg.lstSuggestions->setCurrentRow(1);
    EXPECT_EQ(dlg.txtChangeTo->text(), second);

    QSignalSpy accepted(&dlg, &QDialog::accepted);
    // Sends the list's own signal instead of a mouse event, so the dialog need not be on screen. A
    // double click changes the word at once, without the Change button.
    emit dlg.lstSuggestions->itemDoubleClicked(dlg.lstSuggestions->item(1));
    EXPECT_EQ(run.text(), "a " + second + " here");
    EXPECT_EQ(accepted.count(), 1);  // the last word answered ends the dialog
}

TEST_F(SpellDialog, TypedReplacementAndDelete)
{
    SpellCheckRun run(checker, QStringLiteral("teh xqzzyv word"));
    frmSpellCheck dlg(run);
    // Not the suggested word: what stands in Change To is used, wherever it came from.
    dlg.txtChangeTo->setText(QStringLiteral("this"));
    dlg.btnChange->click();
    EXPECT_EQ(dlg.btnCancel->text(), "Close");

    ASSERT_EQ(run.word(), "xqzzyv");
    // An empty Change To means deleting the word, and both change buttons say so.
    dlg.txtChangeTo->clear();
    EXPECT_EQ(dlg.btnChange->text(), "&Delete");
    EXPECT_EQ(dlg.btnChangeAll->text(), "Delete A&ll");
    dlg.btnChange->click();
    // One of the two blanks around the deleted word goes with it, so no double blank is left.
    EXPECT_EQ(run.text(), "this word");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(SpellDialog, NoSuggestionsOffersTheWordItself)
{
    SpellCheckRun run(checker, QStringLiteral("qxqxqxqxqxqxzv"));
    frmSpellCheck dlg(run);
    ASSERT_EQ(dlg.lstSuggestions->count(), 1);
    EXPECT_EQ(dlg.lstSuggestions->item(0)->text(), frmSpellCheck::kNoSuggestions);
    EXPECT_FALSE(dlg.lstSuggestions->item(0)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(dlg.txtChangeTo->text(), "qxqxqxqxqxqxzv");
    // Change would put the same word back here, so Enter ignores it instead.
    EXPECT_TRUE(dlg.btnIgnore->isDefault());
    // Sent by hand although the row is disabled, so the dialog itself has to refuse the
    // placeholder.
    emit dlg.lstSuggestions->itemDoubleClicked(dlg.lstSuggestions->item(0));
    EXPECT_EQ(run.word(), "qxqxqxqxqxqxzv");  // the placeholder changes nothing
}

TEST_F(SpellDialog, ButtonsWalkTheRun)
{
    SpellCheckRun run(checker, QStringLiteral("teh a teh b mesage c mesage d Xyzzq e Xyzzq"));
    frmSpellCheck dlg(run);
    QSignalSpy rejected(&dlg, &QDialog::rejected);

    EXPECT_EQ(run.word(), "teh");
    dlg.btnIgnore->click();
    // This is the second one in the text: Ignore passes over a single place, so the same word
    // comes up again.
    EXPECT_EQ(run.word(), "teh");
    dlg.btnIgnoreAll->click();
    EXPECT_EQ(run.word(), "mesage");
    EXPECT_EQ(markedWord(dlg.txtNotInDictionary), "mesage");
    dlg.txtChangeTo->setText(QStringLiteral("message"));
    // Changes both places at once, so the next word asked about is already the one after them.
    dlg.btnChangeAll->click();
    EXPECT_EQ(run.word(), "Xyzzq");
    dlg.btnAdd->click();
    // Add covers the last word's second place too, so one answer finishes the run.
    EXPECT_TRUE(run.atEnd());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(run.text(), "teh a teh b message c message d Xyzzq e Xyzzq");
    EXPECT_EQ(SpellChecker::sessionWords(), QStringList{"Xyzzq"});
    EXPECT_EQ(rejected.count(), 0);
}

// What a screen reader gets of the word asked about: the box holding its line is named by its
// label, the word is the box's selection (the red is not read), and it is told where the focus is
// in the dialog, word after word (a word with suggestions leaves the focus on them, one without on
// Change To).
TEST_F(SpellDialog, TheWordAskedAboutIsSelectedAndToldWhereTheFocusIs)
{
    SpellCheckRun run(checker, QStringLiteral("please recieve this\nand qxqxqxqxqxqxzv too"));
    // Made before the dialog, so that what is told about the first word is caught as well.
    twtest::ReaderTellings reader;
    frmSpellCheck dlg(run);
    dlg.show();
    // The focus goes only to a control of the active window, so the checks below need the dialog
    // to be active.
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(dlg.txtNotInDictionary);
    ASSERT_TRUE(box && box->textInterface());
    EXPECT_EQ(box->text(QAccessible::Name), "Not in Dictionary");
    const struct {
        const char* word;
        QWidget* focused;
    } words[] = {{"recieve", dlg.lstSuggestions}, {"qxqxqxqxqxqxzv", dlg.txtChangeTo}};
    // The rows follow the order of the text. The Ignore at the end of each round brings up the
    // word of the next.
    for (const auto& w : words) {
        SCOPED_TRACE(w.word);
        ASSERT_EQ(run.word(), w.word);
        int start = 0, end = 0;
        // Fetches the start and end of the selection, which then cut the word out of the line.
        box->textInterface()->selection(0, &start, &end);
        EXPECT_EQ(box->textInterface()->text(start, end), w.word);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == w.focused; }));
        const QString told = QStringLiteral("Not in Dictionary: ") + w.word;
        EXPECT_TRUE(QTest::qWaitFor([&] { return reader.count(told) > 0; })) << reader.told().join(" | ").toStdString();
        // Once and no more: a word told again would be read out twice.
        EXPECT_EQ(reader.count(told), 1);
        // The telling leaves nothing behind on the control, where it would be read again at each
        // later visit.
        EXPECT_EQ(w.focused->accessibleDescription(), QString());
        dlg.btnIgnore->click();
    }
    EXPECT_TRUE(run.atEnd());
}

TEST_F(SpellDialog, CancelRejectsWithTheTextUntouched)
{
    SpellCheckRun run(checker, QStringLiteral("teh end"));
    frmSpellCheck dlg(run);
    QSignalSpy rejected(&dlg, &QDialog::rejected);
    dlg.btnCancel->click();
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(run.text(), "teh end");
}

TEST_F(SpellDialog, LaidOutInsideItsWindow)
{
    // Long enough to wrap, so the layout is checked with the box well filled.
    SpellCheckRun run(checker,
                      QStringLiteral("This line has a wrod in it and goes on for a while, longer than the box is wide, "
                                     "so that it wraps over more than one line of the box."));
    frmSpellCheck dlg(run);
    dlg.show();
    // Lets the pending layout take effect before positions are read.
    QCoreApplication::processEvents();
    const QRect inside = dlg.rect();
    const QList<QWidget*> controls{dlg.lblNotInDictionary, dlg.txtNotInDictionary, dlg.lblChangeTo,
                                   dlg.txtChangeTo,        dlg.lblSuggestions,     dlg.lstSuggestions,
                                   dlg.btnIgnore,          dlg.btnIgnoreAll,       dlg.btnAdd,
                                   dlg.btnChange,          dlg.btnChangeAll,       dlg.btnCancel};
    for (QWidget* w : controls) {
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        // geometry() counts from the parent's corner, which matches dlg.rect() for controls placed
        // directly in the dialog.
        EXPECT_TRUE(inside.contains(w->geometry())) << w->objectName().toStdString();
        // Compares each control with every other one, so an overlap fails with both names.
        for (QWidget* other : controls) {
            if (other == w)
                continue;
            EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                << w->objectName().toStdString() << " / " << other->objectName().toStdString();
        }
    }
    // The buttons form one column beside the boxes.
    EXPECT_EQ(dlg.btnIgnore->x(), dlg.btnCancel->x());
    EXPECT_EQ(dlg.btnIgnore->width(), dlg.btnChangeAll->width());
    // right() is the last column of pixels still inside the box, so a greater x means no shared
    // column.
    EXPECT_GT(dlg.btnIgnore->x(), dlg.txtNotInDictionary->geometry().right());
    EXPECT_EQ(dlg.txtNotInDictionary->width(), dlg.lstSuggestions->width());
    // Checks nothing; the picture is written only when the variable is set.
    if (qEnvironmentVariableIsSet("TW_SCREENSHOTS"))
        dlg.grab().save(qEnvironmentVariable("TW_SCREENSHOTS") + "/frmSpellCheck.png");
}

}  // namespace
