/*
 * Shows one row per setting with a Global and a User button, checked from the stored choice. The
 * row's index ties together the table, the loaded choice and the two button arrays. Apply reads
 * the buttons back into a choice, applies and saves it, signals when the presets were reloaded,
 * and closes; Close changes nothing.
 */
#include "twp/settings/ui/frm_global_settings.h"

#include "platform/seams/error_trap.h"
#include "twp/core/ui/window_factories.h"
#include "twp/settings/field_rules.h"
#include "twp/settings/ui/ruled_line_edit.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace settings {

frmGlobalSettings::frmGlobalSettings(const core::WindowContext& context) : frmGlobalSettings(context.owner) {}

frmGlobalSettings::frmGlobalSettings(QWidget* parent) : DialogFrame(parent, QStringLiteral("User/Global Settings"))
{
    setObjectName(QStringLiteral("frmGlobalSettings"));
    auto* grid = new QGridLayout;
    grid->addWidget(bold(new QLabel(QStringLiteral("Setting"), this)), 0, 0);
    grid->addWidget(bold(new QLabel(QStringLiteral("Global"), this)), 0, 1, Qt::AlignHCenter);
    grid->addWidget(bold(new QLabel(QStringLiteral("User"), this)), 0, 2, Qt::AlignHCenter);
    const UserGlobalChoice choice = load_user_global();
    // Grid row 0 holds the headings, so the settings start at 1 and the array index is one less:
    // grid row 1 is index 0, grid row 14 is index 13. The table must not have more rows than the
    // arrays have places.
    int r = 1;
    for (const UserGlobalRow& row : user_global_rows()) {
        const size_t i = size_t(r - 1);
        const QString caption = QLatin1String(row.caption);
        auto* global = new QRadioButton(this);
        auto* user = new QRadioButton(this);
        global->setObjectName(QStringLiteral("opt%1Global").arg(QLatin1String(row.stem)));
        user->setObjectName(QStringLiteral("opt%1User").arg(QLatin1String(row.stem)));
        global->setAccessibleName(caption + QStringLiteral(" Global"));
        user->setAccessibleName(caption + QStringLiteral(" User"));
        // All the radio buttons are children of the same dialog and would otherwise exclude one
        // another across rows; a group per row limits that to the pair.
        auto* pair = new QButtonGroup(this);
        pair->addButton(global);
        pair->addButton(user);
        (choice[i] ? user : global)->setChecked(true);
        grid->addWidget(new QLabel(caption, this), r, 0);
        grid->addWidget(global, r, 1, Qt::AlignHCenter);
        grid->addWidget(user, r, 2, Qt::AlignHCenter);
        optGlobal[i] = global;
        optUser[i] = user;
        ++r;
    }
    grid->setColumnMinimumWidth(1, 70);
    grid->setColumnMinimumWidth(2, 70);
    body()->addLayout(grid);

    btnClose = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    btnApply = add_button(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnApply->setObjectName(QStringLiteral("btnApply"));
    connect(btnApply, &QPushButton::clicked, this, &frmGlobalSettings::apply_click);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void frmGlobalSettings::apply_click()
{
    // True stands for User. Reading that one button is enough, as its group keeps the Global one
    // opposite.
    UserGlobalChoice choice{};
    for (size_t i = 0; i < choice.size(); ++i)
        choice[i] = optUser[i]->isChecked();
    // Stays false if apply_user_global() throws, so no reload is announced that did not happen. It
    // is set before the save, so a failure while saving does not undo it.
    bool reloaded = false;
    // Saved at once, like the other setup windows, so a changed flag outlives a crash.
    platform::trapped(QStringLiteral("Procedure: frmGlobalSettings btnApply"), [&] {
        reloaded = apply_user_global(choice);
        save_program_settings();
    });
    if (reloaded)
        emit presets_reloaded();
    accept();
}

}  // namespace settings
