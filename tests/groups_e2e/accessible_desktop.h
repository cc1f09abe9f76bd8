#pragma once
// A desktop for one test of the real program: an Xvfb display, a private session bus and runtime
// folder (the accessibility bus starts on it when the program asks), and a client that finds the
// program's controls on the accessibility bus by role and name and works them as a screen reader
// or a switch device would: press, toggle, set text, select rows, take the focus. Keys the
// controls take only from the keyboard are typed with xdotool on the display.
#include "tests/support/lib/xvfb.h"

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

namespace twtest {
class ProgramRun;
}

namespace groups_e2e {

class AccessibleDesktop {
public:
    AccessibleDesktop();
    ~AccessibleDesktop();
    bool ready() const { return m_ready; }
    QString error() const { return m_error; }
    // The X display (":N") the desktop runs on.
    QString display() const { return m_display; }

    // What a program started on this desktop needs in its environment.
    void prepare(QProcessEnvironment& env) const;
    // A program started on this desktop keeps none of the test's descriptors and ends with it.
    void prepare(QProcess& program) const;

    // One accessible object.
    struct Node {
        QString service;
        QString path;
        bool valid() const { return !service.isEmpty(); }
    };

    // Starts one of our built programs through run on this desktop (run's later starts come up
    // here too) and waits until it shows on the accessibility bus: its root, invalid when it did
    // not start or show within timeoutMs.
    Node start(twtest::ProgramRun& run, const QString& program, int timeoutMs = 60000);

    // The application's root, found by its name, waiting until it registers.
    Node application(const QString& name, int timeoutMs = 30000);
    // The first object below `from` with that role name ("push button", "text", "dialog", ...)
    // and accessible name, searched depth first; waits until one shows.
    Node find(const Node& from, const QString& role, const QString& name, int timeoutMs = 20000);
    std::vector<Node> children(const Node& n);
    QString name(const Node& n);
    QString role(const Node& n);
    QString text(const Node& n);
    // What a screen reader reads after the name (a row found, a tooltip).
    QString description(const Node& n);
    // The text selected in a text object (its first selection), empty when none.
    QString selected_text(const Node& n);
    // The key of the object's first action as the bridge tells it (a menu item's "<Alt>s" or
    // its shortcut), empty when it has none.
    QString key_binding(const Node& n);

    bool press(const Node& n);  // the object's first action, not waited for
    bool set_text(const Node& n, const QString& text);
    bool select_row(const Node& table, int row);
    // A table's or list's rows and columns as it tells of them, a cell's text, a column's title
    // (its header cell's name), and whether a row is selected.
    int row_count(const Node& table);
    int column_count(const Node& table);
    QString cell(const Node& table, int row, int column);
    Node cell_at(const Node& table, int row, int column);
    // The rows the table says are selected.
    std::vector<int> selected_rows(const Node& table);
    QString column_header(const Node& table, int column);
    bool row_selected(const Node& table, int row);
    // The cell (or a list's item) a table or list says is its current one, the one a screen
    // reader reads when the table takes the focus: its "focused" state, looked for on the
    // selected rows first, then on the rows from the top; invalid when it has none.
    Node current_cell(const Node& table);
    bool focus(const Node& n);
    // States of the AT-SPI state set a screen reader reads (their numbers in it).
    enum class State {
        Active = 1,
        Checked = 4,
        Enabled = 8,
        Focusable = 11,
        Focused = 12,
        MultiSelectable = 18,
        Selected = 23,
        Showing = 25,
        Visible = 30
    };
    bool has(const Node& n, State s);
    // Whether the object takes input (its "enabled" state).
    bool enabled(const Node& n) { return has(n, State::Enabled); }
    // Keys typed on the display (xdotool names: "space", "Return").
    bool key(const QString& keys);
    // Text typed on the display as a user types it.
    bool type(const QString& text);
    // Gives the keyboard focus to the shown top-level window of that title, as the user's click on
    // it would (there is no window manager to do it); false when none is shown.
    bool focus_window(const QString& title);
    // Gives the window of that title another one, as another program may.
    bool rename_window(const QString& title, const QString& newTitle);
    // The whole screen as a PNG file, for a person to look at; false when it could not be taken.
    bool screenshot(const QString& file);
    // A click of a mouse button (1 left, 3 right) in the middle of the object.
    bool click(const Node& n, int button);

    // Listens, as a screen reader does, for the objects the program says took the focus (from
    // a moment after the call on); the latest of them, once events were processed.
    bool listen_for_focus();
    Node last_focused() const;
    // How many focus events came since listening began: an answer to a key is one that came after it.
    int focus_events() const;
    // Every object the program said took the focus since listening began, in order.
    std::vector<Node> focused() const;
    // Whether n lies below `ancestor` (a window, say), by the parents the bus tells.
    bool within(const Node& n, const Node& ancestor);
    // Listens likewise for the objects the program says took a new name (what a screen reader
    // announces of a status that changed); those named since, in order, once events were processed.
    bool listen_for_names();
    std::vector<Node> named() const;
    // Likewise for objects that showed (a screen reader speaks one of the notification role when
    // it shows: something that just happened, where the user is).
    bool listen_for_shown();
    std::vector<Node> shown() const;
    // What the program told the reader since listening began: the names of the notifications
    // that showed, in order, once events were processed.
    QStringList told();

private:
    bool register_event(const QString& event);
    bool listen_for_property(const QString& property, std::unique_ptr<QObject>& keep);
    bool xdotool(const QStringList& args, QString* out = nullptr);
    QString property(const Node& n, const QString& name);
    int table_property(const Node& table, const char* property);
    Node find_below(const Node& from, const QString& role, const QString& name, int depth);

    QTemporaryDir m_dir;
    std::unique_ptr<twtest::Xvfb> m_xvfb;
    std::unique_ptr<QProcess> m_bus;
    QString m_display;
    QString m_session;
    std::optional<QDBusConnection> m_a11y;
    std::unique_ptr<QObject> m_focus_listener;
    std::unique_ptr<QObject> m_name_listener;
    std::unique_ptr<QObject> m_shown_listener;
    bool m_ready = false;
    QString m_error;
};

}  // namespace groups_e2e
