/*
 * Builds a small dialog in its constructor: a coloured name panel, the version text below it and
 * one centred button that accepts the dialog. The labels are children of the dialog, which deletes
 * them with itself.
 */
#include "twp/settings/ui/about_form.h"

#include "twp/core/ui/window_factories.h"
#include "twp/settings/about_version.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace settings {

// Delegates to the other constructor with the context's owner as parent, so both ways of opening
// build the same window.
about_form::about_form(const core::WindowContext& context) : about_form(context.owner) {}

about_form::about_form(QWidget* parent)
    : DialogFrame(parent, QStringLiteral("About Tidewell Pro"), {.placement = Placement::OnScreen})
{
    setObjectName(QStringLiteral("about_form"));
    Picture1 = new QLabel(QStringLiteral("Tidewell Pro"), this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setAlignment(Qt::AlignCenter);
    QFont big = Picture1->font();
    // Scales the font the label already has, so 10 points become 24 and the name keeps its
    // proportion to it.
    big.setPointSizeF(big.pointSizeF() * 2.4);
    big.setBold(true);
    Picture1->setFont(big);
    Picture1->setMinimumSize(380, 180);
    Picture1->setStyleSheet(QStringLiteral("QLabel { background: #0b3d5c; color: white; }"));
    lblVersion = new QLabel(program_version_text(), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setAccessibleName(QStringLiteral("Version"));
    body()->addWidget(Picture1);
    body()->addWidget(lblVersion);
    Command1 = add_button(QStringLiteral("Continue"), QDialogButtonBox::AcceptRole);
    Command1->setObjectName(QStringLiteral("Command1"));
    button_box()->setCenterButtons(true);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace settings
