/*
 * Runs check_spelling from the setting through the dictionary and the dialog to the text it hands
 * back. The fixture replaces the message boxes with a scripted prompter and the disabling of the
 * window with entries in a log, so a test can compare the order of disable, dialog and enable.
 * Most tests call answerWith first, which answers the dialog without showing it; where showDialog
 * is left empty, the real modal dialog runs and a timer answers it. The settings, the session's
 * words and the prompter are shared by the whole process, so they are set before each test and put
 * back after it.
 */
#include "twp/mainwin/ui/check_spelling.h"

#include "platform/seams/prompt.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/spell_logic/spell_fixture.h"
#include "twp/core/settings_store.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/mainwin/ui/frm_spell_check.h"

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

using namespace core;
using namespace mainwin;
using namespace spell;

namespace {

class CheckSpelling : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Words added or ignored in an earlier test would otherwise count as known here, and the
        // dialog would not ask about them.
        SpellChecker::clearSession();
        core::settings_store().clear();
        core::put_setting("display", "spell_check", true);
        // The prompter is held by address, so TearDown has to take it out before the fixture and
        // its prompts are destroyed.
        platform::setPrompter(&prompts);
        // The hooks only write to the log. No window is disabled unless a test puts in hooks of
        // its own, as ComposeWindow does.
        options.disableForm = [this] { log << "disable"; };
        options.enableForm = [this] { log << "enable"; };
    }
    void TearDown() override
    {
        platform::setPrompter(nullptr);
        core::settings_store().clear();
        SpellChecker::clearSession();
    }

    // Answers the dialog with `answer` at each word it asks about.
    void answerWith(std::function<void(frmSpellCheck&)> answer)
    {
        // Stands in for showing the dialog and captures the answer by value, because it is called
        // long after answerWith has returned. Each pass notes the word and then answers it, until
        // the dialog reports that it has finished. The limit of 50 passes ends the loop when an
        // answer never finishes the dialog.
        options.showDialog = [this, answer](frmSpellCheck& dlg) {
            log << "dialog";
            bool finished = false;
            QObject::connect(&dlg, &QDialog::finished, [&finished] { finished = true; });
            for (int guard = 0; guard < 50 && !finished; ++guard) {
                asked << dlg.run().word();
                answer(dlg);
            }
        };
    }

    // Titles in the order the boxes were shown, so one comparison checks both how many there were
    // and which.
    QStringList boxTitles() const
    {
        QStringList out;
        for (const auto& r : prompts.shown())
            out << r.title;
        return out;
    }

    platform::ScriptedPrompter prompts;
    SpellCheckOptions options;
    // The hooks and the dialog share this list, so it shows their order. It grows until a test
    // clears it.
    QStringList log;
    // The words the dialog asked about, in order. It fills only through answerWith and also grows
    // from check to check.
    QStringList asked;
    QWidget owner;
};

TEST_F(CheckSpelling, SettingOffMenuSaysSoAndDoubleClickSaysNothing)
{
    // Four ways for the setting to be off. The invalid QVariant stands for a setting that is not
    // there at all, which is why the store is cleared in each round and the put skipped for it.
    for (const QVariant& off : {QVariant(false), QVariant(0), QVariant(QString()), QVariant()}) {
        core::settings_store().clear();
        if (off.isValid())
            core::put_setting("display", "spell_check", off);
        prompts.clear();
        QString text = QStringLiteral("teh text");

        // The same call is made twice and differs only in fromMenu: the double click stays silent,
        // while the menu command has to explain itself.
        EXPECT_FALSE(check_spelling(&owner, text, /*fromMenu=*/false, options));
        EXPECT_TRUE(prompts.shown().empty());

        EXPECT_FALSE(check_spelling(&owner, text, /*fromMenu=*/true, options));
        ASSERT_EQ(prompts.shown().size(), 1u);
        const auto& box = prompts.shown().front();
        EXPECT_EQ(box.title, "Spell Checking Not Enabled");
        EXPECT_EQ(box.text,
                  "Spell checking is not enabled.  To use spell checking, the Hunspell dictionary en_US must be "
                  "installed on this computer (on Debian the package hunspell-en-us), and the spell checkig "
                  "option must be enabled on the General Settings screen "
                  "(Tools -> Settings -> General -> Enable Spell Check)");
        EXPECT_EQ(box.buttons, platform::Buttons::Ok);
        EXPECT_EQ(text, "teh text");
    }
    // Checked after all rounds: a refusal comes before the window is disabled, so none of them
    // left an entry.
    EXPECT_TRUE(log.isEmpty());
}

