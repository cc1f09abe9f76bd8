// The carrier editor offscreen, driven by key presses and focus moves as a user drives it.
#include "platform/db/database.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "twp/carriers/carrier_store.h"
#include "twp/carriers/ui/frm_add_carrier.h"
#include "twp/schema/create_database.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace carriers;

namespace {

// The words inside the control names, in the order of the protocol list and of the basic pages:
// index 3 is SMTP and 5 is TAP. The tests use one index for both, so the order must stay in step
// with the editor.
const char* kWords[] = {"Fax", "FaxSrv", "Gsmat", "Smtp", "Snpp", "Tap", "Tone", "Ucp", "Wctp"};

// Holds a real editor on a real database in a temporary folder, with a scripted prompter in place
// of message boxes. Tests act through key presses and clicks, then read the controls, the recorded
// prompts and the table.
class CarrierEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setEndProgramThrows(true);
        // Must be in place before an editor opens, since even openEdit can show a message. What
        // was shown is read back through texts().
        platform::setPrompter(&prompts);
        ASSERT_TRUE(dir.isValid());
        schema::CreateNewGlobalDatabase(dir.path() + "/twp.mdb");
        db = platform::db::Database::open(dir.path() + "/twp.mdb");
        db->execute("DELETE FROM tw_carriers");
    }
    void TearDown() override
    {
        platform::setEndProgramThrows(false);
        // The editor goes first, while the prompter it may use is still set. Afterwards the
        // pointer is cleared, because prompts dies with this fixture.
        editor.reset();
        platform::setPrompter(nullptr);
    }

    void open(bool edit = false, const QString& name = {})
    {
        // An editor from an earlier call is destroyed here, so a test can open several in turn.
        // openEdit gives null for a carrier that is gone, which the next line reports.
        editor.reset(edit ? frmAddCarrier::openEdit(*db, name, nullptr) : new frmAddCarrier(*db, false, {}));
        ASSERT_TRUE(editor);
        editor->show();
        QApplication::setActiveWindow(editor.get());
        // Focus and key presses only work in an active window: without one
        // QApplication::focusWidget() can be null, and the typing helpers would pass that on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    }
    template <class W = QWidget> W* w(const QString& name)
    {
        auto* found = editor->findChild<W*>(name);
        // ASSERT cannot be used in a function that returns a value. A wrong name is reported here
        // by name, before the caller uses the null pointer.
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QLineEdit* txt(const QString& name) { return w<QLineEdit>(name); }
    QComboBox* cmb(const QString& name) { return w<QComboBox>(name); }
    // Puts the focus in a box, types, and leaves it with Tab, as a user does.
    void typeInto(QWidget* box, const QString& text, bool replace = true)
    {
        // Qt selects the whole text of a line edit on focus by Tab but not by mouse, so the old
        // text is replaced only through the Ctrl+A below.
        box->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        if (replace)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), text);
    }
    // typeInto leaves the focus in the box; this Tab moves it on, and that is what makes the box
    // run its rule.
    void leave() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }
    QPushButton* defaultButton()
    {
        // Returns the first default button found, or null when there is none. Comparing it with
        // the expected button shows which one Enter would press.
        for (auto* b : editor->findChildren<QPushButton*>())
            if (b->isDefault())
                return b;
        return nullptr;
    }
    void choose(const char* word, int entry)
    {
        // The word names the page now shown, and the entry the page to go to. Every page has its
        // own protocol list, so the list of the visible page has to be used.
        QComboBox* list = cmb(QString("cmb%1Protocol").arg(word));
        list->setFocus(Qt::MouseFocusReason);
        list->setCurrentIndex(entry);
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::db::Database> db;
    platform::ScriptedPrompter prompts;
    std::unique_ptr<frmAddCarrier> editor;
};

}  // namespace

