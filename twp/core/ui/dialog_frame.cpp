#include "twp/core/ui/dialog_frame.h"

#include "twp/core/ui/window_procs.h"

#include <QApplication>
#include <QProxyStyle>
#include <QPushButton>
#include <QVBoxLayout>

namespace core {

namespace {

// Every dialog orders its buttons the same way, whatever the desktop: the window's own actions,
// then its confirming button, then Close or Cancel at the right end (as the directory pickers
// have it).
class ButtonOrder : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_DialogButtonLayout)
            return QDialogButtonBox::KdeLayout;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

QStyle* button_order()
{
    static ButtonOrder* style = [] {
        auto* s = new ButtonOrder;
        s->setParent(qApp);
        return s;
    }();
    return style;
}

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
    m_buttons->setStyle(button_order());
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
        core::center_on_screen(this);
    else
        core::center_on_form(this, parentWidget() ? parentWidget() : core::main_window());
}

}  // namespace core
