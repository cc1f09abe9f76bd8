#pragma once
// The one way a window waits: for work that must not be started twice (a refresh, a copy, a
// search, a scan, a save), or for a window of its own while that one is open. What must not be
// used meanwhile is off, and the window comes back as the user left it.
//
// Two forms. Disabled as a whole: every control, menu item and timer of the window is off (its
// timers stopped, its menu items disabled), the hourglass over it; only a timer marked to keep
// running goes on (the main window's heartbeat: alerts keep coming in whatever waits). Only some controls disabled:
// for work that shows its progress in the window's own controls, for work whose window keeps
// its other controls open to the user, and for a window waiting for a window of its own (held:
// it takes no mouse, keyboard or shortcut input, and keeps its look).
//
// A screen reader hears the control the user is on and nothing else: disabling control after
// control would hand the focus from each to the next one still enabled, and the reader would
// speak every name on the way. So a control that is switched off with the focus on it gives the
// focus up for the work, to no other control.
// Windows the window owns (a dialog it opens meanwhile) stay usable. Afterwards the focus is back
// on the control the user was on (or, if that one can no longer take it, on the window's first
// control that can), in the window, brought forward again when the work's progress or message
// took the activation elsewhere. What the work came to is told once, on the control that then has
// the focus, at the moment it has it. Holding a window that already waits changes nothing: the
// outer wait gives the window back.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <initializer_list>
#include <utility>
#include <vector>

class QAction;
class QTimer;

namespace core {

class DisabledWindow {
public:
    // The window disabled as a whole, with the hourglass.
    explicit DisabledWindow(QWidget* window);

    // Only some controls disabled: `controls`, the others keep their look. With `hold_input` the
    // window is held (it takes no mouse, keyboard or shortcut input); without, the other controls
    // stay usable while the work lets events run.
    struct Only {
        Only(std::initializer_list<QWidget*> disabled, bool hold = true, bool hourglass_shown = true)
            : controls(disabled), hold_input(hold), hourglass(hourglass_shown)
        {
        }
        std::vector<QWidget*> controls;
        bool hold_input;
        bool hourglass;
    };
    DisabledWindow(QWidget* window, Only only);

    ~DisabledWindow();
    DisabledWindow(const DisabledWindow&) = delete;
    DisabledWindow& operator=(const DisabledWindow&) = delete;

    // What the work came to, told when the window is back (the last text given wins).
    void tell(const QString& text) { m_told = text; }

    // Whether the window waits (tests, and what must not start while it does).
    static bool waiting(const QWidget* window);

    // Marks a timer that goes on while its window waits as a whole. Its handler then runs inside
    // the window's waits and must be fit for that: it leaves queue writes for later while other
    // work holds a transaction open, and opens nothing that needs the waiting window's controls.
    static void keep_running(QTimer* timer);

private:
    QPointer<QWidget> m_window;
    const QWidget* m_key = nullptr;  // the window as the waiting lists know it, also once it is gone
    QPointer<QWidget> m_focus;
    bool m_active = false;
    bool m_hourglass = true;
    bool m_here = false;  // this one holds the window (no outer wait did)
    bool m_whole = false;
    bool m_input_held = false;
    std::vector<QPointer<QWidget>> m_owned;
    std::vector<QPointer<QWidget>> m_controls;  // those disabled here
    std::vector<std::pair<QPointer<QAction>, bool>> m_actions;  // enabled before?
    std::vector<QPointer<QTimer>> m_timers;  // those running before
    QString m_told;
};

}  // namespace core
