// Every settings window reads out each of its boxes and buttons: a caption of its own, a label
// whose buddy it is, or an accessible name.
#include "settings_ui_fixture.h"

#include "twp/settings/ui/about_form.h"
#include "twp/settings/ui/frm_display_options.h"
#include "twp/settings/ui/frm_folders.h"
#include "twp/settings/ui/frm_global_settings.h"
#include "twp/settings/ui/frm_modem_scan.h"
#include "twp/settings/ui/frm_password_setup.h"
#include "twp/settings/ui/frm_port_scan.h"
#include "twp/settings/ui/frm_setting.h"
#include "twp/settings/ui/modem_setup.h"
#include "twp/settings/ui/setup_form.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <memory>

using settings_ui_test::SettingsDb;

namespace {

class Readable : public SettingsDb {};

// Returns each box or button below `w` that has none of the three kinds of name, as "objectName
// (class)", so that a failure tells which control to mend.
QStringList unnamed(QWidget& w)
{
    // A label points to its buddy and not the other way round, so the labels are gathered first
    // and each control is then looked up in the set.
    QSet<QWidget*> buddies;
    for (QLabel* l : w.findChildren<QLabel*>())
        if (l->buddy())
            buddies.insert(l->buddy());
    QStringList out;
    for (QWidget* c : w.findChildren<QWidget*>()) {
        const bool box = qobject_cast<QLineEdit*>(c) || qobject_cast<QComboBox*>(c)
            || qobject_cast<QAbstractButton*>(c);
        if (!box || qobject_cast<QLineEdit*>(c->parentWidget()) || qobject_cast<QComboBox*>(c->parentWidget()))
            continue;  // the line edit inside an editable drop-down reads as the drop-down
        const auto* b = qobject_cast<QAbstractButton*>(c);
        // A button may be named by its own caption; a line edit or drop-down needs an accessible
        // name or a label, since its text is content and not a name.
        if (!c->accessibleName().isEmpty() || buddies.contains(c) || (b && !b->text().isEmpty()))
            continue;
        out << c->objectName() + " (" + c->metaObject()->className() + ")";
    }
    return out;
}

TEST_F(Readable, EveryControlOfEverySettingsWindowHasAName)
{
    // The windows are built but not shown: findChildren walks the whole object tree, hidden
    // children included.
    std::vector<std::unique_ptr<QWidget>> windows;
    windows.emplace_back(new settings::setup_form);
    windows.emplace_back(new settings::frmSetting);
    windows.emplace_back(new settings::frmDisplayOptions);
    windows.emplace_back(new settings::modem_setup);
    windows.emplace_back(new settings::frmPasswordSetup);
    windows.emplace_back(new settings::frmGlobalSettings);
    windows.emplace_back(new settings::frmFolders);
    windows.emplace_back(new settings::about_form);
    windows.emplace_back(new settings::frmModemScan);
    windows.emplace_back(new settings::frmPortScan);
    // Comparing with an empty list, instead of counting, prints the offending controls.
    for (auto& w : windows)
        EXPECT_EQ(unnamed(*w), QStringList{}) << w->objectName().toStdString();
}

}  // namespace
