// The recipient editor offscreen, driven by key presses and focus moves as a user drives it.
#include "platform/db/database.h"
#include "platform/registry/registry.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/env_guard.h"
#include "tests/support/lib/main_program_state.h"
#include "twp/core/integration.h"
#include "twp/core/recipient_list.h"
#include "twp/core/twnet_state.h"
#include "twp/recipients/ui/frm_add_recipient.h"
#include "twp/schema/create_database.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace recipients;

namespace {

// Drives the recipient editor through real focus and key events, since its rules run when a box is
// left, and then checks the boxes, the recorded prompts and the database. A widget is found by an
// object name made of its kind, a word from this table and its role, as in "txtTapFullName". The
// words stand in the order of the page numbers, Smtp being 3 and Tap 5, so reordering them would
// break both the page lookups and the expected lists, which follow the same order.
const char* kWords[] = {"Fax", "FaxSrv", "Gsmat", "Smtp", "Snpp", "Tap", "Tone", "Ucp", "Wctp"};

// Gives each test its own folder, registry and global database with two carriers and no
// recipients. The tests fill in what else they need and then call open().
class RecipientEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Closing the editor writes recipient names to the registry, so it is pointed at the
        // test's folder before any editor exists.
        env.set("TWP_REGISTRY", (dir.path() + "/registry").toUtf8());
        platform::reg::setRegistry(nullptr);
        db = &program.openNewGlobalDatabase(dir.path() + "/twp.mdb");
        for (const char* t : {"tw_carriers", "tw_recipients", "tw_groups"})
            db->execute(QString("DELETE FROM %1").arg(t));
        // Its name sorts before "Mail", which makes it the first carrier: a new editor opens on
        // the TAP page, and one Down key in the carrier box reaches "Mail" and the SMTP page.
        carrier("AaTap", "tap", 80);
        carrier("Mail", "eml", 1000);
    }
    void TearDown() override
    {
        // The editor goes first, while the database and the lists it works with still exist. The
        // recipient list is shared by the whole process, so it is emptied for the next test.
        editor.reset();
        core::unpicked_list().clear();
        platform::reg::setRegistry(nullptr);
    }
    void carrier(const char* name, const char* code, int maxChars)
    {
        db->execute("insert into tw_carriers (tw_name, tw_dial_type, tw_maxchars) values (?, ?, ?)",
                    {QString(name), QString(code), maxChars});
    }
    void open(bool edit = false, const QString& name = {})
    {
        // An edit is opened through a function that returns a pointer, checked on the next line
        // before anything uses it.
        editor.reset(edit ? frmAddRecipient::openEdit(*db, name, nullptr) : new frmAddRecipient(*db, false, {}));
        ASSERT_TRUE(editor);
        editor->show();
        QApplication::setActiveWindow(editor.get());
        // Without an active window the application has no focus widget, and the key presses below
        // would have no target.
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    }
    template <class W = QWidget> W* w(const QString& name)
    {
        // The search covers all levels below the editor, so boxes on pages not showing are found
        // too. A wrong name or type is reported by name.
        auto* found = editor->findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QLineEdit* txt(const QString& name) { return w<QLineEdit>(name); }
    QComboBox* cmb(const QString& name) { return w<QComboBox>(name); }
    QCheckBox* chk(const QString& name) { return w<QCheckBox>(name); }
    // Replaces the text of a box as a user would: focus it, select everything, delete, type. The
    // rule of the box has not run yet when this returns; leave() triggers it. Empty text just
    // clears the box.
    void typeInto(QWidget* box, const QString& text)
    {
        box->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        // Keys go to whatever has the focus rather than to the box itself, so a box that cannot
        // take the focus does not get them.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QTest::keyClicks(QApplication::focusWidget(), text);
    }
    // Tab moves to the next box, so the tests that call this several times also depend on the tab
    // order.
    void leave() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }
    // This is the button that Enter presses, and it changes with the page and with the Advanced
    // view. Null when no button is the default.
    QPushButton* defaultButton()
    {
        for (auto* b : editor->findChildren<QPushButton*>())
            if (b->isDefault())
                return b;
        return nullptr;
    }
    // Collects one role's values over the pages in table order. A page without such a widget adds
    // nothing, so the list can be shorter than nine and a position in it is not a page number:
    // "Id" gives four entries, for Snpp, Tap, Ucp and Wctp.
    QStringList all(const char* kind, const char* role)
    {
        QStringList out;
        for (const char* word : kWords) {
            const QString name = QString("%1%2%3").arg(kind, word, role);
            if (auto* e = editor->findChild<QLineEdit*>(name))
                out << e->text();
            else if (auto* c = editor->findChild<QComboBox*>(name))
                out << c->currentText();
            else if (auto* b = editor->findChild<QCheckBox*>(name))
                out << (b->isChecked() ? "on" : "off");
        }
        return out;
    }

    // The order of these members matters on destruction, which runs from the last to the first:
    // the editor goes before the program state that owns the database, and the folder goes last.
    QTemporaryDir dir;
    twtest::EnvGuard env;
    twtest::MainProgramState program;
    platform::db::Database* db = nullptr;
    std::unique_ptr<frmAddRecipient> editor;
};

}  // namespace