TEST_F(CarrierEditorTest, AddModeOpensOnTheSmtpPage)
{
    open();
    EXPECT_EQ(editor->windowTitle(), "Add Carrier");
    EXPECT_EQ(editor->currentPage(), 3);
    // The nine lists act as one: each shows the current protocol, whichever page it stands on.
    for (const char* word : kWords)
        EXPECT_EQ(cmb(QString("cmb%1Protocol").arg(word))->currentText(), "SMTP") << word;
    EXPECT_EQ(cmb("cmbSmtpPort")->currentText(), "25");
    EXPECT_TRUE(w<QRadioButton>("optSmtpDirect")->isChecked());
    EXPECT_FALSE(txt("txtSmtpRelayServer")->isEnabled());
    EXPECT_EQ(defaultButton(), w<QPushButton>("btnSmtpApply"));
    EXPECT_TRUE(w("fraSmtp")->isEnabled());
    // The frame of a page that is not shown is disabled, which keeps its fields out of the Tab
    // order.
    EXPECT_FALSE(w("fraTap")->isEnabled());
    // Each field carries its caption for screen readers through its label.
    EXPECT_EQ(w<QLabel>("lblSmtpName")->buddy(), txt("txtSmtpName"));
    EXPECT_EQ(txt("txtSmtpDomain")->accessibleName(), "Domain");
    w<QRadioButton>("optSmtpRelay")->click();
    EXPECT_TRUE(txt("txtSmtpRelayServer")->isEnabled());
    // The picture is for looking at; no check depends on it.
    editor->grab().save(QString(TW_BUILD_DIR) + "/frmAddCarrier_smtp.png");
}

TEST_F(CarrierEditorTest, ProtocolChoiceAdvancedAndBack)
{
    open();
    choose("Smtp", 5);
    EXPECT_EQ(editor->currentPage(), 5);
    // The list that had the focus is on the page just left, so the focus has to move to its
    // counterpart on the new page.
    EXPECT_EQ(QApplication::focusWidget(), cmb("cmbTapProtocol"));
    EXPECT_EQ(defaultButton(), w<QPushButton>("btnTapApply"));
    for (const char* word : kWords)
        EXPECT_EQ(cmb(QString("cmb%1Protocol").arg(word))->currentText(), "TAP") << word;
    w<QPushButton>("btnTapAdv")->click();
    EXPECT_EQ(editor->windowTitle(), "Add Carrier - Advanced");
    // Pages 0 to 8 are the basic ones; TAP's advanced page is 5 + 9 = 14.
    EXPECT_EQ(editor->currentPage(), 14);
    // Compares just the ten characters of "cmbTapBaud", so a longer name that starts with them
    // passes too.
    EXPECT_EQ(QApplication::focusWidget()->objectName().left(10), "cmbTapBaud");
    EXPECT_EQ(defaultButton(), w<QPushButton>("btnTapAdvClose"));
    EXPECT_EQ(cmb("cmbTapParity")->currentText(), "EVEN");
    EXPECT_EQ(cmb("cmbTapInitString")->currentText(), "(auto)");
    // Init strings belong to their page: TAP starts with "(auto)" and GSMAT with nothing.
    EXPECT_EQ(cmb("cmbGsmatInitString")->currentText(), "");
    editor->grab().save(QString(TW_BUILD_DIR) + "/frmAddCarrier_tap_adv.png");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // Enter presses Back
    EXPECT_EQ(editor->currentPage(), 5);
    EXPECT_EQ(editor->windowTitle(), "Add Carrier");
}

TEST_F(CarrierEditorTest, FieldsStandInOneColumnOnEveryPageAndNameTellsItsRule)
{
    open();
    int shown = 3;  // SMTP
    // Empty until the first page has been measured; its position then becomes the measure for the
    // others.
    std::optional<int> column;
    for (int entry = 0; entry < int(std::size(kWords)); ++entry) {
        choose(kWords[shown], entry);
        shown = entry;
        ASSERT_EQ(editor->currentPage(), entry);
        QLineEdit* name = txt(QString("txt%1Name").arg(kWords[entry]));
        // Each name box sits in its own page, so its position is converted to the editor's
        // coordinates before it is compared.
        const int x = name->mapTo(editor.get(), QPoint()).x();
        if (!column)
            column = x;
        EXPECT_EQ(x, *column) << kWords[entry];
        // Which characters a name may have is told before a name is refused.
        EXPECT_TRUE(name->toolTip().contains("0-9") && name->toolTip().contains("no spaces")) << kWords[entry];
    }
}