// The box names what is missing on this system: the Hunspell dictionary, its files, and for the
// default one its package.
TEST_F(CheckSpelling, MissingDictionaryLeavesTextAndWindowAlone)
{
    // A new, empty directory, so neither of a dictionary's two files can be found in it.
    QTemporaryDir dir;
    // Not expected to run. If the dialog did come up, it would be cancelled and the log would show
    // it.
    answerWith([](frmSpellCheck& dlg) { dlg.btnCancel->click(); });
    struct Case {
        QString dictionary;
        QString told;
    };
    // Both messages give the full paths of the two files, but only en_US gets the sentence about
    // its package.
    const QList<Case> cases = {
        {dir.filePath("en_US"),
         "Can't find the Hunspell dictionary en_US (" + dir.filePath("en_US") + ".aff and " + dir.filePath("en_US")
             + ".dic). On Debian it is in the package hunspell-en-us."},
        {dir.filePath("de_DE"),
         "Can't find the Hunspell dictionary de_DE (" + dir.filePath("de_DE") + ".aff and " + dir.filePath("de_DE")
             + ".dic)."},
    };
    for (const Case& c : cases) {
        // A path without an ending; .aff and .dic are added to it to name the two files.
        options.dictionary = c.dictionary;
        // Unlike the switched-off setting, a missing dictionary is reported to the double click as
        // well.
        for (bool fromMenu : {true, false}) {
            prompts.clear();
            QString text = QStringLiteral("teh text");
            EXPECT_FALSE(check_spelling(&owner, text, fromMenu, options));
            ASSERT_EQ(prompts.shown().size(), 1u);
            EXPECT_EQ(prompts.shown().front().title, "Spell Check Not Available");
            EXPECT_EQ(prompts.shown().front().text, c.told);
            EXPECT_EQ(text, "teh text");
        }
    }
    EXPECT_TRUE(log.isEmpty());  // never disabled, so nothing to enable
}

