/*
 * Shows the stored display setup in a dialog and writes the edited values back. The constructor
 * builds the widgets first and then fills them from a loaded DisplaySetup, which it keeps in
 * m_loaded. Apply copies that setup, overwrites the copy with what the widgets hold, stores and
 * saves it, emits applied and closes. Close rejects the dialog and writes nothing.
 */
#include "twp/settings/ui/frm_display_options.h"

#include "platform/seams/error_trap.h"
#include "twp/core/ui/window_factories.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>

namespace settings {

namespace {

struct FlagBox {
    const char* name;
    const char* caption;
};
// The position in this table is the index into both flagBoxes and DisplaySetup::flags, so the rows
// must stay in the order of those flags. A swapped row would put a caption on the wrong setting.
const FlagBox kFlagBoxes[kDisplayFlagCount] = {
    {"fRemovePresets", "Remove Preset Buttons"},
    {"fRemoveOptions", "Remove Schedule Button"},
    {"fRemoveLogs", "Remove Logs"},
    {"fRemoveReports", "Remove Reports"},
    {"fSmallFont", "Small Recipient Font"},
    {"fLargeFont", "Large Font"},
    {"fWarning", "Failure Warning Popup"},
    {"fClear", "Clear on Send"},
};

// Adding the buttons to the box's layout makes the box their parent. The button group, also owned
// by the box, lets one of the two be checked at a time, independently of the other pair in the
// window.
QGroupBox* option_pair(const QString& caption, QRadioButton* first, QRadioButton* second, QWidget* parent)
{
    auto* box = new QGroupBox(caption, parent);
    auto* group = new QButtonGroup(box);
    group->addButton(first);
    group->addButton(second);
    auto* l = new QVBoxLayout(box);
    l->addWidget(first);
    l->addWidget(second);
    return box;
}

}  // namespace

frmDisplayOptions::frmDisplayOptions(const core::WindowContext& context) : frmDisplayOptions(context.owner) {}

frmDisplayOptions::frmDisplayOptions(QWidget* parent) : DialogFrame(parent, QStringLiteral("Display Setup"))
{
    setObjectName(QStringLiteral("frmDisplayOptions"));
    fExtra1 = new RuledLineEdit(kCommentLabelRule, this);
    fExtra2 = new RuledLineEdit(kCommentLabelRule, this);
    fMaxLength = new RuledLineEdit(kMaxMsgLengthRule, this);
    fExtra1->setObjectName(QStringLiteral("fExtra1"));
    fExtra2->setObjectName(QStringLiteral("fExtra2"));
    fMaxLength->setObjectName(QStringLiteral("fMaxLength"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Comment1 Label"), fExtra1);
    form->addRow(QStringLiteral("Comment2 Label"), fExtra2);
    form->addRow(QStringLiteral("Max Msg Length"), fMaxLength);
    body()->addLayout(form);

    auto* grid = new QGridLayout;
    // Fills two columns row by row: flag 0 goes to row 0, column 0, and flag 5 to row 2, column 1.
    for (int i = 0; i < kDisplayFlagCount; ++i) {
        auto* b = new QCheckBox(QLatin1String(kFlagBoxes[i].caption), this);
        b->setObjectName(QLatin1String(kFlagBoxes[i].name));
        flagBoxes[size_t(i)] = b;
        grid->addWidget(b, i / 2, i % 2);
    }
    body()->addLayout(grid);

    optBefore = new QRadioButton(QStringLiteral("Before group's name"), this);
    optAfter = new QRadioButton(QStringLiteral("After group's name"), this);
    optSysTray = new QRadioButton(QStringLiteral("System Tray"), this);
    optTaskBar = new QRadioButton(QStringLiteral("Task Bar"), this);
    optBefore->setObjectName(QStringLiteral("optBefore"));
    optAfter->setObjectName(QStringLiteral("optAfter"));
    optSysTray->setObjectName(QStringLiteral("optSysTray"));
    optTaskBar->setObjectName(QStringLiteral("optTaskBar"));
    auto* pairs = new QHBoxLayout;
    pairs->addWidget(option_pair(QStringLiteral("Display group label '(G)'"), optBefore, optAfter, this));
    // Kept in a member, unlike the group label's box, because it may be hidden below and
    // apply_click() asks whether it was.
    minimizeTo = option_pair(QStringLiteral("Minimize To:"), optSysTray, optTaskBar, this);
    pairs->addWidget(minimizeTo);
    body()->addLayout(pairs);

    btnClose = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    apply = add_button(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    apply->setObjectName(QStringLiteral("apply"));
    connect(apply, &QPushButton::clicked, this, &frmDisplayOptions::apply_click);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // Loading comes after all the widgets exist, since the lines below write straight into them.
    m_loaded = DisplaySetup::load();
    fExtra1->setText(m_loaded.extra1_label);
    fExtra2->setText(m_loaded.extra2_label);
    fMaxLength->setText(m_loaded.max_msg_length);
    for (int i = 0; i < kDisplayFlagCount; ++i)
        flagBoxes[size_t(i)]->setChecked(m_loaded.flags[size_t(i)]);
    (m_loaded.group_label_after ? optAfter : optBefore)->setChecked(true);
    (m_loaded.minimize_to_taskbar ? optTaskBar : optSysTray)->setChecked(true);
    // Without a tray there is nowhere else to minimise to: the choice is not offered, and what is
    // stored stays as it is for a desktop that has one.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        minimizeTo->hide();
}

void frmDisplayOptions::apply_click()
{
    // Starts from the loaded setup, not an empty one, so a value the window does not offer, such
    // as the minimise choice while its box is hidden, is written back as it was read.
    DisplaySetup d = m_loaded;
    d.extra1_label = fExtra1->hold();
    d.extra2_label = fExtra2->hold();
    d.max_msg_length = fMaxLength->hold();
    for (int i = 0; i < kDisplayFlagCount; ++i)
        d.flags[size_t(i)] = flagBoxes[size_t(i)]->isChecked();
    d.group_label_after = optAfter->isChecked();
    if (!minimizeTo->isHidden())
        d.minimize_to_taskbar = optTaskBar->isChecked();
    // Storing and saving share one trap: if apply() throws, the save after it is skipped.
    platform::trapped(QStringLiteral("Procedure: frmDisplayOptions apply"), [&] {
        d.apply();
        save_program_settings();
    });
    // Emitted after the store and before the dialog closes, so a directly connected slot already
    // finds the new values.
    emit applied();
    accept();
}

}  // namespace settings
