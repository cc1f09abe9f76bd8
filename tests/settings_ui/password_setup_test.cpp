// Password Setup and User/Global Settings driven through their controls.
#include "settings_ui_fixture.h"

#include "twp/core/preset_store.h"
#include "twp/settings/ui/frm_global_settings.h"
#include "twp/settings/ui/frm_password_setup.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

using namespace settings;
using settings_ui_test::SettingsDb;
using settings_ui_test::show_active;
using settings_ui_test::tick;

namespace {

// Password Setup and User/Global Settings are worked here through key presses, clicks and focus
// changes, and the outcome is then read from the database as well as from the widgets. The
// password tests fill the paired boxes, apply with Return or a click on `add`, and compare what
// `stored` returns with what was there before. Core keeps the settings, password state and preset
// table outside the windows, so a test that needs an earlier value puts it there before it builds
// the window. The base fixture supplies the database, `saved` and the scripted prompter.
class PasswordSetupTest : public SettingsDb {
protected:
    void type(MaskedPasswordBox* box, const QString& keys)
    {
        box->setFocus();
        QTest::keyClicks(box, keys);
    }
    QString stored(const char* name) { return saved("security", name).value_or("<none>"); }
};

// The three groups label their boxes alike; each box still has a key of its own, and a screen
// reader tells the boxes apart by their names.
TEST_F(PasswordSetupTest, EachPasswordBoxHasAnAccessKeyOfItsOwn)
{
    frmPasswordSetup w;
    show_active(w);
    const struct {
        Qt::Key key;
        MaskedPasswordBox* box;
        const char* name;
    } cases[] = {
        {Qt::Key_1, w.fAdmin1, "Admin Password Enter"},      {Qt::Key_2, w.fAdmin2, "Admin Password Re-enter"},
        {Qt::Key_3, w.fSuper1, "Super User Password Enter"}, {Qt::Key_4, w.fSuper2, "Super User Password Re-enter"},
        {Qt::Key_5, w.fUser1, "User Password Enter"},        {Qt::Key_6, w.fUser2, "User Password Re-enter"},
    };
    // Focus starts on Close, so even the first key, Alt+1, has to move it; had the first box held
    // the focus already, that case would prove nothing.
    w.btnClose->setFocus(Qt::TabFocusReason);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The key goes to whichever widget has the focus, so each case sets out from the box the
        // case before it reached.
        QTest::keyClick(QApplication::focusWidget(), c.key, Qt::AltModifier);
        ASSERT_EQ(QApplication::focusWidget(), c.box);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->role(), QAccessible::EditableText);
        EXPECT_EQ(read->text(QAccessible::Name), c.name);
        EXPECT_EQ(c.box->password(), "");  // the key typed nothing
    }
}

TEST_F(PasswordSetupTest, ATypedPairIsStoredAsASaltedHashOnly)
{
    {
        frmPasswordSetup w;
        show_active(w);
        EXPECT_FALSE(w.chkRemoveAdmin->isEnabled());  // nothing to remove yet
        // The two entries differ only in the outer spaces and still count as a pair. The mask
        // shows the text as typed: 1 + 4 + 1 + 2 + 1 characters give nine asterisks, even after
        // the focus has moved on.
        type(w.fAdmin1, " Tide 42 ");
        type(w.fAdmin2, "Tide 42");
        EXPECT_EQ(w.fAdmin1->text(), "*********");
        settings_ui_test::save_picture(w, "frmPasswordSetup");
        QTest::keyClick(w.fAdmin2, Qt::Key_Return);  // Apply is the default button
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    const QString admin = stored("admin_password");
    EXPECT_TRUE(core::is_password_hash(admin));
    EXPECT_TRUE(core::verify_password("Tide 42", admin));
    EXPECT_FALSE(admin.contains("Tide"));
    EXPECT_EQ(stored("super_password"), "");  // untouched pairs keep what was there: nothing
    EXPECT_EQ(stored("user_password"), "");

    // Reopened: empty boxes; applying without typing keeps the password; the setup gate asks.
    {
        // A new window object is built after the first one is gone, so what it shows can't be left
        // over from the earlier widgets.
        frmPasswordSetup w;
        show_active(w);
        EXPECT_EQ(w.fAdmin1->text(), "");
        EXPECT_EQ(w.fAdmin2->password(), "");
        EXPECT_TRUE(w.chkRemoveAdmin->isEnabled());
        QTest::mouseClick(w.add, Qt::LeftButton);
    }
    // Comparing the whole hash is stricter than verifying the password: hashing it again with a
    // new salt would give another string.
    EXPECT_EQ(stored("admin_password"), admin);
    QStringList asked;
    // The asker stands in for the password dialog and holds `asked` by reference, so it has to be
    // taken out again before this test returns.
    core::set_password_asker([&](const QString& prompt) {
        asked << prompt;
        return std::optional<QString>("Tide 42");
    });
    core::password_state().password_prompt = "A password is required for the setup screens";
    EXPECT_TRUE(core::check_password_level(core::kSetupLevel));
    EXPECT_EQ(asked, QStringList{"A password is required for the setup screens"});
    core::set_password_asker({});
}

// The Super User pair differs only in case and is refused; the User pair differs only by a
// trailing space and would be accepted. Neither is stored, so one bad pair holds back the whole
// window, and the single message names the pair at fault.
TEST_F(PasswordSetupTest, MismatchKeepsTheWindowOpenAndStoresNothing)
{
    frmPasswordSetup w;
    show_active(w);
    type(w.fSuper1, "alpha");
    type(w.fSuper2, "Alpha");
    type(w.fUser1, "u1");
    type(w.fUser2, "u1 ");
    QTest::mouseClick(w.add, Qt::LeftButton);
    // This one is fatal because the next lines index the first prompt.
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].title, "Password Mismatch");
    EXPECT_EQ(prompter.shown()[0].text, "The two Super User passwords you entered don't match.  Please re-enter");
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.fUser2->text(), "**");  // kept, trimmed
    EXPECT_EQ(stored("super_password"), "");
    EXPECT_EQ(stored("user_password"), "");

    // An accented letter is not kept.
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("\xc3\xa9"));
    // The event is built by hand so that it carries exactly one accented character; the box must
    // still hold the five letters typed before.
    QApplication::sendEvent(w.fSuper2, &accented);
    EXPECT_EQ(w.fSuper2->password(), "Alpha");
    EXPECT_EQ(w.fSuper2->text(), "*****");
}