TEST_F(RecipientEditorTest, AddModeOpensOnTheFirstCarriersPageWithEachPagesDefaults)
{
    open();
    EXPECT_EQ(editor->windowTitle(), "Add Recipient");
    // Page 5 is TAP, the type of the first carrier.
    EXPECT_EQ(editor->currentPage(), 5);
    EXPECT_EQ(QApplication::focusWidget(), txt("txtTapFullName"));
    EXPECT_EQ(defaultButton(), w<QPushButton>("btnTapApply"));
    EXPECT_EQ(all("cmb", "Carrier"), QStringList(9, "AaTap"));
    // The carrier's 80 shows nowhere until the user chooses a carrier.
    EXPECT_EQ(all("txt", "MaxChars"), QStringList({"5000", "5000", "160", "500", "240", "240", "10", "160", "240"}));
    EXPECT_EQ(all("txt", "Priority"), QStringList(9, "100"));
    EXPECT_EQ(all("cmb", "Type"), QStringList(9, "Normal"));
    // Three pages have this box: Fax, FaxSrv and Smtp.
    EXPECT_EQ(all("chk", "SendSubject"), QStringList({"on", "on", "on"}));
    // Boxes that mirror each other may still start out different: Smtp, the second of the six, is
    // off until one of the group is clicked.
    EXPECT_EQ(all("chk", "StripNonPrint"), QStringList({"on", "off", "on", "on", "on", "on"}));
    // Tone is the fifth of these seven and the only one that starts ticked.
    EXPECT_EQ(all("chk", "StripSender"), QStringList({"off", "off", "off", "off", "on", "off", "off"}));
    // Before the first page change every frame is usable.
    EXPECT_TRUE(w("fraSmtp")->isEnabled());
    EXPECT_TRUE(w("fraFaxAdv")->isEnabled());
    // The label's buddy is the box its shortcut key leads to.
    EXPECT_EQ(w<QLabel>("lblTapFullName")->buddy(), txt("txtTapFullName"));
    EXPECT_EQ(txt("txtTapId")->accessibleName(), "ID / PIN");
    EXPECT_EQ(txt("txtFaxPhone")->accessibleName(), "Phone #");
    // Leaves a picture in the build folder to look at; no check depends on it.
    editor->grab().save(QString(TW_BUILD_DIR) + "/frmAddRecipient_tap.png");
}