TEST_F(CarrierEditorTest, LeavingABoxRunsItsRule)
{
    open();
    typeInto(txt("txtSmtpName"), "  Mail.Co  ");
    leave();
    for (const char* word : kWords)
        EXPECT_EQ(txt(QString("txt%1Name").arg(word))->text(), "Mail.Co") << word;
    // 45 characters are cut to 40, and the result is read on the WCTP page to show that the name
    // is shared by the pages.
    typeInto(txt("txtSmtpName"), QString(45, 'n'));
    leave();
    EXPECT_EQ(txt("txtWctpName")->text(), QString(40, 'n'));

    w<QPushButton>("btnSmtpAdv")->click();
    typeInto(txt("txtSmtpMaxChars"), "6001");
    leave();
    EXPECT_EQ(txt("txtSmtpMaxChars")->text(), "6000");
    // Max Chars is kept per protocol, so TAP still has 160. The priority below is shared like the
    // name, and its 0 is raised to 1 on every page.
    EXPECT_EQ(txt("txtTapMaxChars")->text(), "160");
    typeInto(txt("txtSmtpPriority"), "0");
    leave();
    for (const char* word : kWords)
        EXPECT_EQ(txt(QString("txt%1Priority").arg(word))->text(), "1") << word;
    // Entering a user name moves the authentication from None to Standard, as
    // smtpAuthAfterCredentials does.
    typeInto(txt("txtSmtpUsername"), "me");
    leave();
    EXPECT_EQ(cmb("cmbSmtpAuthType")->currentText(), "Standard");
}

TEST_F(CarrierEditorTest, FaxSrvPriorityKeepsItsRangeWhileTyping)
{
    open();
    choose("Smtp", 1);
    w<QPushButton>("btnFaxSrvAdv")->click();
    QLineEdit* box = txt("txtFaxSrvPriority");
    box->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    // The text after each key: the first one replaces the selected old value, and the next two are
    // added. The other pages must follow with every key, without the box being left.
    const char* expected[] = {"2", "25", "250"};
    int i = 0;
    for (const char key : {'2', '5', '0'}) {
        QTest::keyClick(box, key);
        EXPECT_EQ(box->text(), expected[i]);
        EXPECT_EQ(txt("txtWctpPriority")->text(), expected[i]);
        ++i;
    }
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    // An empty box reads as 0, below the range, and turns into 1 at once. Elsewhere that happens
    // only when the box is left.
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(box->text(), "1");
    EXPECT_EQ(txt("txtFaxPriority")->text(), "1");
}

TEST_F(CarrierEditorTest, EnterOnTheTapPageSavesTheRowAndCloses)
{
    open();
    choose("Smtp", 5);
    typeInto(txt("txtTapName"), " Page-Co ");
    leave();
    typeInto(txt("txtTapPhoneNumber"), "5551234");
    // Enter is pressed while the phone box still has the focus. The number just typed must be part
    // of the saved row although no Tab came before.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(prompts.texts(), QStringList{"Carrier record added"});
    // The window is closed but the object still belongs to the fixture, so it can be asked.
    EXPECT_FALSE(editor->isVisible());
    const auto row = CarrierStore(*db).find("Page-Co");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->tw_phone_number, "5551234");
    EXPECT_EQ(row->tw_modem_settings, "1200,e,7,1");
}

TEST_F(CarrierEditorTest, BadNumberIsRefusedWithTheFieldShown)
{
    open();
    choose("Smtp", 5);
    typeInto(txt("txtTapName"), "PageCo");
    leave();
    w<QPushButton>("btnTapAdv")->click();
    // Max Chars leaves a text alone that is not a number, so "abc" survives the Tab and is refused
    // only when saving.
    typeInto(txt("txtTapMaxChars"), "abc");
    leave();
    // Goes back to the basic page on purpose: the refusal must open the advanced page again by
    // itself and put the focus into the box it complains about.
    w<QPushButton>("btnTapAdvClose")->click();
    w<QPushButton>("btnTapApply")->click();
    ASSERT_EQ(prompts.texts(), QStringList{"Max Chars must be a number from 1 to 6000"});
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->currentPage(), 14);
    EXPECT_EQ(QApplication::focusWidget(), txt("txtTapMaxChars"));
    EXPECT_EQ(db->scalar("select count(*) from tw_carriers").toInt(), 0);
}

