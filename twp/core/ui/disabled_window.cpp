#include "twp/core/ui/disabled_window.h"

namespace core {

DisabledWindow::DisabledWindow(QWidget* window) : m_window(window)
{
    if (!m_window)
        return;
    m_focus = m_window->focusWidget();
    m_window->setEnabled(false);
}

DisabledWindow::~DisabledWindow()
{
    if (!m_window)
        return;
    m_window->setEnabled(true);
    if (m_focus && m_focus->isEnabled() && m_focus->isVisible())
        m_focus->setFocus(Qt::OtherFocusReason);
}

}  // namespace core
