#include "platform/ipc/main_window_client.h"

#include "platform/ipc/main_window.h"
#include "platform/ipc/main_window_link.h"
#include "platform/ipc/record.h"
#include "platform/process/named_lock.h"
#include "platform/seams/clock.h"
#include "platform/seams/wait.h"

#include <QCoreApplication>
#include <QLocalSocket>

namespace platform::ipc {

bool SocketMainWindowClient::mainWindowExists()
{
    // The kept connection is up only while the main window runs: its end closes the connection,
    // which the link hears at the next turn of the event loop. Until then a line goes the way a
    // line checked just before the end goes. The lock is looked at (folder checks, open, lock,
    // close: most of a status line's cost) only without that connection.
    if (m_link && m_link->connected())
        return true;
    return platform::proc::NamedLock::heldByAnyone(QString::fromLatin1(kMainWindowLock));
}

SendResult SocketMainWindowClient::sendToMainWindow(quint32 kind, const QString& text)
{
    const QByteArray record = encodeRecord(kind, text);
    if (!mainWindowExists())
        return SendResult::NoMainWindow;
    const QString path = mainWindowSocketPath();
    if (path.isEmpty())
        return SendResult::Failed;

    const qint64 deadline = platform::clock().monotonicMs() + m_timeoutMs;
    const auto left = [&] { return qMax<qint64>(0, deadline - platform::clock().monotonicMs()); };

    QLocalSocket s;
    s.connectToServer(path);
    platform::waiter().waitUntil([&] { return s.state() != QLocalSocket::ConnectingState; }, left());
    if (s.state() == QLocalSocket::ConnectingState) {
        s.abort();
        return SendResult::TimedOut;
    }
    if (s.state() != QLocalSocket::ConnectedState)
        return SendResult::Failed;

    s.write(record);
    const bool answered = platform::waiter().waitUntil(
        [&] { return s.bytesAvailable() > 0 || s.state() != QLocalSocket::ConnectedState; }, left());
    if (s.bytesAvailable() > 0) {
        char c = 0;
        s.getChar(&c);
        s.disconnectFromServer();
        return c == kAck ? SendResult::Sent : SendResult::Failed;
    }
    s.abort();
    return answered ? SendResult::Failed : SendResult::TimedOut;
}

SocketMainWindowClient::~SocketMainWindowClient()
{
    delete m_link.data();  // null once the application object has ended it
}

void SocketMainWindowClient::postToMainWindow(quint32 kind, const QString& text)
{
    // The application object owns the link, so its socket ends while the event loop still can;
    // without one (no event loop at all) the record goes the one-shot way.
    if (!m_link) {
        if (!QCoreApplication::instance()) {
            sendToMainWindow(kind, text);
            return;
        }
        m_link = new MainWindowLink(MainWindowLink::kDefaultCapacity, QCoreApplication::instance());
        m_link->setHeld(m_postsHeld);
    }
    m_link->post(kind, text);
}

void SocketMainWindowClient::setPostsHeld(bool held)
{
    m_postsHeld = held;
    if (m_link)
        m_link->setHeld(held);
}

void SocketMainWindowClient::sendHeldPosts()
{
    if (m_link)
        m_link->sendHeld();
}

bool SocketMainWindowClient::flushPosted(qint64 ms) { return !m_link || m_link->flush(ms); }

namespace {
SocketMainWindowClient g_socketClient;
MainWindowClient* g_client = &g_socketClient;
}  // namespace

MainWindowClient& client() { return *g_client; }
void setClient(MainWindowClient* c) { g_client = c ? c : &g_socketClient; }

}  // namespace platform::ipc
