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
#include <QThread>
#include <unistd.h>

namespace {

struct ObjRef {
    QString service;
    QDBusObjectPath path;
};

struct Extents {
    int x = 0, y = 0, w = 0, h = 0;
};

}  // namespace

Q_DECLARE_METATYPE(ObjRef)
Q_DECLARE_METATYPE(Extents)

namespace {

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

void pause_ms(int ms) { QThread::msleep(ulong(ms)); }

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

// Keeps the sender and path of the latest focus event on the accessibility bus.
class FocusListener : public QObject {
    Q_OBJECT
public:
    groups_e2e::AccessibleDesktop::Node last;
public slots:
    void focus(const QDBusMessage& m) { last = {m.service(), m.path()}; }
};

}  // namespace

namespace groups_e2e {

AccessibleDesktop::AccessibleDesktop()
{
    qDBusRegisterMetaType<ObjRef>();
    qDBusRegisterMetaType<QList<ObjRef>>();
    qDBusRegisterMetaType<Extents>();
    QDir().mkpath(m_dir.path() + QStringLiteral("/run"));
    QFile::setPermissions(m_dir.path() + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The server picks a free display itself and writes its number to our standard output: a number
    // chosen here could be taken by another test's server between our looking and its starting.
    m_xvfb = std::make_unique<QProcess>();
    m_xvfb->setChildProcessModifier(twtest::detachFromTest);
    m_xvfb->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_xvfb->start(twtest::systemTool(QStringLiteral("Xvfb")),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (m_xvfb->waitForStarted(10000)) {
        QByteArray number;
        const QDeadlineTimer t(20000);
        while (!number.contains('\n') && !t.hasExpired() && m_xvfb->state() == QProcess::Running) {
            m_xvfb->waitForReadyRead(200);
            number += m_xvfb->readAllStandardOutput();
        }
        if (number.contains('\n'))
            m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    }
    if (m_display.isEmpty()) {
        m_error = QStringLiteral("no virtual display");
        return;
    }

    m_bus = std::make_unique<QProcess>();
    m_bus->setChildProcessModifier(twtest::detachFromTest);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("HOME"), m_dir.path());
    m_bus->setProcessEnvironment(env);
    m_bus->start(twtest::systemTool(QStringLiteral("dbus-daemon")),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!m_bus->waitForReadyRead(15000)) {
        m_error = QStringLiteral("no session bus");
        return;
    }
    m_session = QString::fromUtf8(m_bus->readLine()).trimmed();
    QDBusConnection session = QDBusConnection::connectToBus(m_session, QStringLiteral("session-") + m_display);
    const QDBusMessage reply = session.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress")), QDBus::Block, 20000);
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
    if (m_a11y)
        QDBusConnection::disconnectFromBus(m_a11y->name());
    QDBusConnection::disconnectFromBus(QStringLiteral("session-") + m_display);
    for (QProcess* p : {m_bus.get(), m_xvfb.get()}) {
        if (p && p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(2000);
        }
    }
}

void AccessibleDesktop::prepare(QProcess& program) const
{
    program.setChildProcessModifier(twtest::detachFromTest);
}

AccessibleDesktop::Node AccessibleDesktop::start(twtest::ProgramRun& run, const QString& program, int timeoutMs)
{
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
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_session);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
}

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

QString AccessibleDesktop::name(const Node& n)
{
    QDBusMessage m = QDBusMessage::createMethodCall(n.service, n.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
    m << kAccessible << QStringLiteral("Name");
    const QDBusMessage reply = m_a11y->call(m, QDBus::Block, 5000);
    if (reply.arguments().isEmpty())
        return {};
    return reply.arguments().at(0).value<QDBusVariant>().variant().toString();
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
    m << 0 << -1;
    const QDBusMessage reply = m_a11y->call(m, QDBus::Block, 5000);
    return reply.arguments().isEmpty() ? QString() : reply.arguments().at(0).toString();
}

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

AccessibleDesktop::Node AccessibleDesktop::find_below(const Node& from, const QString& wanted_role,
                                                       const QString& wanted_name, int depth)
{
    if (depth > 14)
        return {};
    for (const Node& c : children(from)) {
        const QString r = role(c);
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
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
           && reply.arguments().at(0).toBool();
}

bool AccessibleDesktop::select_row(const Node& table, int row)
{
    QDBusMessage m = QDBusMessage::createMethodCall(table.service, table.path, QStringLiteral("org.a11y.atspi.Table"),
                                                    QStringLiteral("AddRowSelection"));
    m << row;
    const QDBusMessage reply = m_a11y->call(m, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

int AccessibleDesktop::table_property(const Node& table, const char* property)
{
    QDBusMessage m = QDBusMessage::createMethodCall(table.service, table.path,
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
    m << QStringLiteral("org.a11y.atspi.Table") << QString::fromLatin1(property);
    const QDBusMessage reply = m_a11y->call(m, QDBus::Block, 5000);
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
    return r.service.isEmpty() ? QString() : name({r.service, r.path.path()});
}

QString AccessibleDesktop::cell(const Node& table, int row, int column)
{
    QDBusMessage m = QDBusMessage::createMethodCall(table.service, table.path, QStringLiteral("org.a11y.atspi.Table"),
                                                    QStringLiteral("GetAccessibleAt"));
    m << row << column;
    const QDBusMessage reply = m_a11y->call(m, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const ObjRef r = qdbus_cast<ObjRef>(reply.arguments().at(0));
    return name({r.service, r.path.path()});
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
    const QDBusMessage reply = m_a11y->call(
        QDBusMessage::createMethodCall(n.service, n.path, QStringLiteral("org.a11y.atspi.Component"),
                                       QStringLiteral("GrabFocus")),
        QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool AccessibleDesktop::enabled(const Node& n)
{
    const QDBusMessage reply = m_a11y->call(
        QDBusMessage::createMethodCall(n.service, n.path, kAccessible, QStringLiteral("GetState")), QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().at(0));
    constexpr uint kEnabled = 8;  // ATSPI_STATE_ENABLED, in the first word of the state set
    return !words.isEmpty() && (words.at(0) & (1u << kEnabled)) != 0;
}

bool AccessibleDesktop::key(const QString& keys)
{
    QProcess p;
    p.setChildProcessModifier(twtest::detachFromTest);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    p.setProcessEnvironment(env);
    p.start(twtest::systemTool(QStringLiteral("xdotool")), QStringList{QStringLiteral("key"), QStringLiteral("--delay"),
                                                    QStringLiteral("50")} + keys.split(u' '));
    return p.waitForFinished(10000) && p.exitCode() == 0;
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
    QProcess p;
    p.setChildProcessModifier(twtest::detachFromTest);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    p.setProcessEnvironment(env);
    p.start(twtest::systemTool(QStringLiteral("xdotool")),
            {QStringLiteral("mousemove"), QString::number(e.x + e.w / 2), QString::number(e.y + e.h / 2),
             QStringLiteral("click"), QString::number(button)});
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

bool AccessibleDesktop::listen_for_focus()
{
    auto listener = std::make_unique<FocusListener>();
    if (!m_a11y->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Focus"), QStringLiteral("Focus"),
                         listener.get(), SLOT(focus(QDBusMessage))))
        return false;
    m_focus_listener = std::move(listener);
    // The programs send focus events only once a listener for them is registered.
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
                                                    QStringLiteral("/org/a11y/atspi/registry"),
                                                    QStringLiteral("org.a11y.atspi.Registry"),
                                                    QStringLiteral("RegisterEvent"));
    m << QStringLiteral("focus:");
    return m_a11y->call(m, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

AccessibleDesktop::Node AccessibleDesktop::last_focused() const
{
    const auto* l = static_cast<const FocusListener*>(m_focus_listener.get());
    return l ? l->last : Node{};
}

}  // namespace groups_e2e

#include "accessible_desktop.moc"
