#include "twp/core/ui/disabled_window.h"

#include "twp/core/ui/tell_reader.h"

#include <QApplication>

namespace core {

namespace {

// Whether w can take the focus back: shown, enabled, and still in the window.
bool can_focus(const QWidget* w, const QWidget* window)
{
    return w && w->window() == window && w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus;
}

// The first control of the window's tab order that takes the focus.
QWidget* first_control(QWidget* window)
{
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (can_focus(w, window) && (w->focusPolicy() & Qt::TabFocus))
            return w;
    return nullptr;
}

}  // namespace

DisabledWindow::DisabledWindow(QWidget* window) : m_window(window)
{
    if (!m_window)
        return;
    m_window->setCursor(Qt::WaitCursor);
    m_active = m_window->isActiveWindow();
    if (!m_window->isEnabled())
        return;  // held by work around this one: that work gives the window back
    m_focus = m_window->focusWidget();
    // Windows it owns are disabled with it; those enabled now stay usable.
    for (QWidget* w : m_window->findChildren<QWidget*>())
        if (w->isWindow() && w->parentWidget() && w->parentWidget()->window() == m_window && w->isEnabled())
            m_owned.emplace_back(w);
    m_disabled_here = true;
    m_window->setEnabled(false);
    for (const QPointer<QWidget>& w : m_owned)
        if (w)
            w->setEnabled(true);
}

DisabledWindow::~DisabledWindow()
{
    if (!m_window)
        return;
    m_window->unsetCursor();
    if (!m_disabled_here)
        return;
    m_window->setEnabled(true);
    if (!m_window->isVisible())
        return;
    QWidget* back = can_focus(m_focus, m_window) ? m_focus.data() : nullptr;
    if (!back && !can_focus(m_window->focusWidget(), m_window))
        back = first_control(m_window);
    if (back)
        back->setFocus(Qt::OtherFocusReason);
    // A progress window or a message box that closed meanwhile leaves the activation to whichever
    // window the system likes: the user goes on where they were.
    if (m_active && !m_window->isActiveWindow()) {
        m_window->raise();
        m_window->activateWindow();
    }
    if (!m_told.isEmpty())
        tell_reader_on_focus(m_window, m_told);
}

}  // namespace core
