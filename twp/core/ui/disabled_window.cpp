#include "twp/core/ui/disabled_window.h"

#include "twp/core/ui/reader_focus.h"
#include "twp/core/ui/tell_reader.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QWindow>
#include <QSet>
#include <QTimer>

namespace core {

namespace {

// The windows that wait now.
QSet<const QWidget*>& waiting_windows()
{
    static QSet<const QWidget*> windows;
    return windows;
}

// Drops user input aimed at held windows. Installed on the application once. Input is dropped on
// its way to the window's own system window already: a press let through to a control would give
// that control the focus before any filter of the control saw it.
class InputBlocker : public QObject {
public:
    QHash<const QWidget*, QPointer<QWidget>> held;

    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (held.isEmpty() || !is_input(e->type()))
            return false;
        if (!held_target(obj, e))
            return false;
        if (e->type() == QEvent::Close && !e->spontaneous())
            return false;  // the program itself may still close the window
        if (e->type() == QEvent::ShortcutOverride)
            e->accept();  // taken by the "widget": no shortcut fires
        return true;
    }

    bool held_target(QObject* obj, const QEvent* e) const
    {
        if (obj->isWidgetType())
            return held.contains(static_cast<QWidget*>(obj)->window());
        // A close reaches the system window spontaneously also when the program closes the
        // window itself: it is judged on the window's own widget.
        if (obj->isWindowType() && e->type() != QEvent::Close)
            for (const QPointer<QWidget>& w : held)
                if (w && w->windowHandle() == obj)
                    return true;
        return false;
    }

    static bool is_input(QEvent::Type t)
    {
        switch (t) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
        case QEvent::InputMethod:
        case QEvent::Close: return true;
        default: return false;
        }
    }
};

InputBlocker& blocker()
{
    static InputBlocker* b = nullptr;
    if (!b) {
        b = new InputBlocker;
        qApp->installEventFilter(b);
    }
    return *b;
}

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

// Switches the window off or on as a whole, and tells a reader of the window alone. Each of its
// controls would tell its own changed states too (two events a control, and the notices of the
// window with them), and a reader handed many events at once drops what is told meanwhile. A
// reader asks a control its state when it comes to it.
void set_window_enabled(QWidget* window, bool enabled)
{
    static QWidget* quiet = nullptr;
    static QAccessible::UpdateHandler passed_to = nullptr;
    const auto handler = [](QAccessibleEvent* event) {
        if (event->type() == QAccessible::StateChanged && event->object() && event->object()->isWidgetType()
            && quiet->isAncestorOf(static_cast<QWidget*>(event->object())))
            return;
        pass_accessibility_event(event, passed_to);
    };
    quiet = window;
    passed_to = QAccessible::installUpdateHandler(handler);
    window->setEnabled(enabled);
    QAccessible::installUpdateHandler(passed_to);
    passed_to = nullptr;
    quiet = nullptr;
}

}  // namespace

bool DisabledWindow::waiting(const QWidget* window) { return window && waiting_windows().contains(window); }

namespace {
const char* const kKeepsRunning = "twKeepsRunningWhileWaiting";
}

void DisabledWindow::keep_running(QTimer* timer) { timer->setProperty(kKeepsRunning, true); }

DisabledWindow::DisabledWindow(QWidget* window) : m_window(window), m_key(window)
{
    // A window disabled already is held by work around this one: that work gives it back.
    if (!m_window || waiting(m_window) || !m_window->isEnabled())
        return;
    m_here = true;
    m_whole = true;
    waiting_windows().insert(m_window);
    m_window->setCursor(Qt::WaitCursor);
    m_active = m_window->isActiveWindow();
    m_focus = m_window->focusWidget();
    for (QAction* a : m_window->findChildren<QAction*>())
        m_actions.emplace_back(a, a->isEnabled());
    for (QTimer* t : m_window->findChildren<QTimer*>())
        if (t->isActive() && !t->property(kKeepsRunning).toBool())
            m_timers.emplace_back(t);
    // Windows it owns are disabled with it; those enabled now stay usable.
    for (QWidget* w : m_window->findChildren<QWidget*>())
        if (w->isWindow() && w->parentWidget() && w->parentWidget()->window() == m_window && w->isEnabled())
            m_owned.emplace_back(w);
    for (auto& [a, was] : m_actions)
        a->setEnabled(false);
    for (const QPointer<QTimer>& t : m_timers)
        t->stop();
    set_window_enabled(m_window, false);
    for (const QPointer<QWidget>& w : m_owned)
        if (w)
            w->setEnabled(true);
}

DisabledWindow::DisabledWindow(QWidget* window, Only only) : m_window(window), m_key(window)
{
    if (!m_window || waiting(m_window))
        return;
    m_here = true;
    m_hourglass = only.hourglass;
    waiting_windows().insert(m_window);
    if (m_hourglass)
        m_window->setCursor(Qt::WaitCursor);
    m_active = m_window->isActiveWindow();
    m_focus = m_window->focusWidget();
    for (QWidget* c : only.controls) {
        if (!c || !c->isEnabled())
            continue;
        // The focus leaves the control rather than going on to the next one.
        if (m_focus && (c == m_focus || c->isAncestorOf(m_focus)))
            m_focus->clearFocus();
        c->setEnabled(false);
        m_controls.emplace_back(c);
    }
    if (only.hold_input) {
        m_input_held = true;
        blocker().held.insert(m_window, m_window);
    }
}

DisabledWindow::~DisabledWindow()
{
    if (!m_here)
        return;
    waiting_windows().remove(m_key);
    if (m_input_held)
        blocker().held.remove(m_key);
    if (!m_window)
        return;
    if (m_hourglass)
        m_window->unsetCursor();
    for (const QPointer<QWidget>& c : m_controls)
        if (c)
            c->setEnabled(true);
    if (m_whole) {
        set_window_enabled(m_window, true);
        for (auto& [a, was] : m_actions)
            if (a)
                a->setEnabled(was);
        for (const QPointer<QTimer>& t : m_timers)
            if (t)
                t->start();
    }
    if (!m_window->isVisible())
        return;
    // Where the user went meanwhile (a window that kept controls open), the focus stays. A held
    // window whose focus was nowhere is left so; in one that was, the user went nowhere (a window
    // activated again gives its first control the focus on its own).
    QWidget* now = m_window->focusWidget();
    if ((!can_focus(now, m_window) && (m_whole || m_focus)) || (m_input_held && m_focus && now != m_focus)) {
        QWidget* back = can_focus(m_focus, m_window) ? m_focus.data() : first_control(m_window);
        if (back)
            back->setFocus(Qt::OtherFocusReason);
    }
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