TEST_F(PasswordSetupTest, RemoveClearsOnlyItsOwnPassword)
{
    core::set_access_password(core::settings_store(), core::password_state(), core::AccessPassword::User, "start");
    core::set_access_password(core::settings_store(), core::password_state(), core::AccessPassword::Super, "sup");
    // Saving puts both hashes in the database, so that the Super User row read next is a real
    // value to compare with afterwards.
    core::save_settings({db(), &core::user_db()});
    const QString super = stored("super_password");

    frmPasswordSetup w;
    show_active(w);
    ASSERT_TRUE(w.chkRemoveUser->isEnabled());
    tick(w.chkRemoveUser);
    EXPECT_FALSE(w.fUser1->isEnabled());
    QTest::mouseClick(w.add, Qt::LeftButton);
    EXPECT_EQ(stored("user_password"), "");
    // The removal has to reach the password state in memory as well as the database row.
    EXPECT_FALSE(core::is_password_set(core::password_state(), core::AccessPassword::User));
    EXPECT_EQ(stored("super_password"), super);
}

TEST_F(PasswordSetupTest, ATypedPairEmptiedAgainClearsThePassword)
{
    core::set_access_password(core::settings_store(), core::password_state(), core::AccessPassword::Admin, "a");
    frmPasswordSetup w;
    show_active(w);
    // One character typed and erased makes the pair count as touched. That is what sets it apart
    // from a pair never typed in, which keeps its password although its boxes are just as empty.
    type(w.fAdmin1, "x");
    QTest::keyClick(w.fAdmin1, Qt::Key_Backspace);
    QTest::mouseClick(w.add, Qt::LeftButton);
    EXPECT_EQ(stored("admin_password"), "");
}

class UserGlobalTest : public SettingsDb {};

TEST_F(UserGlobalTest, ANewDatabaseShowsGlobalEverywhereAndApplySavesTheFlags)
{
    frmGlobalSettings w;
    QSignalSpy reloaded(&w, &frmGlobalSettings::presets_reloaded);
    show_active(w);
    settings_ui_test::save_picture(w, "frmGlobalSettings");
    for (QRadioButton* b : w.optGlobal)
        EXPECT_TRUE(b->isChecked()) << b->objectName().toStdString();
    // The object name pins row 0 to the sender choice, which is the setting expected to change
    // below.
    EXPECT_EQ(w.optUser[0]->objectName(), "optSenderUser");
    QTest::mouseClick(w.optUser[0], Qt::LeftButton);
    QTest::mouseClick(w.btnApply, Qt::LeftButton);
    EXPECT_EQ(reloaded.count(), 0);  // Presets unchanged: not reloaded
    // A User choice is saved as -1 and a Global one as 0.
    EXPECT_EQ(saved("level", "user_sender"), "-1");
    EXPECT_EQ(saved("level", "user_presets"), "0");
    EXPECT_EQ(saved("level", "user_remove_reports"), "0");
}

TEST_F(UserGlobalTest, AChangedPresetsChoiceReloadsThePresetsFromTheUserDatabase)
{
    // The user database gets descriptions of its own, so a reload from it can be told from the
    // presets loaded next, whose text is kept in `globalFirst`.
    core::user_db().execute("UPDATE tw_presets SET tw_description = 'Mine ' & tw_index");
    core::load_presets();
    const QString globalFirst = core::preset_table()[1][1];
    core::put_setting("level", "user_presets", 1);  // not -1: counts as a change
    frmGlobalSettings w;
    QSignalSpy reloaded(&w, &frmGlobalSettings::presets_reloaded);
    show_active(w);
    EXPECT_TRUE(w.optUser[kPresetsRow]->isChecked());
    QTest::mouseClick(w.btnApply, Qt::LeftButton);
    EXPECT_EQ(reloaded.count(), 1);
    // The stored 1 already shows as User, and applying without touching a button writes it back as
    // -1. The change is therefore seen in the stored value, not in the radio button.
    EXPECT_EQ(saved("level", "user_presets"), "-1");
    EXPECT_NE(core::preset_table()[1][1], globalFirst);
}

}  // namespace
