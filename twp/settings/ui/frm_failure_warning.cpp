/*
 * Builds a red, non-modal window that stays on top and reports its own closing. The constructor
 * sets up colours, texts and a size fixed to the contents; showEvent() places the window and
 * done() sends the closed signal. Two flags hold the placing and the signal to once per object.
 */
#include "twp/settings/ui/frm_failure_warning.h"

#include "twp/core/ui/window_factories.h"
#include "twp/core/ui/window_procs.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace settings {

frmFailureWarning::frmFailureWarning(const core::WindowContext& context) : frmFailureWarning(context.owner) {}

frmFailureWarning::frmFailureWarning(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint
                  | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmFailureWarning"));
    setWindowTitle(QStringLiteral("Tidewell Pro Warning"));
    setModal(false);
    setAutoFillBackground(true);
    // The window's colours are inherited by the child labels, so the text is black on red;
    // auto-fill makes the window paint that background.
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::red);
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);

    Label1 = new QLabel(QStringLiteral("WARNING"), this);
    Label2 = new QLabel(QStringLiteral("One or more messages have failed"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont f1 = font();
    f1.setPointSizeF(13.5);
    f1.setBold(true);
    Label1->setFont(f1);
    QFont f2 = font();
    f2.setPointSizeF(12);
    f2.setBold(true);
    Label2->setFont(f2);
    Label1->setAlignment(Qt::AlignCenter);
    Label2->setAlignment(Qt::AlignCenter);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    btnOK->setPalette(QPalette());  // the button keeps the usual colours
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* l = new QVBoxLayout(this);
    l->addWidget(Label1);
    l->addWidget(Label2);
    l->addWidget(btnOK, 0, Qt::AlignHCenter);
    // The layout holds the window at its size hint, so the user cannot resize it and a longer text
    // would widen it.
    l->setSizeConstraint(QLayout::SetFixedSize);
    setAccessibleName(QStringLiteral("Tidewell Pro Warning"));
    setAccessibleDescription(Label2->text());
}

// Centres on the first show only; a window hidden and shown again stays where the user moved it.
// The focus goes to OK each time, so Enter closes it.
void frmFailureWarning::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_placed) {
        m_placed = true;
        core::center_on_screen(this);
    }
    btnOK->setFocus();
}

// OK arrives here through accept(), Escape and the close box through reject(), so one override
// covers them all. The base call hides the window first, so listeners to closed find it gone.
void frmFailureWarning::done(int r)
{
    QDialog::done(r);
    if (!m_closed) {
        m_closed = true;
        emit closed();
    }
}

}  // namespace settings
