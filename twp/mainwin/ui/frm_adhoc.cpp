/*
 * Asks for one PIN in a modal dialog and hands it back as a string, where an empty string stands
 * for no choice. Only apply() stores a typed PIN, so each other way of closing yields the empty
 * one.
 */
#include "twp/mainwin/ui/frm_adhoc.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mainwin {

const QString frmAdhoc::kPrompt = QStringLiteral(
    "You have chosen an Ad-Hoc user.  Please enter an ID/PIN number for the recipient you want to page.");

frmAdhoc::frmAdhoc(QWidget* parent)
    : DialogFrame(parent, QStringLiteral("Ad-Hoc Entry Screen"), Options{Placement::OverOwner, false})
{
    setObjectName(QStringLiteral("frmAdhoc"));

    Label1 = new QLabel(kPrompt, this);
    Label1->setWordWrap(true);
    Label1->setMinimumWidth(340);
    Label2 = new QLabel(QStringLiteral("PIN/ID"), this);
    fpin = new QLineEdit(this);
    fpin->setObjectName(QStringLiteral("fpin"));
    Label2->setBuddy(fpin);
    btnApply = add_button(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    btnCancel = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);

    auto* entry = new QHBoxLayout;
    entry->addWidget(Label2);
    entry->addWidget(fpin, 1);
    body()->addWidget(Label1);
    body()->addSpacing(6);
    body()->addLayout(entry);

    connect(btnApply, &QPushButton::clicked, this, &frmAdhoc::apply);
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        m_pin.clear();
        reject();
    });
    fpin->setFocus();
}

void frmAdhoc::apply()
{
    // An overlong entry is cut, not refused: of 45 characters the first 40 stay. The field is
    // rewritten too, so it matches the PIN that is taken.
    if (fpin->text().size() > kMaxAdhocPin)
        fpin->setText(fpin->text().left(kMaxAdhocPin));
    m_pin = fpin->text();
    accept();
}

QString ask_adhoc_pin(QWidget* over)
{
    frmAdhoc w(over);
    // The result of exec() is not needed, because the PIN itself tells whether Apply was used. A
    // new dialog for each call means no earlier PIN can be returned.
    w.exec();
    return w.pin();
}

}  // namespace mainwin
