// The masked password box and the two password prompts.
#include "mainwin_fixture.h"
#include "twp/core/access_passwords.h"
#include "twp/core/password_hash.h"
#include "twp/settings/ui/masked_password_box.h"
#include "twp/settings/ui/password_prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace settings;

namespace {

// Exercises password entry from the inside out: the editing rules without a widget, then a box fed
// with key events, then the two modal prompts and the password check that opens one. A prompt
// blocks its caller until it closes, so the tests queue their keystrokes with when_shown before
// they ask. The outcome is read from the returned optional and from the cancelled flag in
// core::state(), which the prompts share. The last test also changes program-wide password
// settings and resets them before it ends.
TEST(MaskedTextRules, KeysChangeTheKeptText)
{
    // start and length give the selection before the key, with length 0 for a bare caret; caret is
    // the position expected afterwards.
    struct Case {
        const char* what;
        const char* before;
        int code, start, length;
        const char* after;
        int caret;
    };
    // In the first row the caret stands behind "ab", so backspace (8) takes the b and the caret
    // moves from 2 to 1. Delete (0) takes the c from the same place and leaves the caret at 2. A
    // refused code such as 200 keeps the text but puts the caret to 0, even from position 1.
    const Case cases[] = {
        {"backspace", "abcd", 8, 2, 0, "acd", 1},
        {"backspace at 0", "abcd", 8, 0, 0, "abcd", 0},
        {"delete", "abcd", 0, 2, 0, "abd", 2},
        {"delete before the last", "abcd", 0, 3, 0, "abc", 3},
        {"delete at the end", "abcd", 0, 4, 0, "abcd", 4},
        {"type in front", "abcd", 'x', 0, 0, "xabcd", 1},
        {"type at the end", "abcd", 'x', 4, 0, "abcdx", 5},
        {"not printable", "abcd", 200, 1, 0, "abcd", 0},
        {"tab", "abcd", 9, 1, 0, "abcd", 0},
        {"all selected, backspace", "abcd", 8, 0, 4, "", 0},
        {"part selected, delete", "abcd", 0, 1, 2, "ad", 1},
        {"all selected, type", "abcd", 'z', 0, 4, "z", 1},
        {"part selected, type", "abcd", 'z', 1, 2, "azd", 2},
    };
    for (const Case& c : cases) {
        // 20 is well above the longest result, so the limit plays no part in these rows.
        MaskedText t(20);
        t.set_text(c.before);
        t.key(c.code, c.start, c.length);
        EXPECT_EQ(t.text(), QString(c.after)) << c.what;
        EXPECT_EQ(t.caret(), c.caret) << c.what;
        EXPECT_EQ(t.masks(), QString(t.text().size(), '*')) << c.what;
    }
}

TEST(MaskedTextRules, AFullBoxKeepsItsLimit)
{
    MaskedText t(5);
    // set_text cuts by itself: seven characters go in, five stay.
    t.set_text("abcdefg");
    EXPECT_EQ(t.text(), "abcde");
    t.key('x', 5, 0);  // at the end: nothing changes
    EXPECT_EQ(t.text(), "abcde");
    t.key('x', 2, 0);  // in the middle: the last one drops
    EXPECT_EQ(t.text(), "abxcd");
    EXPECT_EQ(t.caret(), 3);
}

TEST(MaskedPasswordBoxTest, TypingShowsMasksAndOnlyKeysChangeThePassword)
{
    MaskedPasswordBox box(20);
    box.show();
    QTest::keyClicks(&box, "se cret");
    EXPECT_EQ(box.password(), "se cret");
    EXPECT_EQ(box.text(), "*******");
    // Left puts the caret at 6, between the last e and the t, so Backspace removes that e and
    // leaves the caret at 5.
    QTest::keyClick(&box, Qt::Key_Left);
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(box.password(), "se crt");
    EXPECT_EQ(box.cursorPosition(), 5);

    // The clipboard must hold text, or the paste below would change nothing for the wrong reason.
    QApplication::clipboard()->setText("pasted");
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    box.insert("more");  // any edit that is not a key rule is undone
    EXPECT_EQ(box.password(), "se crt");
    EXPECT_EQ(box.text(), "******");

    // é has the code 233, so like the 200 of the rules table it must leave the password alone.
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("é"));
    QApplication::sendEvent(&box, &accented);
    EXPECT_EQ(box.password(), "se crt");

    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&box, "q");
    EXPECT_EQ(box.password(), "q");
    EXPECT_EQ(box.text(), "*");
}