TEST_F(CheckSpelling, CleanTextNeedsNoDialogAndComesBackWithCrLfLines)
{
    answerWith([](frmSpellCheck& dlg) { dlg.btnCancel->click(); });
    // LF, a lone CR, CR LF and the Unicode line and paragraph separators each become one CR LF. An
    // existing CR LF must not be doubled, and empty lines and a line end at the close of the text
    // must survive.
    struct {
        QString in;
        QString out;
    } cases[] = {
        {"", ""},
        {"one line", "one line"},
        {"two\nlines", "two\r\nlines"},
        {"two\r\nlines", "two\r\nlines"},
        {"old\rmac\n\nend\n", "old\r\nmac\r\n\r\nend\r\n"},
        {QStringLiteral("line\u2029paragraph\u2028separator"), "line\r\nparagraph\r\nseparator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        // The log and the prompts collect across rows, and each row is compared with its own
        // entries alone.
        log.clear();
        prompts.clear();
        QString text = c.in;
        EXPECT_TRUE(check_spelling(&owner, text, true, options));
        EXPECT_EQ(text, c.out);
        // The window is disabled and enabled again even though no dialog was needed.
        EXPECT_EQ(log, (QStringList{"disable", "enable"}));
        EXPECT_EQ(boxTitles(), QStringList{"Spell Check"});
        EXPECT_EQ(prompts.shown().front().text, "The spelling check is complete.");
    }
}

TEST_F(CheckSpelling, ChangeThroughTheDialogAndBackIntoTheMessageBox)
{
    // The message box holds its lines apart with LF; the result's CR LF reads back as the same lines.
    QPlainTextEdit box;
    box.setPlainText(QStringLiteral("Server down\nplese call teh desk\n\nthanks\n"));
    QString text = box.toPlainText();
    answerWith([](frmSpellCheck& dlg) { dlg.btnChange->click(); });

    EXPECT_TRUE(check_spelling(&owner, text, false, options));
    // Each word is asked about once and in the order of the text, across its lines.
    EXPECT_EQ(asked, (QStringList{"plese", "teh"}));
    EXPECT_EQ(text, "Server down\r\nplease call the desk\r\n\r\nthanks\r\n");
    EXPECT_EQ(log, (QStringList{"disable", "dialog", "enable"}));
    EXPECT_EQ(boxTitles(), QStringList{"Spell Check"});

    box.setPlainText(text);
    EXPECT_EQ(box.toPlainText(), "Server down\nplease call the desk\n\nthanks\n");
    // Three lines with words, the empty one between them and the empty one after the last line end
    // make five.
    EXPECT_EQ(box.document()->blockCount(), 5);
}

TEST_F(CheckSpelling, IgnoreAllAsksOncePerSpelling)
{
    // The first three are the same spelling and are asked about once. The one with a capital
    // counts as another spelling and is asked about again.
    QString text = QStringLiteral("teh one, teh two\nteh three, Teh four");
    answerWith([](frmSpellCheck& dlg) { dlg.btnIgnoreAll->click(); });
    EXPECT_TRUE(check_spelling(&owner, text, true, options));
    EXPECT_EQ(asked, (QStringList{"teh", "Teh"}));
    EXPECT_EQ(text, "teh one, teh two\r\nteh three, Teh four");
}

TEST_F(CheckSpelling, CancelKeepsTheOriginalText)
{
    QString text = QStringLiteral("plese\nteh");
    answerWith([](frmSpellCheck& dlg) { dlg.btnCancel->click(); });
    // Counts as true although the check was cancelled: the plain result tells that the check ran,
    // not that it was completed.
    EXPECT_TRUE(check_spelling(&owner, text, true, options));
    EXPECT_EQ(asked, QStringList{"plese"});
    // The words are as they were, but the line end still becomes CR LF.
    EXPECT_EQ(text, "plese\r\nteh");
    EXPECT_TRUE(prompts.shown().empty());  // a cancelled check is not complete
    EXPECT_EQ(log, (QStringList{"disable", "dialog", "enable"}));
}

TEST_F(CheckSpelling, CloseAfterAChangeKeepsIt)
{
    QString text = QStringLiteral("plese call teh desk");
    int step = 0;
    // The first word is changed and the second answered with the cancel button, which reads Close
    // once there is a change to keep.
    answerWith([&step](frmSpellCheck& dlg) {
        if (step++ == 0) {
            dlg.btnChange->click();
            EXPECT_EQ(dlg.btnCancel->text(), "Close");
        } else {
            dlg.btnCancel->click();
        }
    });
    EXPECT_TRUE(check_spelling(&owner, text, true, options));
    // Only the word changed before closing differs; the one it was closed on stays as typed.
    EXPECT_EQ(text, "please call teh desk");
}

TEST_F(CheckSpelling, AddedWordIsKnownAtTheNextCheck)
{
    QString text = QStringLiteral("Tidewell is up");
    // Add leaves the text alone and puts the word in the session's list, which outlives this check
    // and its dialog.
    answerWith([](frmSpellCheck& dlg) { dlg.btnAdd->click(); });
    EXPECT_TRUE(check_spelling(&owner, text, true, options));
    EXPECT_EQ(asked, QStringList{"Tidewell"});

    // Both lists still hold the entries of the first check, which would hide whether the second
    // one asked.
    asked.clear();
    log.clear();
    text = QStringLiteral("Tidewell again");
    EXPECT_TRUE(check_spelling(&owner, text, true, options));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(log, (QStringList{"disable", "enable"}));
}

TEST_F(CheckSpelling, DialogIsModalOverTheOwnerByDefault)
{
    // Answers whatever modal dialog is up; gives up after a while so a fault cannot hang the test.
    QStringList seen;
    int ticks = 0;
    QTimer answerer;
    // Runs inside the dialog's own event loop, since check_spelling does not return while the
    // dialog is up. Passes that find no spelling dialog are counted, and after 500 of them
    // whatever modal widget is still open is closed.
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<frmSpellCheck*>(QApplication::activeModalWidget());
        if (dlg) {
            seen << dlg->run().word();
            EXPECT_EQ(dlg->parentWidget(), &owner);
            dlg->btnChange->click();
        } else if (++ticks > 500 && QApplication::activeModalWidget()) {
            QApplication::activeModalWidget()->close();
        }
    });
    answerer.start(0);
    QString text = QStringLiteral("teh end");
    // answerWith was not called, so showDialog is empty and check_spelling shows the dialog
    // itself.
    EXPECT_TRUE(check_spelling(&owner, text, true, options));
    EXPECT_EQ(seen, QStringList{"teh"});
    EXPECT_EQ(text, "the end");
}

// A stand-in of the main window as the check sees it: the recipients, the message box and SEND,
// shown and active, waiting as a whole while the check runs (once, however often it is asked).
struct ComposeWindow {
    explicit ComposeWindow(SpellCheckOptions& options)
    {
        auto* layout = new QVBoxLayout(&main);
        recipients->setObjectName("unpicked");
        recipients->addItems({"Alice", "Bob"});
        message->setObjectName("message");
        send->setObjectName("send");
        for (QWidget* w :
             {static_cast<QWidget*>(recipients), static_cast<QWidget*>(message), static_cast<QWidget*>(send)})
            layout->addWidget(w);
        // The hooks use this object through its address, so it must outlive every check run with
        // these options.
        options.disableForm = [this] {
            if (!waiting)
                waiting.emplace(&main);
        };
        options.enableForm = [this] { waiting.reset(); };
        // Empty, so that the real modal dialog takes the focus away. Without that there would be
        // nothing to give back.
        options.showDialog = {};
        main.show();
        QApplication::setActiveWindow(&main);
    }

