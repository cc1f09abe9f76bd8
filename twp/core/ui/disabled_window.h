#pragma once
// The one way a window runs work that must not be started twice (a refresh, a copy, a search, a
// scan, a save): the window is disabled as a whole for the work, with the hourglass over it, and
// comes back as the user left it.
//
// A screen reader hears the control the user is on and nothing else: disabling control after
// control would hand the focus from each to the next one still enabled, and the reader would
// speak every name on the way. Windows the window owns (a dialog it opens meanwhile) stay usable.
// Afterwards the focus is back on the control the user was on (or, if that one can no longer take
// it, on the window's first control that can), in the window, brought forward again when the
// work's progress or message took the activation elsewhere. What the work came to is told once,
// on the control that then has the focus, at the moment it has it.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

namespace core {

class DisabledWindow {
public:
    explicit DisabledWindow(QWidget* window);
    ~DisabledWindow();
    DisabledWindow(const DisabledWindow&) = delete;
    DisabledWindow& operator=(const DisabledWindow&) = delete;

    // What the work came to, told when the window is back (the last text given wins).
    void tell(const QString& text) { m_told = text; }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
    bool m_active = false;
    bool m_disabled_here = false;
    std::vector<QPointer<QWidget>> m_owned;
    QString m_told;
};

}  // namespace core