TEST_F(CarrierEditorTest, EditModeShowsTheStoredRowAndChangesItInPlace)
{
    // The row is unusual in two columns: 9000 is above the largest Max Chars, and 3 retries is a
    // value no page shows.
    db->execute(
        "insert into tw_carriers (tw_name, tw_phone_number, tw_modem_settings, tw_maxchars, tw_init_string, "
        "tw_retries, tw_message_limit, tw_dial_type, tw_auth_type, tw_auth_user, tw_auth_pass, tw_relay_mail, "
        "tw_relay_server, tw_priority) values ('PageCo', '555', '9600,n,8,1.5', 9000, '(auto)', 3, 0, 'tap', 1, "
        "'', 'pw', 0, '', 100)");
    open(true, "pageco");
    EXPECT_EQ(editor->windowTitle(), "Edit Carrier");
    EXPECT_EQ(editor->currentPage(), 5);
    EXPECT_EQ(defaultButton(), w<QPushButton>("btnTapApply"));
    for (const char* word : kWords) {
        // The name is the key of the row being edited, so it is locked on every page.
        EXPECT_FALSE(txt(QString("txt%1Name").arg(word))->isEnabled()) << word;
        EXPECT_EQ(cmb(QString("cmb%1Protocol").arg(word))->currentText(), "TAP") << word;
    }
    EXPECT_EQ(cmb("cmbTapBaud")->currentText(), "9600");
    EXPECT_EQ(cmb("cmbTapParity")->currentText(), "NONE");
    EXPECT_EQ(cmb("cmbTapStopBits")->currentText(), "1.5");
    EXPECT_EQ(cmb("cmbTapAuthType")->currentText(), "Standard");
    w<QPushButton>("btnTapAdv")->click();
    // The stored value out of range stays until the user enters and leaves the box.
    EXPECT_EQ(txt("txtTapMaxChars")->text(), "9000");
    // Entering and leaving without typing is enough to run the rule, which brings 9000 down to
    // 6000.
    txt("txtTapMaxChars")->setFocus(Qt::MouseFocusReason);
    leave();
    EXPECT_EQ(txt("txtTapMaxChars")->text(), "6000");
    w<QPushButton>("btnTapAdvClose")->click();
    typeInto(txt("txtTapPhoneNumber"), "5559999");
    w<QPushButton>("btnTapApply")->click();
    ASSERT_EQ(prompts.texts(), QStringList{"Carrier record updated"});
    EXPECT_EQ(db->scalar("select count(*) from tw_carriers").toInt(), 1);
    const auto row = CarrierStore(*db).find("PageCo");
    EXPECT_EQ(row->tw_phone_number, "5559999");
    EXPECT_EQ(row->tw_maxchars, 6000);
    // The stored 3 is gone, since saving writes every column and not just those that changed.
    EXPECT_EQ(row->tw_retries, 0);
}

TEST_F(CarrierEditorTest, EditOfAGoneCarrierOpensNothingAndApplyNeverReAddsIt)
{
    EXPECT_EQ(frmAddCarrier::openEdit(*db, "Nobody", nullptr), nullptr);
    EXPECT_EQ(prompts.texts(), QStringList{"The carrier Nobody no longer exists"});
    // The editor opened next uses the same prompter, and the check further down expects exactly
    // one message.
    prompts.clear();
    db->execute(
        "insert into tw_carriers (tw_name, tw_dial_type, tw_maxchars, tw_priority) values ('X1', 'fxs', 5000, 100)");
    open(true, "X1");
    EXPECT_EQ(editor->currentPage(), 1);
    // Takes the row away while its editor is open, as another user of the database could. Apply
    // then reports the loss and closes, and the table stays empty.
    db->execute("delete from tw_carriers");
    w<QPushButton>("btnFaxSrvApply")->click();
    EXPECT_EQ(prompts.texts(), QStringList{"The carrier X1 no longer exists"});
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(db->scalar("select count(*) from tw_carriers").toInt(), 0);
}

TEST_F(CarrierEditorTest, EscapeKeepsTheEditorAndWhatWasTyped)
{
    db->execute("insert into tw_carriers (tw_name, tw_phone_number, tw_modem_settings, tw_maxchars, tw_dial_type, "
                "tw_priority) values ('PageCo', '555', '9600,n,8,1', 1000, 'tap', 100)");
    // Adding and editing are both tried, each with a box on the page the editor opens on. When
    // adding, open() ignores the name.
    const struct {
        bool edit;
        const char* box;
    } cases[] = {{false, "txtSmtpDomain"}, {true, "txtTapPhoneNumber"}};
    for (const auto& c : cases) {
        open(c.edit, "PageCo");
        typeInto(txt(c.box), "5551234");
        // A Qt dialog closes on Escape unless it handles the key itself, and what was typed would
        // be lost.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(editor->isVisible()) << c.box;
        EXPECT_EQ(txt(c.box)->text(), "5551234") << c.box;
    }
    // Checked after both rounds: Escape must not ask a question either.
    EXPECT_TRUE(prompts.shown().empty());
}
