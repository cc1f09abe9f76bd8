// Where the focus stands when an editor first shows, as a keyboard user finds it: in the first box,
// read out by its label, so that what is typed at once lands there. The recipient editor puts it in
// the Full Name box of its carrier's page, the quick-button editor in its message.
#include "mainwin_fixture.h"
#include "twp/carriers/ui/frm_add_carrier.h"
#include "twp/core/compose_model.h"
#include "twp/core/ui/window_factories.h"
#include "twp/mainwin/ui/program_windows.h"
#include "twp/core/ui/window_polish.h"
#include "twp/core/window_table.h"
#include "twp/groups/ui/oncall_windows.h"
#include "twp/groups/ui/preset_windows.h"
#include "twp/mainwin/ui/mainwin_icons.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>

using core::WindowId;
using core::WindowParams;

namespace {

class FirstFocus : public mainwin_test::MainwinDb {
protected:
    void SetUp() override
    {
        MainwinDb::SetUp();
        core::install_window_polish(mainwin::tool_icon(mainwin::ToolIcon::Program));
        db().execute("INSERT INTO tw_carriers (tw_name, tw_dial_type) VALUES ('Metro Paging', 'snp')");
        addRecipient("jdoe", "John Doe");
        addRecipient("ops", "Operations", true);
    }

    QWidget* from_table(WindowId id, WindowParams params = {})
    {
        const core::WindowFactory* make = mainwin::program_windows().find(id);
        return make ? (*make)(core::WindowContext{params, nullptr, &compose}) : nullptr;
    }

    core::ComposeModel compose;
};

TEST_F(FirstFocus, EditorsOpenWithTheFocusInTheirFirstBox)
{
    using Job = WindowParams::Job;
    const struct {
        const char* what;
        std::function<QWidget*()> open;
        const char* focus;  // the object name of the box that has the focus
        const char* name;  // what a screen reader says of it
    } cases[] = {
        {"Add Carrier", [&] { return from_table(WindowId::frmAddCarrier, {.job = Job::Add}); }, "txtSmtpName", "Name"},
        // The name of a stored carrier cannot change: its box is greyed, the list comes first.
        {"Edit Carrier", [&] { return carriers::frmAddCarrier::openEdit(db(), "Metro Paging", nullptr); },
         "cmbSnppProtocol", "Protocol"},
        {"Add Recipient", [&] { return from_table(WindowId::frmAddRecipient, {.job = Job::Add}); }, "txtSnppFullName",
         "Full Name"},
        {"Add Group", [&] { return from_table(WindowId::add_group); }, "ffull_name", "Description"},
        {"Preset editor", [&] { return new groups::frmEditMorePresets(core::global_db(), 7, nullptr); },
         "txtDescription", "Description"},
        // The quick-button editor opens in its message, what a button is programmed for.
        {"Quick button editor", [&] { return from_table(WindowId::preset_form, {.preset_index = 1}); }, "preset_text",
         "Message"},
        {"On-call entry", [&] { return new groups::frmAddOncall(db(), "ops", nullptr, nullptr); }, "fuser",
         "Recipient"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QWidget> w(c.open());
        ASSERT_NE(w, nullptr);
        w->show();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->objectName(), c.focus);
        // An editable list gives its focus to its text box; the reader reads the list.
        QWidget* control = qobject_cast<QComboBox*>(focus->parentWidget()) ? focus->parentWidget() : focus;
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(focus);
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->state().focused);
        EXPECT_EQ(read->text(QAccessible::Name), c.name) << control->objectName().toStdString();
    }
}

TEST_F(FirstFocus, ANameTypedAtOnceLandsInTheCarrierNameBox)
{
    std::unique_ptr<QWidget> w(from_table(WindowId::frmAddCarrier, {.job = WindowParams::Job::Add}));
    ASSERT_NE(w, nullptr);
    w->show();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QTest::keyClicks(QApplication::focusWidget(), "Metro Mail");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(w->findChild<QLineEdit*>("txtSmtpName")->text(), "Metro Mail");
    EXPECT_EQ(w->findChild<QComboBox*>("cmbSmtpProtocol")->currentText(), "SMTP");
    EXPECT_EQ(QApplication::focusWidget(), w->findChild<QComboBox*>("cmbSmtpProtocol"));
}

}  // namespace
