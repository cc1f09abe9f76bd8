// General Setup, Program Settings, Display Setup and Connection Settings driven through their
// controls with real keys: what reaches the settings store and the saved tables, and what stays.
#include "settings_ui_fixture.h"

#include "common/modcomm.h"
#include "twp/settings/connection_setup.h"
#include "twp/settings/ui/frm_display_options.h"
#include "twp/settings/ui/frm_setting.h"
#include "twp/settings/ui/modem_setup.h"
#include "twp/settings/ui/setup_form.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>

using namespace settings;
using settings_ui_test::SettingsDb;
using settings_ui_test::show_active;
using settings_ui_test::tick;

namespace {

// Reads the value in force in the settings store, while saved() reads the row in tw_settings. The
// two can differ, as when a value is too long for the table.
QString text(const char* category, const char* name) { return core::get_setting_text(category, name); }

class GeneralSetupTest : public SettingsDb {};

TEST_F(GeneralSetupTest, ApplyHoldsEveryBoxToItsRuleAndSaves)
{
    // Put before the window is built, because the window takes its values when it opens.
    core::put_setting("logging", "level", 3);
    setup_form w;
    show_active(w);
    EXPECT_EQ(w.cmbLogLevel->currentText(), "");  // a level outside 0..2 shows nothing
    settings_ui_test::save_picture(w, "setup_form");

    w.fsender->clear();
    w.fsender->setFocus();
    // 2 blanks and 100 letters make 102 characters. The cut to 80 counts the blanks, so 78 letters
    // are left.
    QTest::keyClicks(w.fsender, "  " + QString(100, 'n'));
    QTest::keyClick(w.fsender, Qt::Key_Tab);  // leaving the box cuts it to 80
    EXPECT_EQ(w.fsender->text(), "  " + QString(78, 'n'));
    // Set without the focus, so no leaving of the box can tidy it. The trimmed address in the
    // table has to come from Apply.
    w.fSenderEmail->setText("  ops@example.org ");
    w.fLogLength->setText("-5");
    w.fLogLength->setFocus();
    QTest::keyClick(w.fLogLength, Qt::Key_Tab);
    EXPECT_EQ(w.fLogLength->text(), "0");
    // No entry of the list has this text, so the level is saved as -1, the position of no entry.
    w.cmbLogLevel->setEditText("verbose");
    // A ticked box is saved as -1. One click gives that only if both boxes start unticked.
    tick(w.fArchiveLogs);
    tick(w.fspell);
    // Enter presses Apply while the purge box still has the focus: its rule holds all the same.
    w.fpurge->setFocus();
    // Selected first so that the typed 0 replaces the old number instead of being added to it.
    w.fpurge->selectAll();
    QTest::keyClicks(w.fpurge, "0");
    QTest::keyClick(w.fpurge, Qt::Key_Return);

    EXPECT_EQ(w.result(), QDialog::Accepted);
    // The two blanks that counted towards the 80 are trimmed on saving, which leaves the 78
    // letters.
    EXPECT_EQ(saved("connector", "sender"), QString(78, 'n'));
    EXPECT_EQ(saved("connector", "sender_email"), "ops@example.org");
    EXPECT_EQ(saved("logging", "length"), "0");
    EXPECT_EQ(saved("logging", "level"), "-1");
    EXPECT_EQ(saved("logging", "archive"), "-1");
    EXPECT_EQ(saved("display", "spell_check"), "-1");
    // The typed 0 is raised to 1, the least this box lets through.
    EXPECT_EQ(saved("database", "purge_after"), "1");
}

TEST_F(GeneralSetupTest, CloseStoresNothingAndAChosenLevelIsItsPosition)
{
    // Taken from the store rather than written out here, so the test does not depend on what the
    // default sender is.
    const QString before = text("connector", "sender");
    {
        setup_form w;
        show_active(w);
        w.fsender->setText("Somebody Else");
        QTest::mouseClick(w.bye, Qt::LeftButton);
    }
    // Compares the store and not the table, since a changed value could be in force without having
    // been saved.
    EXPECT_EQ(text("connector", "sender"), before);

    setup_form w;
    show_active(w);
    w.cmbLogLevel->setFocus();
    // Positions count from 0, so the third entry, Debug, is saved as 2.
    w.cmbLogLevel->setCurrentIndex(2);
    EXPECT_EQ(w.cmbLogLevel->currentText(), "Debug");
    QTest::mouseClick(w.apply, Qt::LeftButton);
    EXPECT_EQ(saved("logging", "level"), "2");
}

TEST_F(GeneralSetupTest, OnlyCtrlAltSReleaseOpensTheRawEditor)
{
    // Control and Alt must both be held. A keypad modifier beside them is ignored, while Shift
    // spoils the match.
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        bool opens;
    } cases[] = {
        {Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, true},
        {Qt::Key_S, Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier, true},
        {Qt::Key_S, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, false},
        {Qt::Key_S, Qt::ControlModifier, false},
        {Qt::Key_S, Qt::AltModifier, false},
        {Qt::Key_D, Qt::ControlModifier | Qt::AltModifier, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(setup_form::opens_raw_editor(c.key, c.mods), c.opens) << c.key << " " << c.mods;

    setup_form w;
    show_active(w);
    // The key goes to a box inside the window, so the test also shows that the window notices keys
    // released in its controls.
    w.fpurge->setFocus();
    bool opened = false;
    // Queued before the key is released, because the editor is modal and holds up keyRelease until
    // it closes. The timer fires inside the editor's own event loop, notes what it found and
    // rejects the editor so that the test can go on.
    QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<frmSetting*>(QApplication::activeModalWidget());
        opened = editor != nullptr && editor->parentWidget() == &w;
        if (editor)
            editor->reject();
    });
    QTest::keyRelease(w.fpurge, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(opened);
}

class ProgramSettingsTest : public SettingsDb {};

TEST_F(ProgramSettingsTest, GetAndSetAnySettingAsText)
{
    frmSetting w;
    show_active(w);
    settings_ui_test::save_picture(w, "frmSetting");
    w.txtCategory->setFocus();
    QTest::keyClicks(w.txtCategory, " Connector ");
    w.txtName->setFocus();  // the category is held to lower case, trimmed
    EXPECT_EQ(w.txtCategory->text(), "connector");
    // The name is compared while its box still has the focus, so its lower case and trimming
    // cannot wait until the box is left.
    QTest::keyClicks(w.txtName, " DNS1 ");
    EXPECT_EQ(w.txtName->text(), "dns1");
    QTest::mouseClick(w.btnGet, Qt::LeftButton);
    EXPECT_EQ(w.txtValue->text(), text("connector", "dns1"));

    // A name with no setting must empty the value box, not leave the value of the last Get
    // standing.
    w.txtName->setText("no_such_name");
    QTest::mouseClick(w.btnGet, Qt::LeftButton);
    EXPECT_EQ(w.txtValue->text(), "");

    // Set stores the text as typed and saves; Get reads it as the program does (escapes decoded).
    w.txtName->setText("nickname");
    // The box receives abc\065. The three digits are read as decimal, and 65 is the letter A, so
    // Get gives abcA.
    w.txtValue->setText("abc\\065");
    QTest::mouseClick(w.btnSet, Qt::LeftButton);
    EXPECT_EQ(saved("connector", "nickname"), "abc\\065");
    // Emptied so that the text compared next can come only from Get.
    w.txtValue->clear();
    QTest::mouseClick(w.btnGet, Qt::LeftButton);
    EXPECT_EQ(w.txtValue->text(), "abcA");

    // An escape that names no character is shown as stored instead of failing.
    w.txtValue->setText("x\\999");
    QTest::mouseClick(w.btnSet, Qt::LeftButton);
    QTest::mouseClick(w.btnGet, Qt::LeftButton);
    EXPECT_EQ(w.txtValue->text(), "x\\999");
}

TEST_F(ProgramSettingsTest, PasswordsShowAndTakeOnlyHashes)
{
    frmSetting w;
    show_active(w);
    w.txtCategory->setText("security");
    w.txtName->setText("admin_password");
    w.txtValue->setText("opensesame");
    QTest::mouseClick(w.btnSet, Qt::LeftButton);
    const std::optional<QString> stored = saved("security", "admin_password");
    // Stops here if there is no row, because the lines below dereference the value.
    ASSERT_TRUE(stored);
    EXPECT_TRUE(core::is_password_hash(*stored));
    // Being a hash is not enough: it must be the hash of the text that was typed.
    EXPECT_TRUE(core::verify_password("opensesame", *stored));
    QTest::mouseClick(w.btnGet, Qt::LeftButton);
    // Get shows the hash itself, so the typed password is not brought back to the screen.
    EXPECT_EQ(w.txtValue->text(), *stored);
}

TEST_F(ProgramSettingsTest, AValueTooLongForTheTableIsReportedAndKept)
{
    frmSetting w;
    show_active(w);
    w.txtCategory->setText("connector");
    w.txtName->setText("dns1");
    const QString tooLong(300, '9');
    w.txtValue->setText(tooLong);
    QTest::mouseClick(w.btnSet, Qt::LeftButton);
    // Must stop the test when it fails, since the next lines read the first box.
    ASSERT_EQ(prompter.shown().size(), 1u);  // the save says which row it could not write
    EXPECT_TRUE(prompter.shown()[0].text.contains("dns1"));
    // The message names the setting but does not repeat its 300 characters.
    EXPECT_FALSE(prompter.shown()[0].text.contains(tooLong));
    w.txtValue->clear();
    QTest::mouseClick(w.btnGet, Qt::LeftButton);
    EXPECT_EQ(w.txtValue->text(), tooLong);  // still in force for this run
}

class DisplaySetupTest : public SettingsDb {};

TEST_F(DisplaySetupTest, BoxesHoldToTheirRulesAndApplyStoresEveryValue)
{
    frmDisplayOptions w;
    QSignalSpy applied(&w, &frmDisplayOptions::applied);
    show_active(w);
    settings_ui_test::save_picture(w, "frmDisplayOptions");
    w.fMaxLength->setFocus();
    w.fMaxLength->selectAll();
    // 7000 is over the limit and is brought down to 6000 as soon as the box is left.
    QTest::keyClicks(w.fMaxLength, "7000");
    QTest::keyClick(w.fMaxLength, Qt::Key_Tab);
    EXPECT_EQ(w.fMaxLength->text(), "6000");
    // Of the 2 blanks and 25 letters, 18 letters and no blank reach the table.
    w.fExtra1->setText("  " + QString(25, 'c'));
    w.fExtra2->setText(" Room ");
    tick(w.flagBoxes[size_t(DisplayFlag::RemoveLogs)]);
    tick(w.flagBoxes[size_t(DisplayFlag::LargeFont)]);
    // Clicks near the left edge, on the button's circle. The middle of a wide button can lie
    // beyond its label, where a click does nothing.
    QTest::mouseClick(w.optAfter, Qt::LeftButton, {}, QPoint(6, w.optAfter->height() / 2));
    w.fExtra2->setFocus();
    QTest::keyClick(w.fExtra2, Qt::Key_Return);

    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(saved("display", "max_msg_length"), "6000");
    EXPECT_EQ(saved("display", "extra1_label"), QString(18, 'c'));
    EXPECT_EQ(saved("display", "extra2_label"), "Room");
    EXPECT_EQ(saved("display", "remove_logs"), "-1");
    EXPECT_EQ(saved("display", "large_font"), "-1");
    // This box was not touched and has a row all the same: Apply writes unchanged values too.
    EXPECT_EQ(saved("display", "remove_presets"), "0");
    EXPECT_EQ(core::get_setting_flag("display", "group_label_after"), -1);
}

TEST_F(DisplaySetupTest, CloseChangesNothing)
{
    // Differs from the 20 typed below, so a value stored by mistake would show.
    core::put_setting("display", "max_msg_length", 500);
    frmDisplayOptions w;
    QSignalSpy applied(&w, &frmDisplayOptions::applied);
    show_active(w);
    w.fMaxLength->setText("20");
    tick(w.flagBoxes[size_t(DisplayFlag::RemoveReports)]);
    QTest::mouseClick(w.btnClose, Qt::LeftButton);
    EXPECT_EQ(applied.count(), 0);
    EXPECT_EQ(core::get_setting_long("display", "max_msg_length"), 500);
    EXPECT_EQ(core::get_setting_flag("display", "remove_reports"), 0);
}

class ConnectionSetupTest : public SettingsDb {
protected:
    void TearDown() override
    {
        // The resolver belongs to modCOMM itself and not to a window, so it would stay in force
        // for the tests that follow.
        common::modCOMM::setPortPathResolver({});
        SettingsDb::TearDown();
    }
};

TEST_F(ConnectionSetupTest, OpensWithTheStoredValuesAndTheDeviceOfThePort)
{
    // Knows port 4 alone. For port 3 it returns an empty path, and the window then shows the
    // serial device numbered one lower, /dev/ttyS2.
    common::modCOMM::setPortPathResolver([](int n) { return n == 4 ? QString("/dev/ttyUSB0") : QString(); });
    core::put_setting("connector", "port", 3);
    modem_setup w;
    show_active(w);
    settings_ui_test::save_picture(w, "modem_setup");
    EXPECT_EQ(w.lstPort->currentText(), "3");
    EXPECT_EQ(w.lblDevice->text(), "/dev/ttyS2");
    // The position in the list equals the port number, with position 0 standing for no port and so
    // for no device.
    w.lstPort->setCurrentIndex(4);
    EXPECT_EQ(w.lblDevice->text(), "/dev/ttyUSB0");
    w.lstPort->setCurrentIndex(0);
    EXPECT_EQ(w.lblDevice->text(), "");
}

TEST_F(ConnectionSetupTest, ApplyHoldsTheRulesAndStores)
{
    modem_setup w;
    show_active(w);
    w.lstPort->setCurrentIndex(16);
    // 46 characters are cut to 40, the blank and 39 digits. Unlike the sender's name, the prefix
    // keeps its leading blank.
    w.fPrefix->setText(" " + QString(45, '9'));
    // Set without the focus, so the limit of 32000 has to be applied by Apply.
    w.fRetries->setText("40000");
    w.fInterval->setFocus();
    w.fInterval->selectAll();
    // Text that is no number becomes 1, even though Enter applies it with the box still focused.
    QTest::keyClicks(w.fInterval, " soon ");
    QTest::keyClick(w.fInterval, Qt::Key_Return);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(saved("connector", "port"), "16");
    EXPECT_EQ(saved("connector", "dial_prefix"), " " + QString(39, '9'));
    EXPECT_EQ(saved("connector", "retries"), "32000");
    EXPECT_EQ(saved("connector", "retry_interval"), "1");
}

TEST_F(ConnectionSetupTest, APortThatIsNoPortIsRefusedWithAMessage)
{
    core::put_setting("connector", "port", 2);
    core::put_setting("connector", "retries", 3);
    modem_setup w;
    show_active(w);
    w.lstPort->setFocus();
    w.lstPort->lineEdit()->selectAll();
    QTest::keyClicks(w.lstPort, "COM3");
    // A valid change beside the bad port. It must not be stored either: Apply checks the port
    // before it stores anything.
    w.fRetries->setText("9");
    QTest::mouseClick(w.apply, Qt::LeftButton);
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].text, kBadPortText);
    EXPECT_TRUE(w.isVisible());  // still open, nothing lost
    EXPECT_EQ(w.lstPort->currentText(), "COM3");
    EXPECT_EQ(core::get_setting_long("connector", "port"), 2);
    EXPECT_EQ(core::get_setting_long("connector", "retries"), 3);
}

}  // namespace
