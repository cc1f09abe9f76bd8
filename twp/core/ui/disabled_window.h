#pragma once
// A window kept disabled while work runs over it (a save, an import, a report being built, a file
// dialog open above it), so a second press cannot start the work again. Disabling a window takes
// the keyboard focus from the control that held it; it is given back when the window is enabled
// again, so a keyboard user goes on from where they were.
#include <QPointer>
#include <QWidget>

namespace core {

class DisabledWindow {
public:
    explicit DisabledWindow(QWidget* window);
    ~DisabledWindow();
    DisabledWindow(const DisabledWindow&) = delete;
    DisabledWindow& operator=(const DisabledWindow&) = delete;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
};

}  // namespace core