TEST_F(RecipientEditorTest, LeavingABoxRunsItsRuleOnEveryPage)
{
    open();
    // The blanks at both ends must be gone from the full name and must not turn into underscores
    // in the short name made from it.
    typeInto(txt("txtTapFullName"), "  Alice Able  ");
    leave();
    EXPECT_EQ(QApplication::focusWidget(), txt("txtTapShortName"));
    EXPECT_EQ(all("txt", "FullName"), QStringList(9, "Alice Able"));
    EXPECT_EQ(all("txt", "ShortName"), QStringList(9, "alice_able"));
    // Once filled, the short name no longer follows the full name.
    typeInto(txt("txtTapFullName"), "Bob");
    leave();
    // Read on another page, to show that the name was kept everywhere and not only in the box next
    // to the one typed in.
    EXPECT_EQ(txt("txtWctpShortName")->text(), "alice_able");
    // 45 digits, five more than the box rule keeps.
    typeInto(txt("txtTapId"), QString(45, '7'));
    leave();
    EXPECT_EQ(all("txt", "Id"), QStringList(4, QString(40, '7')));
    // The address is one value for all pages, though its box is called Phone here and Id on TAP.
    EXPECT_EQ(txt("txtFaxPhone")->text(), QString(40, '7'));

    w<QPushButton>("btnTapAdv")->click();
    EXPECT_EQ(editor->windowTitle(), "Add Recipient - Advanced");
    EXPECT_EQ(QApplication::focusWidget(), cmb("cmbTapType"));
    // The default button moves with the view, so Enter means Back here and Apply on the main page.
    EXPECT_EQ(defaultButton(), w<QPushButton>("btnTapAdvClose"));
    typeInto(txt("txtTapMaxChars"), "9");
    leave();
    // The rule raised 9 to the minimum of 10, and the result went to all nine pages, Advanced
    // views not showing included.
    EXPECT_EQ(all("txt", "MaxChars"), QStringList(9, "10"));
    // A stored-out-of-range value is only corrected once the user enters and leaves its box.
    typeInto(txt("txtTapPriority"), "0.5");
    leave();
    EXPECT_EQ(all("txt", "Priority"), QStringList(9, "1"));
    QTest::keyClick(cmb("cmbTapType"), Qt::Key_Return);  // Enter presses Back
    EXPECT_EQ(editor->currentPage(), 5);
    EXPECT_EQ(editor->windowTitle(), "Add Recipient");
    EXPECT_EQ(QApplication::focusWidget(), cmb("cmbTapCarrier"));
    // From the first page change on, frames not showing are disabled, which keeps Tab from
    // wandering into them.
    EXPECT_FALSE(w("fraTapAdv")->isEnabled());
    EXPECT_TRUE(w("fraTap")->isEnabled());
}

TEST_F(RecipientEditorTest, ChoosingACarrierBringsItsPageAndInAddModeItsMaximum)
{
    // The same key press in both modes; the name passed to open() matters only for the edit.
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edit mode" : "add mode");
        if (edit)
            db->execute(
                "insert into tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_priority) "
                "values ('ann', 'Ann', '1', 'AaTap', 70, 5)");
        open(edit, "ann");
        // Taken before the carrier changes: an edit must keep these values, while a new recipient
        // takes over the new carrier's 1000.
        const QStringList before = all("txt", "MaxChars");
        cmb("cmbTapCarrier")->setFocus(Qt::MouseFocusReason);
        // One step down from "AaTap" is "Mail", whose dial type "eml" belongs to page 3, SMTP.
        QTest::keyClick(cmb("cmbTapCarrier"), Qt::Key_Down);
        EXPECT_EQ(editor->currentPage(), 3);
        EXPECT_EQ(all("cmb", "Carrier"), QStringList(9, "Mail"));
        // The focus lands on the same box of the new page, so a user can go on through the
        // carriers with the keyboard.
        EXPECT_EQ(QApplication::focusWidget(), cmb("cmbSmtpCarrier"));
        EXPECT_EQ(defaultButton(), w<QPushButton>("btnSmtpApply"));
        EXPECT_EQ(all("txt", "MaxChars"), edit ? before : QStringList(9, "1000"));
        EXPECT_TRUE(w("fraSmtp")->isEnabled());
        EXPECT_FALSE(w("fraTap")->isEnabled());
        // Closes this editor before the next pass adds its row and opens another.
        editor.reset();
    }
}

TEST_F(RecipientEditorTest, OptionBoxesAndTypesMirrorAcrossThePages)
{
    open();
    // This box starts off while the other five are on. The click turns it on and passes on that
    // value; toggling each box instead would have turned the others off.
    chk("chkSmtpStripNonPrint")->click();
    EXPECT_EQ(all("chk", "StripNonPrint"), QStringList(6, "on"));
    chk("chkTapStripNonPrint")->click();
    EXPECT_EQ(all("chk", "StripNonPrint"), QStringList(6, "off"));
    // TONE's Strip sender's name box gives its value but takes none.
    chk("chkSnppStripSender")->click();
    // Only Snpp was clicked. Five boxes followed it, and Tone, the fifth, was on from the start.
    EXPECT_EQ(all("chk", "StripSender"), QStringList({"on", "on", "on", "on", "on", "on", "on"}));
    chk("chkToneStripSender")->click();
    // The click turned Tone off, and the other six took its value.
    EXPECT_EQ(all("chk", "StripSender"), QStringList(7, "off"));
    chk("chkGsmatStripSender")->click();
    // Now six are on again and Tone stays off, which shows that it does not take a value from the
    // others.
    EXPECT_EQ(all("chk", "StripSender"), QStringList({"on", "on", "on", "on", "off", "on", "on"}));
    // Extract Subject belongs to no group.
    chk("chkSmtpSendSubject")->click();
    EXPECT_EQ(all("chk", "SendSubject"), QStringList({"on", "on", "off"}));
    // Entry 1 is "Ad-Hoc"; the type is mirrored on all nine pages.
    cmb("cmbUcpType")->setCurrentIndex(1);
    EXPECT_EQ(all("cmb", "Type"), QStringList(9, "Ad-Hoc"));
    // Choosing Ad-Hoc does not lock the address box, although no address is stored for such a
    // recipient.
    EXPECT_TRUE(txt("txtTapId")->isEnabled());
}

