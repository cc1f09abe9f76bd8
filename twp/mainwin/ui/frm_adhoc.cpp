#include "twp/mainwin/ui/frm_adhoc.h"

#include "twp/mainwin/ui/window_procs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mainwin {

const QString frmAdhoc::kPrompt = QStringLiteral(
    "You have chosen an Ad-Hoc user.  Please enter an ID/PIN number for the recipient you want to page.");

frmAdhoc::frmAdhoc(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmAdhoc"));
    setWindowTitle(QStringLiteral("Ad-Hoc Entry Screen"));
    setModal(true);

    Label1 = new QLabel(kPrompt, this);
    Label1->setWordWrap(true);
    Label1->setMinimumWidth(340);
    Label2 = new QLabel(QStringLiteral("PIN/ID"), this);
    fpin = new QLineEdit(this);
    fpin->setObjectName(QStringLiteral("fpin"));
    Label2->setBuddy(fpin);
    btnApply = new QPushButton(QStringLiteral("Apply"), this);
    btnApply->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Close"), this);
    btnCancel->setAutoDefault(false);

    auto* entry = new QHBoxLayout;
    entry->addWidget(Label2);
    entry->addWidget(fpin, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(Label1);
    top->addSpacing(6);
    top->addLayout(entry);
    top->addSpacing(6);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnApply, &QPushButton::clicked, this, &frmAdhoc::apply);
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        m_pin.clear();
        reject();
    });
    fpin->setFocus();
}

void frmAdhoc::apply()
{
    if (fpin->text().size() > kMaxAdhocPin)
        fpin->setText(fpin->text().left(kMaxAdhocPin));
    m_pin = fpin->text();
    accept();
}

void frmAdhoc::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_centred) {
        m_centred = true;
        TWNet::center_on_form(this, parentWidget() ? parentWidget() : TWNet::main_window());
    }
}

QString ask_adhoc_pin(QWidget* over)
{
    frmAdhoc w(over);
    w.exec();
    return w.pin();
}

}  // namespace mainwin
