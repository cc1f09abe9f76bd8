/*
 * Reads or writes one setting as raw text, found by the category and name typed in. Get fills the
 * value box from the store, and Set sends the value box to it. Both keys pass through
 * setting_key_text, the name at each change and the category when its box loses the focus.
 */
#include "twp/settings/ui/frm_setting.h"

#include "twp/settings/program_settings.h"

#include <QEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace settings {

frmSetting::frmSetting(QWidget* parent) : DialogFrame(parent, QStringLiteral("Program Settings"))
{
    setObjectName(QStringLiteral("frmSetting"));
    txtCategory = new QLineEdit(this);
    txtName = new QLineEdit(this);
    txtValue = new QLineEdit(this);
    txtCategory->setObjectName(QStringLiteral("txtCategory"));
    txtName->setObjectName(QStringLiteral("txtName"));
    txtValue->setObjectName(QStringLiteral("txtValue"));
    txtValue->setMinimumWidth(280);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Category"), txtCategory);
    form->addRow(QStringLiteral("Name"), txtName);
    form->addRow(QStringLiteral("Value"), txtValue);
    body()->addLayout(form);

    btnGet = add_button(QStringLiteral("Get"), QDialogButtonBox::AcceptRole);
    btnSet = add_button(QStringLiteral("Set"), QDialogButtonBox::ActionRole);
    btnClose = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    btnGet->setObjectName(QStringLiteral("btnGet"));
    btnSet->setObjectName(QStringLiteral("btnSet"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnGet, &QPushButton::clicked, this, &frmSetting::get_click);
    connect(btnSet, &QPushButton::clicked, this, &frmSetting::set_click);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    txtCategory->installEventFilter(this);
    connect(txtName, &QLineEdit::textChanged, this, [this](const QString& t) {
        // setText raises textChanged again, so this handler runs nested; the comparison ends that
        // once the text equals its held form.
        const QString held = setting_key_text(t);
        if (held != t) {
            // setText moves the caret to the end, so its old place is put back, capped at the new
            // length: a caret at 5 in a text cut to 3 characters lands at 3.
            const int caret = std::min<int>(txtName->cursorPosition(), int(held.size()));
            txtName->setText(held);
            txtName->setCursorPosition(caret);
        }
    });
}

bool frmSetting::eventFilter(QObject* obj, QEvent* e)
{
    if (obj == txtCategory && e->type() == QEvent::FocusOut)
        txtCategory->setText(setting_key_text(txtCategory->text()));
    // The event is passed on, so the category box still handles its own loss of focus.
    return DialogFrame::eventFilter(obj, e);
}

void frmSetting::get_click() { txtValue->setText(get_raw_setting(txtCategory->text(), txtName->text())); }

// The value goes out just as typed; only the two keys are shaped by this window.
void frmSetting::set_click() { set_raw_setting(txtCategory->text(), txtName->text(), txtValue->text()); }

}  // namespace settings