TEST_F(RecipientEditorTest, ApplyInAddModeStoresAndStaysOpenWithEmptyNames)
{
    open();
    typeInto(txt("txtTapFullName"), "Alice Able");
    leave();
    leave();  // Short Name
    leave();  // Carrier
    // Three Tabs have led from the full name past the short name and the carrier to the address,
    // so the digits go wherever the tab order ends up.
    QTest::keyClicks(QApplication::focusWidget(), "1234");
    w<QPushButton>("btnTapAdv")->click();
    typeInto(txt("txtTapComment1"), "desk");
    leave();
    // The box starts off on this page, so one click ticks it and the row must hold tw_remove_from
    // = -1.
    chk("chkTapStripSender")->click();
    QTest::keyClick(chk("chkTapStripSender"), Qt::Key_Return);  // Back
    // Back left the focus on the carrier box, and Enter there presses the main page's default
    // button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // Apply
    ASSERT_EQ(program.prompts.texts(), QStringList{"Recipient record added"});
    EXPECT_TRUE(editor->isVisible());
    // The maximum is TAP's own default of 240 and not the carrier's 80, because the user passed
    // the carrier box without choosing anything.
    EXPECT_EQ(db->scalar("select count(*) from tw_recipients where tw_name = 'alice_able' and tw_remove_from = -1 "
                         "and tw_extra1 = 'desk' and tw_id = '1234' and tw_maxchars = 240")
                  .toInt(),
              1);
    // The typed boxes are emptied on all pages, ready for the next recipient.
    for (const char* role : {"FullName", "ShortName", "Comment1", "Comment2"})
        EXPECT_EQ(all("txt", role), QStringList(9, "")) << role;
    EXPECT_EQ(all("txt", "Id"), QStringList(4, ""));
    // Entry 3 of this shorter list is Tap, after Gsmat, Smtp and Snpp.
    EXPECT_EQ(all("chk", "StripSender")[3], "on");  // options keep their values

    // The same name again in other letters is refused, the window stays with what was typed.
    program.prompts.clear();
    // The short name is empty again, so it follows the full name once more; the next lines replace
    // it with the taken name in capitals.
    typeInto(txt("txtTapFullName"), "Alice");
    leave();
    typeInto(txt("txtTapShortName"), "ALICE_ABLE");
    typeInto(txt("txtTapId"), "9");
    w<QPushButton>("btnTapApply")->click();
    EXPECT_EQ(program.prompts.texts(), QStringList{"That Short Name already exists"});
    // The refusal puts the focus on the box that has to be corrected.
    EXPECT_EQ(QApplication::focusWidget(), txt("txtTapShortName"));
    EXPECT_EQ(txt("txtTapShortName")->text(), "ALICE_ABLE");

    // Closing rebuilds the main window's lists and the registry's names.
    w<QPushButton>("btnTapCancel")->click();
    EXPECT_FALSE(editor->isVisible());
    // One recipient was stored and the second attempt refused, so the rebuilt list holds one row.
    EXPECT_EQ(core::unpicked_list().rowCount(), 1);
    EXPECT_TRUE(platform::reg::registry()
                    .readValue(platform::reg::Root::LocalMachine, core::kRecipientsKey, "alice_able")
                    .exists());
}