    // Each control of the window that takes the focus until stopped, by name.
    QStringList* watchFocus()
    {
        // Returns the address of the list and not a copy, so the caller sees the visits added
        // later. Starting again empties it.
        visits.clear();
        watch = QObject::connect(qApp, &QApplication::focusChanged, [this](QWidget*, QWidget* now) {
            // Focus going to the dialog or to nothing is left out, as only the controls of this
            // window matter.
            if (now && now->window() == &main)
                visits << now->objectName();
        });
        return &visits;
    }
    // Back in the window after the check, with what the check left behind handled.
    void stopWatching()
    {
        // Waits for the window to be active and then handles pending events before disconnecting,
        // so that a late move of the focus is still noted.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &main; }));
        QApplication::processEvents();
        QObject::disconnect(watch);
    }

    QWidget main;
    // The controls are children of main, which deletes them, and main is declared first because
    // they need it when they are made.
    QListWidget* recipients = new QListWidget(&main);
    QPlainTextEdit* message = new QPlainTextEdit(&main);
    QPushButton* send = new QPushButton("SEND", &main);
    // Declared after main and so destroyed before it: the disabled state ends while its window
    // still exists.
    std::optional<core::DisabledWindow> waiting;
    QStringList visits;
    QMetaObject::Connection watch;
};

QString focusName()
{
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("none");
}

// The main window waits while its text is checked, as a whole: after the check the focus is back
// on the control the user was on (SEND, or the message box a double click checked), not on the
// window's first control, the recipients, and no other control took it on the way (a screen
// reader speaks each one it goes to).
TEST_F(CheckSpelling, TheFocusIsBackWhereTheUserWasAfterTheCheck)
{
    ComposeWindow w(options);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.main));
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (auto* dlg = qobject_cast<frmSpellCheck*>(QApplication::activeModalWidget()))
            dlg->btnChange->click();
    });
    answerer.start(0);
    // Neither is the first control of the window, so a focus that fell back to the recipients
    // would be noticed.
    for (QWidget* on : {static_cast<QWidget*>(w.send), static_cast<QWidget*>(w.message)}) {
        SCOPED_TRACE(on->objectName().toStdString());
        on->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), on);
        // Started after setFocus, so the move made by the test itself is not counted as a visit.
        const QStringList* visits = w.watchFocus();
        QString text = QStringLiteral("teh end");
        EXPECT_TRUE(check_spelling(&w.main, text, true, options));
        EXPECT_EQ(text, "the end");
        w.stopWatching();
        EXPECT_EQ(QApplication::focusWidget(), on) << focusName().toStdString();
        // The control may be visited more than once or not at all; what must not happen is a visit
        // to another one.
        for (const QString& v : *visits)
            EXPECT_EQ(v, on->objectName());
    }
}

// The check tells its caller whether it ran to its end, its last box ("The spelling check is
// complete.") answered, or was stopped half way: only the first moves the user on.
TEST_F(CheckSpelling, ItSaysWhetherItRanToItsEnd)
{
    const struct {
        const char* text;
        // The button to press, as a pointer to a member of the dialog. It is null for the clean
        // text, where no word is asked about.
        QPushButton* frmSpellCheck::*answer;
        const char* after;
        bool completed;
    } cases[] = {
        {"clean text", nullptr, "clean text", true},
        {"teh end", &frmSpellCheck::btnChange, "the end", true},
        {"teh end", &frmSpellCheck::btnCancel, "teh end", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.answer)
            answerWith([&c](frmSpellCheck& dlg) { (dlg.*c.answer)->click(); });
        // The box of the row before would otherwise be counted for this one.
        prompts.clear();
        QString text = QString::fromLatin1(c.text);
        const SpellCheckEnd end = check_spelling(&owner, text, true, options);
        // True in all three rows, the cancelled one included; completed is what tells them apart.
        EXPECT_TRUE(end.ran);
        EXPECT_EQ(end.completed, c.completed);
        EXPECT_EQ(text, c.after);
        EXPECT_EQ(boxTitles(), c.completed ? QStringList{kSpellCheckTitle} : QStringList{});
    }
}

}  // namespace
