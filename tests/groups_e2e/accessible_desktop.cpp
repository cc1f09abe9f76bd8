/*
 * Runs a program on a virtual display of its own and reads and drives it over the accessibility
 * bus, as a screen reader would. The constructor brings up the display, a session bus and the
 * accessibility connection in that order, each needing the one before. A caller starts a program,
 * gets back a Node (bus name and object path) and passes it to the searches, reads and actions,
 * most of which are blocking calls. Keys and mouse clicks go through xdotool instead. The
 * listeners collect nodes as signals arrive, which needs a running event loop.
 */
#include "accessible_desktop.h"

#include "tests/support/lib/program_run.h"
#include "tests/support/lib/system_tools.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>

namespace {

// An object reference as the accessibility interfaces send it: the owner's bus name and the
// object's path, in that order.
struct ObjRef {
    QString service;
    QDBusObjectPath path;
};

struct Extents {
    int x = 0, y = 0, w = 0, h = 0;
};

}  // namespace

// This macro has to stand at global scope, so the unnamed namespace is closed before it and opened
// again after.
Q_DECLARE_METATYPE(ObjRef)
Q_DECLARE_METATYPE(Extents)

namespace {

// Qt derives the D-Bus signature from what is written here, a string and an object path in one
// structure. The order of the fields must match the reading operator below.
QDBusArgument& operator<<(QDBusArgument& a, const ObjRef& r)
{
    a.beginStructure();
    a << r.service << r.path;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, ObjRef& r)
{
    a.beginStructure();
    a >> r.service >> r.path;
    a.endStructure();
    return a;
}
// Four integers in one structure, in the order x, y, width, height that GetExtents answers with.
QDBusArgument& operator<<(QDBusArgument& a, const Extents& e)
{
    a.beginStructure();
    a << e.x << e.y << e.w << e.h;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Extents& e)
{
    a.beginStructure();
    a >> e.x >> e.y >> e.w >> e.h;
    a.endStructure();
    return a;
}

// Blocks the thread, so no events are handled during the pause.
void pause_ms(int ms) { QThread::msleep(ulong(ms)); }

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

// Keeps the sender and path of the latest focus event on the accessibility bus.
class FocusListener : public QObject {
    Q_OBJECT
public:
    groups_e2e::AccessibleDesktop::Node last;
    int count = 0;
    std::vector<groups_e2e::AccessibleDesktop::Node> all;
public slots:
    void focus(const QDBusMessage& m)
    {
        // The sender's bus name and the object's path together make up a Node, so the entry can be
        // passed straight to the queries.
        last = {m.service(), m.path()};
        all.push_back(last);
        ++count;
    }
};

// Keeps, in order, the objects the accessibility bus said took a new value of one property
// ("accessible-name", "accessible-description").
class PropertyListener : public QObject {
    Q_OBJECT
public:
    explicit PropertyListener(QString property) : m_property(std::move(property)) {}
    std::vector<groups_e2e::AccessibleDesktop::Node> changed_objects;
public slots:
    void changed(const QDBusMessage& m)
    {
        // The first argument of the event names the property that changed. Without arguments,
        // value(0) is an invalid variant that reads as empty text and does not match.
        if (m.arguments().value(0).toString() == m_property)
            changed_objects.push_back({m.service(), m.path()});
    }

private:
    QString m_property;
};

// Keeps, in order, the objects the accessibility bus said became showing.
class ShownListener : public QObject {
    Q_OBJECT
public:
    std::vector<groups_e2e::AccessibleDesktop::Node> shown;
public slots:
    void changed(const QDBusMessage& m)
    {
        // The second argument is 1 when the state was gained and 0 when it was lost, so objects
        // being hidden are left out.
        if (m.arguments().value(0).toString() == QLatin1String("showing") && m.arguments().value(1).toInt() == 1)
            shown.push_back({m.service(), m.path()});
    }
};

}  // namespace