TEST_F(RecipientEditorTest, EditModeKeepsTheNameAndStaysOpenAfterARefusal)
{
    // The stored maximum of 0 lies outside the range and the address is empty, as an ad-hoc
    // recipient may have it. The name is then opened in capitals to show that letter case does not
    // matter.
    db->execute(
        "insert into tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_priority, tw_ad_hoc, "
        "tw_alpha, tw_remove_from) values ('ann', 'Ann', '', 'Mail', 0, 5, -1, 0, -1)");
    open(true, "ANN");
    EXPECT_EQ(editor->windowTitle(), "Edit Recipient");
    EXPECT_EQ(editor->currentPage(), 3);
    EXPECT_EQ(QApplication::focusWidget(), txt("txtSmtpFullName"));
    EXPECT_EQ(all("cmb", "Type"), QStringList(9, "Ad-Hoc"));
    EXPECT_EQ(all("txt", "MaxChars"), QStringList(9, "0"));  // shown as stored
    EXPECT_EQ(all("chk", "Alpha"), QStringList(6, "off"));
    // Loading sets all seven boxes, Tone included; the one-way rule applies to clicks.
    EXPECT_EQ(all("chk", "StripSender"), QStringList(7, "on"));
    // The name is locked on every page, since an edit writes back to the row it was opened with.
    for (const char* word : kWords)
        EXPECT_FALSE(txt(QString("txt%1ShortName").arg(word))->isEnabled()) << word;

    typeInto(txt("txtSmtpFullName"), "");
    w<QPushButton>("btnSmtpApply")->click();
    EXPECT_EQ(program.prompts.texts(), QStringList{"A Full Name must be entered"});
    EXPECT_TRUE(editor->isVisible());
    // Handling the refusal must not unlock the name as a side effect.
    EXPECT_FALSE(txt("txtSmtpShortName")->isEnabled());

    program.prompts.clear();
    typeInto(txt("txtSmtpFullName"), "Ann Other");
    leave();
    w<QPushButton>("btnSmtpAdv")->click();
    // Needed before Apply can succeed, since the stored 0 would be refused as below 10.
    typeInto(txt("txtSmtpMaxChars"), "300");
    leave();
    w<QPushButton>("btnSmtpAdvClose")->click();
    w<QPushButton>("btnSmtpApply")->click();
    EXPECT_EQ(program.prompts.texts(), QStringList{"Recipient record updated"});
    // A successful edit closes the window, while adding leaves it open for the next recipient.
    EXPECT_FALSE(editor->isVisible());
    // Still a single row: the edit changed it rather than adding a second one.
    EXPECT_EQ(db->scalar("select count(*) from tw_recipients").toInt(), 1);
    EXPECT_EQ(db->scalar("select tw_full_name || '|' || tw_name || '|' || tw_maxchars from tw_recipients").toString(),
              "Ann Other|ann|300");
}

TEST_F(RecipientEditorTest, ARecipientWhoseCarrierIsGoneOpensWithNoCarrierChosen)
{
    // No carrier has this name, so the row gives the editor no page to open on.
    db->execute("insert into tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_priority) "
                "values ('ann', 'Ann', '1', 'Vanished', 100, 5)");
    open(true, "ann");
    // Only the number of messages is checked here, not the wording.
    EXPECT_EQ(program.prompts.texts().size(), 1);
    EXPECT_EQ(all("cmb", "Carrier"), QStringList(9, ""));
    program.prompts.clear();
    // The test does not assume which page is showing; it builds the button's name from the page
    // number.
    w<QPushButton>(QString("btn%1Apply").arg(kWords[editor->currentPage()]))->click();
    EXPECT_EQ(program.prompts.texts(), QStringList{"A carrier must be chosen"});
    // The refused Apply left the row alone, so the old carrier name is still stored.
    EXPECT_EQ(db->scalar("select tw_carrier from tw_recipients").toString(), "Vanished");
}

TEST_F(RecipientEditorTest, WithoutCarriersTheEditorSaysSoAndClosesItself)
{
    db->execute("delete from tw_carriers");
    // Built directly and not through open(), which would wait for a window that is about to close
    // itself to become active.
    editor = std::make_unique<frmAddRecipient>(*db, false, QString());
    EXPECT_EQ(program.prompts.texts(), QStringList{"At Least One Carrier Must Be Setup First"});
    EXPECT_TRUE(editor->noCarriers());
    editor->show();
    // The window closes only once events are processed, so the test runs the event loop until it
    // is hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isVisible(); }));
    EXPECT_EQ(editor->result(), QDialog::Rejected);
}