TEST(MaskedPasswordBoxTest, LimitsOfThePrompts)
{
    frmAppPassword app("x");
    frmDBPassword dbw;
    // 25 keys are more than either box takes, so what remains shows the limit itself: 20 here, 14
    // for the database prompt.
    QTest::keyClicks(app.fpassword, QString(25, 'a'));
    QTest::keyClicks(dbw.fpassword, QString(25, 'b'));
    EXPECT_EQ(app.fpassword->password(), QString(20, 'a'));
    EXPECT_EQ(dbw.fpassword->password(), QString(14, 'b'));
}

// Runs `act` on the prompt once it is shown modally.
template <class W> void when_shown(std::function<void(W&)> act)
{
    // The zero timer fires once an event loop runs, which is the prompt's own modal loop; so this
    // has to be called before the asking function. act must close the prompt, or that function
    // does not return. It is captured by value because when_shown has returned by then.
    QTimer::singleShot(0, [act] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        act(*w);
    });
}

class PasswordPrompts : public mainwin_test::MainwinDb {};

TEST_F(PasswordPrompts, AppPasswordApplyCancelAndClose)
{
    when_shown<frmAppPassword>([](frmAppPassword& w) {
        EXPECT_EQ(w.windowTitle(), "Password Required");
        EXPECT_EQ(w.lblPrompt()->text(), "A password is required to add carriers");
        QTest::keyClicks(w.fpassword, " Admin1 ");
        QTest::keyClick(w.fpassword, Qt::Key_Return);  // Apply is the default button
    });
    EXPECT_EQ(ask_app_password("A password is required to add carriers"), std::optional<QString>(" Admin1 "));
    EXPECT_FALSE(core::state().password_cancelled);

    // Cancel comes before the close box on purpose of order: it leaves the flag true, so the false
    // expected at the end shows that the next prompt resets it.
    when_shown<frmAppPassword>([](frmAppPassword& w) {
        QTest::keyClicks(w.fpassword, "typed");
        QTest::mouseClick(w.btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(ask_app_password("p"), std::nullopt);
    EXPECT_TRUE(core::state().password_cancelled);

    // The title bar's close box: an empty entry, not a Cancel.
    when_shown<frmAppPassword>([](frmAppPassword& w) {
        QTest::keyClicks(w.fpassword, "typed");
        w.close();
    });
    EXPECT_EQ(ask_app_password("p"), std::optional<QString>(""));
    EXPECT_FALSE(core::state().password_cancelled);
}

TEST_F(PasswordPrompts, DatabasePasswordCloseActsAsApply)
{
    when_shown<frmDBPassword>([](frmDBPassword& w) {
        EXPECT_EQ(w.windowTitle(), "Database Password");
        QTest::keyClicks(w.fpassword, "dbpass");
        w.close();
    });
    EXPECT_EQ(ask_db_password_window(), std::optional<QString>("dbpass"));

    // Apply on an empty box gives an empty string, which a caller can tell from the nullopt of
    // Cancel.
    when_shown<frmDBPassword>([](frmDBPassword& w) { QTest::mouseClick(w.btnApply, Qt::LeftButton); });
    EXPECT_EQ(ask_db_password_window(), std::optional<QString>(""));

    when_shown<frmDBPassword>([](frmDBPassword& w) { QTest::mouseClick(w.btnCancel, Qt::LeftButton); });
    EXPECT_EQ(ask_db_password_window(), std::nullopt);
    EXPECT_TRUE(core::state().password_cancelled);
}

TEST_F(PasswordPrompts, InstalledAsTheAskerOfThePasswordChecks)
{
    // Set before the password is stored, so that storing and checking both run under this count.
    core::set_password_hash_iterations(1000);
    install_password_prompts();
    auto& ps = core::password_state();
    ps = {};
    core::set_access_password(core::settings_store(), ps, core::AccessPassword::Admin, "boss");
    ps.password_prompt = "A password is required for the setup screens";
    when_shown<frmAppPassword>([](frmAppPassword& w) {
        EXPECT_EQ(w.lblPrompt()->text(), "A password is required for the setup screens");
        QTest::keyClicks(w.fpassword, "boss");
        QTest::mouseClick(w.btnApply, Qt::LeftButton);
    });
    EXPECT_TRUE(core::check_password_level(core::kSetupLevel));
    // Nothing is queued to answer a prompt here, so a second one would hang the test rather than
    // fail it.
    EXPECT_TRUE(core::check_password_level(core::kSetupLevel));  // no second prompt
    // Empty functions take the prompts out again, so that a later test in this process does not
    // open a window.
    core::set_password_asker({});
    core::set_db_password_prompt({});
    ps = {};
    core::set_password_hash_iterations(0);
}

}  // namespace