namespace groups_e2e {

// Each failed step records the reason in m_error and returns, leaving the later members unset; the
// destructor checks for that. No query may be made unless the accessibility connection was
// reached, since the queries use it without a check.
AccessibleDesktop::AccessibleDesktop()
{
    // The types must be registered before any reply is cast to them, the list as well as its
    // element.
    qDBusRegisterMetaType<ObjRef>();
    qDBusRegisterMetaType<QList<ObjRef>>();
    qDBusRegisterMetaType<Extents>();
    QDir().mkpath(m_dir.path() + QStringLiteral("/run"));
    // The runtime directory must belong to its user alone, as the desktop conventions for
    // XDG_RUNTIME_DIR require.
    QFile::setPermissions(m_dir.path() + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    m_xvfb = std::make_unique<twtest::Xvfb>();
    m_display = m_xvfb->display();
    if (m_display.isEmpty()) {
        m_error = QStringLiteral("no virtual display: ") + m_xvfb->error();
        return;
    }

    m_bus = std::make_unique<QProcess>();
    m_bus->setChildProcessModifier(twtest::detachFromTest);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Services started by the bus daemon inherit its environment. The accessibility service is one
    // of them, so it needs this display and these folders and not those of the user's own desktop.
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("HOME"), m_dir.path());
    m_bus->setProcessEnvironment(env);
    // Without forking, the daemon stays the child process held here and can be stopped later. It
    // prints its address on standard output, where the lines below read it.
    m_bus->start(twtest::systemTool(QStringLiteral("dbus-daemon")),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!m_bus->waitForReadyRead(15000)) {
        m_error = QStringLiteral("no session bus");
        return;
    }
    m_session = QString::fromUtf8(m_bus->readLine()).trimmed();
    // Qt hands back an existing connection when a name is used again, so the display is made part
    // of the name to keep two desktops apart.
    QDBusConnection session = QDBusConnection::connectToBus(m_session, QStringLiteral("session-") + m_display);
    // Accessibility has a bus of its own, and the session bus only tells where it is. The longer
    // limit leaves time for the service to be started by this call.
    const QDBusMessage reply = session.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, 20000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        m_error = QStringLiteral("no accessibility bus: ") + reply.errorMessage();
        return;
    }
    m_a11y = QDBusConnection::connectToBus(reply.arguments().at(0).toString(), QStringLiteral("a11y-") + m_display);
    m_ready = m_a11y->isConnected();
    if (!m_ready)
        m_error = QStringLiteral("accessibility bus refused the connection");
}

AccessibleDesktop::~AccessibleDesktop()
{
    // The connections are closed before their bus is stopped.
    if (m_a11y)
        QDBusConnection::disconnectFromBus(m_a11y->name());
    QDBusConnection::disconnectFromBus(QStringLiteral("session-") + m_display);
    if (m_bus && m_bus->state() != QProcess::NotRunning) {
        // The daemon is asked to end and given five seconds, then killed. The last wait collects
        // the process.
        m_bus->terminate();
        if (!m_bus->waitForFinished(5000))
            m_bus->kill();
        m_bus->waitForFinished(2000);
    }
    // The display goes after the bus, whose services may still be using it.
    m_xvfb.reset();
}

void AccessibleDesktop::prepare(QProcess& program) const { program.setChildProcessModifier(twtest::detachFromTest); }

// Gives the program the desktop's environment, starts it and waits until it appears on the
// accessibility bus under the program's own name. An invalid Node means that it was not running
// after the start or did not appear in time.
AccessibleDesktop::Node AccessibleDesktop::start(twtest::ProgramRun& run, const QString& program, int timeoutMs)
{
    // This starts empty, so the loop passes on the desktop's own variables and nothing else.
    QProcessEnvironment env;
    prepare(env);
    for (const QString& name : env.keys())
        run.setEnvironmentValue(name, env.value(name));
    run.start(program);
    if (run.process().state() == QProcess::NotRunning)
        return {};
    return application(program, timeoutMs);
}

