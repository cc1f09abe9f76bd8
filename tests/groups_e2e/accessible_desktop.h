#pragma once
// A desktop for one test of the real program: an Xvfb display, a private session bus and runtime
// folder (the accessibility bus starts on it when the program asks), and a client that finds the
// program's controls on the accessibility bus by role and name and works them as a screen reader
// or a switch device would: press, toggle, set text, select rows, take the focus. Keys the
// controls take only from the keyboard are typed with xdotool on the display.
#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

namespace twtest { class ProgramRun; }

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

    bool press(const Node& n);  // the object's first action, not waited for
    bool set_text(const Node& n, const QString& text);
    bool select_row(const Node& table, int row);
    // A table's or list's rows and columns as it tells of them, a cell's text, a column's title
    // (its header cell's name), and whether a row is selected.
    int row_count(const Node& table);
    int column_count(const Node& table);
    QString cell(const Node& table, int row, int column);
    QString column_header(const Node& table, int column);
    bool row_selected(const Node& table, int row);
    bool focus(const Node& n);
    // Whether the object takes input (its "enabled" state).
    bool enabled(const Node& n);
    // Keys typed on the display (xdotool names: "space", "Return").
    bool key(const QString& keys);
    // A click of a mouse button (1 left, 3 right) in the middle of the object.
    bool click(const Node& n, int button);

    // Listens, as a screen reader does, for the objects the program says took the focus (from
    // a moment after the call on); the latest of them, once events were processed.
    bool listen_for_focus();
    Node last_focused() const;

private:
    int table_property(const Node& table, const char* property);
    Node find_below(const Node& from, const QString& role, const QString& name, int depth);

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_bus;
    QString m_display;
    QString m_session;
    std::optional<QDBusConnection> m_a11y;
    std::unique_ptr<QObject> m_focus_listener;
    bool m_ready = false;
    QString m_error;
};

}  // namespace groups_e2e
