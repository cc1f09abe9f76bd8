#include "twp/core/ui/dialog_frame.h"

#include "twp/mainwin/ui/window_procs.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace twui {

namespace {

Qt::WindowFlags frame_flags(bool close_box)
{
    Qt::WindowFlags f = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (close_box)
        f |= Qt::WindowCloseButtonHint;
    return f;
}

}  // namespace

DialogFrame::DialogFrame(QWidget* parent, const QString& caption, Options options)
    : QDialog(parent, frame_flags(options.close_box)), m_options(options)
{
    setWindowTitle(caption);
    setModal(true);

    m_body = new QVBoxLayout;
    m_buttons = new QDialogButtonBox(Qt::Horizontal, this);
    auto* top = new QVBoxLayout(this);
    top->addLayout(m_body);
    top->addSpacing(6);
    top->addWidget(m_buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);
}

QPushButton* DialogFrame::add_button(const QString& caption, QDialogButtonBox::ButtonRole role)
{
    QPushButton* b = m_buttons->addButton(caption, role);
    const bool confirms = role == QDialogButtonBox::AcceptRole;
    b->setDefault(confirms);
    b->setAutoDefault(confirms);
    return b;
}

void DialogFrame::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_placed)
        return;
    // Placed once: a dialog the user moved stays where it was put when shown again.
    m_placed = true;
    if (m_options.placement == Placement::OnScreen)
        TWNet::center_on_screen(this);
    else
        TWNet::center_on_form(this, parentWidget() ? parentWidget() : TWNet::main_window());
}

}  // namespace twui