void AccessibleDesktop::prepare(QProcessEnvironment& env) const
{
    // The display is an X server and xdotool speaks X, so the program must use Qt's X11 platform.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_session);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/run"));
    // Qt normally waits for a screen reader before it exposes its objects; these settings make it
    // do so at once.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
}

// A failed call and an object without children both give an empty list, so a caller that needs to
// know which must ask again.
std::vector<AccessibleDesktop::Node> AccessibleDesktop::children(const Node& n)
{
    std::vector<Node> out;
    const QDBusMessage reply = m_a11y->call(
        QDBusMessage::createMethodCall(n.service, n.path, kAccessible, QStringLiteral("GetChildren")), QDBus::Block,
        5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    for (const ObjRef& r : qdbus_cast<QList<ObjRef>>(reply.arguments().at(0)))
        out.push_back({r.service, r.path.path()});
    return out;
}

QString AccessibleDesktop::property(const Node& n, const QString& name)
{
    QDBusMessage m = QDBusMessage::createMethodCall(
        n.service, n.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    m << kAccessible << name;
    const QDBusMessage reply = m_a11y->call(m, QDBus::Block, 5000);
    if (reply.arguments().isEmpty())
        return {};
    // Properties.Get wraps the value in a variant, so it is unwrapped twice: first from the reply,
    // then from the D-Bus variant.
    return reply.arguments().at(0).value<QDBusVariant>().variant().toString();
}

QString AccessibleDesktop::name(const Node& n) { return property(n, QStringLiteral("Name")); }

QString AccessibleDesktop::description(const Node& n) { return property(n, QStringLiteral("Description")); }

QString AccessibleDesktop::selected_text(const Node& n)
{
    QDBusMessage m = QDBusMessage::createMethodCall(n.service, n.path, QStringLiteral("org.a11y.atspi.Text"),
                                                    QStringLiteral("GetSelection"));
    // Asks for the first selection. The answer is a start and an end offset with the end not
    // included, so 2 and 5 mean three characters, and an end not beyond the start means that
    // nothing is selected.
    m << 0;
    const QDBusMessage reply = m_a11y->call(m, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return {};
    const int start = reply.arguments().at(0).toInt(), end = reply.arguments().at(1).toInt();
    if (end <= start)
        return {};
    QDBusMessage t = QDBusMessage::createMethodCall(n.service, n.path, QStringLiteral("org.a11y.atspi.Text"),
                                                    QStringLiteral("GetText"));
    t << start << end;
    const QDBusMessage text = m_a11y->call(t, QDBus::Block, 5000);
    return text.arguments().isEmpty() ? QString() : text.arguments().at(0).toString();
}

QString AccessibleDesktop::key_binding(const Node& n)
{
    QDBusMessage m = QDBusMessage::createMethodCall(n.service, n.path, QStringLiteral("org.a11y.atspi.Action"),
                                                    QStringLiteral("GetKeyBinding"));
    // Asks for the binding of the object's first action, the same one that press() carries out.
    m << 0;
    const QDBusMessage reply = m_a11y->call(m, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().at(0).toString();
}

QString AccessibleDesktop::role(const Node& n)
{
    const QDBusMessage reply = m_a11y->call(
        QDBusMessage::createMethodCall(n.service, n.path, kAccessible, QStringLiteral("GetRoleName")), QDBus::Block,
        5000);
    return reply.arguments().isEmpty() ? QString() : reply.arguments().at(0).toString();
}

QString AccessibleDesktop::text(const Node& n)
{
    QDBusMessage m = QDBusMessage::createMethodCall(n.service, n.path, QStringLiteral("org.a11y.atspi.Text"),
                                                    QStringLiteral("GetText"));
    // An end of -1 stands for the end of the text, so the whole of it is returned.
    m << 0 << -1;
    const QDBusMessage reply = m_a11y->call(m, QDBus::Block, 5000);
    return reply.arguments().isEmpty() ? QString() : reply.arguments().at(0).toString();
}

// The children of the registry's root are the applications now on the bus. They are asked again
// every 100 ms until one has the name, and at least once even with a limit of zero.
AccessibleDesktop::Node AccessibleDesktop::application(const QString& app, int timeoutMs)
{
    const Node root{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
    QDeadlineTimer t(timeoutMs);
    do {
        for (const Node& n : children(root))
            if (name(n) == app)
                return n;
        pause_ms(100);
    } while (!t.hasExpired());
    return {};
}

// Searches depth first and returns the first match, testing a child before anything below it. The
// role must match as well as the name.
AccessibleDesktop::Node AccessibleDesktop::find_below(const Node& from, const QString& wanted_role,
                                                      const QString& wanted_name, int depth)
{
    // The limit keeps a very deep tree from being walked for ever, since each object costs several
    // calls.
    if (depth > 14)
        return {};
    for (const Node& c : children(from)) {
        const QString r = role(c);
        // The name is asked for only when the role fits, which saves a call for most objects. The
        // test stands before the skip below, so a table or list can itself be found.
        if (r == wanted_role && name(c) == wanted_name)
            return c;
        // Rows of lists and tables are not searched: they are many and never what is looked for.
        if (r == QLatin1String("table") || r == QLatin1String("list") || r == QLatin1String("tree table"))
            continue;
        const Node found = find_below(c, wanted_role, wanted_name, depth + 1);
        if (found.valid())
            return found;
    }
    return {};
}

// Windows and their contents appear some time after the action that opens them, so the search
// starts afresh from the given object until it succeeds or the time is up.
AccessibleDesktop::Node AccessibleDesktop::find(const Node& from, const QString& role, const QString& name,
                                                int timeoutMs)
{
    QDeadlineTimer t(timeoutMs);
    do {
        const Node n = find_below(from, role, name, 0);
        if (n.valid())
            return n;
        pause_ms(100);
    } while (!t.hasExpired());
    return {};
}

// True means that the request was sent, not that the action was done. A caller has to look for the
// effect itself, for example with find().
bool AccessibleDesktop::press(const Node& n)
{
    QDBusMessage m = QDBusMessage::createMethodCall(n.service, n.path, QStringLiteral("org.a11y.atspi.Action"),
                                                    QStringLiteral("DoAction"));
    m << 0;
    // Not waited for: the program answers once the action is done, and an action that opens a
    // modal window is done only when that window closes.
    return m_a11y->send(m);
}

bool AccessibleDesktop::set_text(const Node& n, const QString& text)
{
    QDBusMessage m = QDBusMessage::createMethodCall(n.service, n.path, QStringLiteral("org.a11y.atspi.EditableText"),
                                                    QStringLiteral("SetTextContents"));
    m << text;
    const QDBusMessage reply = m_a11y->call(m, QDBus::Block, 5000);
    // The program answers whether it took the text, so a read-only field can be told from one that
    // was changed.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().at(0).toBool();
}

bool AccessibleDesktop::select_row(const Node& table, int row)
{
    QDBusMessage m = QDBusMessage::createMethodCall(table.service, table.path, QStringLiteral("org.a11y.atspi.Table"),
                                                    QStringLiteral("AddRowSelection"));
    m << row;
    const QDBusMessage reply = m_a11y->call(m, QDBus::Block, 5000);
    // True means that the call was answered. Whether the row is now selected has to be asked with
    // row_selected().
    return reply.type() == QDBusMessage::ReplyMessage;
}

int AccessibleDesktop::table_property(const Node& table, const char* property)
{
    QDBusMessage m = QDBusMessage::createMethodCall(
        table.service, table.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    m << QStringLiteral("org.a11y.atspi.Table") << QString::fromLatin1(property);
    const QDBusMessage reply = m_a11y->call(m, QDBus::Block, 5000);
    // A reply without a value gives -1, so it cannot be taken for a table with 0 rows or columns.
    if (reply.arguments().isEmpty())
        return -1;
    return reply.arguments().at(0).value<QDBusVariant>().variant().toInt();
}

int AccessibleDesktop::row_count(const Node& table) { return table_property(table, "NRows"); }

int AccessibleDesktop::column_count(const Node& table) { return table_property(table, "NColumns"); }

QString AccessibleDesktop::column_header(const Node& table, int column)
{
    QDBusMessage m = QDBusMessage::createMethodCall(table.service, table.path, QStringLiteral("org.a11y.atspi.Table"),
                                                    QStringLiteral("GetColumnHeader"));
    m << column;
    const QDBusMessage reply = m_a11y->call(m, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const ObjRef r = qdbus_cast<ObjRef>(reply.arguments().at(0));
    // A column without a header object comes back as a reference with no owner, which reads as
    // empty text.
    return r.service.isEmpty() ? QString() : name({r.service, r.path.path()});
}

AccessibleDesktop::Node AccessibleDesktop::cell_at(const Node& table, int row, int column)
{
    QDBusMessage m = QDBusMessage::createMethodCall(table.service, table.path, QStringLiteral("org.a11y.atspi.Table"),
                                                    QStringLiteral("GetAccessibleAt"));
    m << row << column;
    const QDBusMessage reply = m_a11y->call(m, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // The reference is passed on as it came, so callers check valid() before they use the cell.
    const ObjRef r = qdbus_cast<ObjRef>(reply.arguments().at(0));
    return {r.service, r.path.path()};
}

QString AccessibleDesktop::cell(const Node& table, int row, int column)
{
    const Node c = cell_at(table, row, column);
    return c.valid() ? name(c) : QString();
}

std::vector<int> AccessibleDesktop::selected_rows(const Node& table)
{
    const QDBusMessage reply = m_a11y->call(QDBusMessage::createMethodCall(table.service, table.path,
                                                                           QStringLiteral("org.a11y.atspi.Table"),
                                                                           QStringLiteral("GetSelectedRows")),
                                            QDBus::Block, 5000);
    std::vector<int> out;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    for (int r : qdbus_cast<QList<int>>(reply.arguments().at(0)))
        out.push_back(r);
    return out;
}

// Finds the cell that has the focus. The selected rows are tried first because the current row is
// usually among them, which spares the slow walk with its two calls for each cell.
AccessibleDesktop::Node AccessibleDesktop::current_cell(const Node& table)
{
    // If the table does not answer, this is -1, the loop over the columns does not run and the
    // result is an invalid Node.
    const int columns = column_count(table);
    const auto in_row = [&](int row) -> Node {
        for (int c = 0; c < columns; ++c) {
            const Node cell = cell_at(table, row, c);
            if (cell.valid() && has(cell, State::Focused))
                return cell;
        }
        return {};
    };
    for (int row : selected_rows(table))
        if (const Node cell = in_row(row); cell.valid())
            return cell;
    // A long list is not walked to its end: a current row far down is selected or not looked for.
    for (int row = 0, rows = std::min(row_count(table), 500); row < rows; ++row)
        if (const Node cell = in_row(row); cell.valid())
            return cell;
    return {};
}

bool AccessibleDesktop::row_selected(const Node& table, int row)
{
    QDBusMessage m = QDBusMessage::createMethodCall(table.service, table.path, QStringLiteral("org.a11y.atspi.Table"),
                                                    QStringLiteral("IsRowSelected"));
    m << row;
    const QDBusMessage reply = m_a11y->call(m, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().at(0).toBool();
}

bool AccessibleDesktop::focus(const Node& n)
{
    const QDBusMessage reply = m_a11y->call(QDBusMessage::createMethodCall(n.service, n.path,
                                                                           QStringLiteral("org.a11y.atspi.Component"),
                                                                           QStringLiteral("GrabFocus")),
                                            QDBus::Block, 5000);
    // True means that the request was answered. The move itself shows in has() or in the focus
    // events.
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool AccessibleDesktop::has(const Node& n, State state)
{
    const QDBusMessage reply = m_a11y->call(
        QDBusMessage::createMethodCall(n.service, n.path, kAccessible, QStringLiteral("GetState")), QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // The state set is a bit field in 32-bit words.
    const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().at(0));
    // The word is the number divided by 32 and the bit is the remainder: state 37 is bit 5 of the
    // second word. The size is checked first, as a short answer simply lacks the higher states.
    const int bit = int(state);
    return words.size() > bit / 32 && (words.at(bit / 32) & (1u << (bit % 32))) != 0;
}

// Runs xdotool on the virtual display and waits up to 20 seconds. Success needs a normal exit with
// code 0; the output is handed over even when the run failed.
bool AccessibleDesktop::xdotool(const QStringList& args, QString* out)
{
    QProcess p;
    p.setChildProcessModifier(twtest::detachFromTest);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    p.setProcessEnvironment(env);
    p.start(twtest::systemTool(QStringLiteral("xdotool")), args);
    const bool ok = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return ok;
}

// Blanks separate the keys, so "Tab Tab Return" presses three keys one after another, 50 ms apart.
bool AccessibleDesktop::key(const QString& keys)
{
    return xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")}
                   + keys.split(u' '));
}

bool AccessibleDesktop::type(const QString& text)
{
    // The text is one argument, so its blanks are typed and do not split it.
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

bool AccessibleDesktop::focus_window(const QString& title)
{
    QString ids;
    // The name is a regular expression for xdotool. The title is escaped and tied to both ends, so
    // "Edit (1)" matches literally and "Edit" does not find "Edit Group".
    if (!xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                  QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')},
                 &ids)
        || ids.isEmpty())
        return false;
    // Several windows may match, one number on each line; the first is taken.
    const QString id = ids.split(u'\n').first();
    // The window is raised before it gets the focus, and --sync waits until the focus has arrived,
    // so that keys sent next reach it.
    return xdotool({QStringLiteral("windowraise"), id})
        && xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
}

bool AccessibleDesktop::rename_window(const QString& title, const QString& newTitle)
{
    // The commands are chained: set_window acts on the windows that search has just found. Hidden
    // windows are matched as well here.
    return xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                    QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$'),
                    QStringLiteral("set_window"), QStringLiteral("--name"), newTitle});
}

bool AccessibleDesktop::screenshot(const QString& file)
{
    const QString import = twtest::systemTool(QStringLiteral("import"));
    if (import.isEmpty())
        return false;
    QProcess p;
    p.setChildProcessModifier(twtest::detachFromTest);
    // Grabbing the root window takes in the whole display, with every window on it.
    p.start(import, {QStringLiteral("-display"), m_display, QStringLiteral("-window"), QStringLiteral("root"), file});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

bool AccessibleDesktop::click(const Node& n, int button)
{
    QDBusMessage m = QDBusMessage::createMethodCall(n.service, n.path, QStringLiteral("org.a11y.atspi.Component"),
                                                    QStringLiteral("GetExtents"));
    m << uint(0);  // screen coordinates
    const QDBusMessage reply = m_a11y->call(m, QDBus::Block, 5000);
    if (reply.arguments().isEmpty())
        return false;
    const Extents e = qdbus_cast<Extents>(reply.arguments().at(0));
    // The pointer goes to the middle of the object: x 100 and width 81 give 140. In X, button 1 is
    // the left one and 3 the right one.
    return xdotool({QStringLiteral("mousemove"), QString::number(e.x + e.w / 2), QString::number(e.y + e.h / 2),
                    QStringLiteral("click"), QString::number(button)});
}

// The slot is connected before the event is registered, so the first event cannot be missed.
bool AccessibleDesktop::listen_for_focus()
{
    auto listener = std::make_unique<FocusListener>();
    // Empty service and path accept the signal from any program and object. The slot takes the
    // whole message, since the sender and path are in it and not among the arguments.
    if (!m_a11y->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Focus"), QStringLiteral("Focus"),
                         listener.get(), SLOT(focus(QDBusMessage))))
        return false;
    // A former listener is replaced only after the new one is connected, and its events go with
    // it.
    m_focus_listener = std::move(listener);
    return register_event(QStringLiteral("focus:"));
}

bool AccessibleDesktop::listen_for_names()
{
    return listen_for_property(QStringLiteral("accessible-name"), m_name_listener);
}

std::vector<AccessibleDesktop::Node> AccessibleDesktop::named() const
{
    // The member holds a plain QObject, because the listener types are known in this file alone.
    // Without a listener the result is empty, just as when nothing was renamed.
    const auto* l = static_cast<const PropertyListener*>(m_name_listener.get());
    return l ? l->changed_objects : std::vector<Node>{};
}

bool AccessibleDesktop::listen_for_shown()
{
    auto listener = std::make_unique<ShownListener>();
    if (!m_a11y->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                         QStringLiteral("StateChanged"), listener.get(), SLOT(changed(QDBusMessage))))
        return false;
    m_shown_listener = std::move(listener);
    // The narrower name asks the programs for this one state. The signal is shared by all states,
    // so the listener still filters.
    return register_event(QStringLiteral("object:state-changed:showing"));
}

std::vector<AccessibleDesktop::Node> AccessibleDesktop::shown() const
{
    const auto* l = static_cast<const ShownListener*>(m_shown_listener.get());
    return l ? l->shown : std::vector<Node>{};
}

// Picks the notifications out of the objects that became showing. Role and name are read now and
// not when the event came, so the text is the one the object has at this moment.
QStringList AccessibleDesktop::told()
{
    QStringList out;
    for (const Node& n : shown())
        if (role(n) == QLatin1String("notification"))
            out << name(n);
    return out;
}

// The listener is stored in the member the caller passes, which keeps it alive and connected after
// this returns.
bool AccessibleDesktop::listen_for_property(const QString& property, std::unique_ptr<QObject>& keep)
{
    auto listener = std::make_unique<PropertyListener>(property);
    if (!m_a11y->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                         QStringLiteral("PropertyChange"), listener.get(), SLOT(changed(QDBusMessage))))
        return false;
    keep = std::move(listener);
    return register_event(QStringLiteral("object:property-change:") + property);
}

bool AccessibleDesktop::register_event(const QString& event)
{
    // The programs send events of a kind only once a listener for it is registered.
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
    m << event;
    return m_a11y->call(m, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

AccessibleDesktop::Node AccessibleDesktop::last_focused() const
{
    const auto* l = static_cast<const FocusListener*>(m_focus_listener.get());
    return l ? l->last : Node{};
}

int AccessibleDesktop::focus_events() const
{
    // The count grows with each event, so comparing it before and after an action shows whether
    // the focus moved at all, even back to the same object.
    const auto* l = static_cast<const FocusListener*>(m_focus_listener.get());
    return l ? l->count : 0;
}

std::vector<AccessibleDesktop::Node> AccessibleDesktop::focused() const
{
    const auto* l = static_cast<const FocusListener*>(m_focus_listener.get());
    return l ? l->all : std::vector<Node>{};
}

// Climbs from the object to its parents until the ancestor is met. An object counts as within
// itself.
bool AccessibleDesktop::within(const Node& n, const Node& ancestor)
{
    Node at = n;
    // The climb ends at an invalid parent, above the root, or after 30 steps, so a circle of
    // parents cannot hold it up.
    for (int depth = 0; depth < 30 && at.valid(); ++depth) {
        if (at.service == ancestor.service && at.path == ancestor.path)
            return true;
        QDBusMessage m = QDBusMessage::createMethodCall(
            at.service, at.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        m << kAccessible << QStringLiteral("Parent");
        const QDBusMessage reply = m_a11y->call(m, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        // The parent comes as a reference inside a variant, so it is unwrapped before it is cast.
        const ObjRef parent = qdbus_cast<ObjRef>(reply.arguments().at(0).value<QDBusVariant>().variant());
        at = {parent.service, parent.path.path()};
    }
    return false;
}

}  // namespace groups_e2e

#include "accessible_desktop.moc"
