#include "platform/ipc/main_window_server.h"

#include "platform/ipc/main_window.h"
#include "platform/ipc/record.h"
#include "platform/seams/clock.h"

#include <QLocalSocket>
#include <QPointer>
#include <QtDebug>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::ipc {

class MainWindowServer::Peer : public QObject {
public:
    Peer(QLocalSocket* s, QObject* parent) : QObject(parent), socket(s) { s->setParent(this); }
    QLocalSocket* socket;
    RecordDecoder decoder;
    bool busy = false;
    // Since when a record is awaited (monotonic ms): from the connection's start until its first
    // record, and from the first byte of every later one; -1 while the connection rests between
    // records.
    qint64 awaitedSince = -1;
};

namespace {

bool sameUser(const QLocalSocket* s)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0
        && cred.uid == ::getuid();
}

// Bytes the kernel holds for the socket that it has not handed over yet: a record that arrived
// while the program was busy is not overdue.
bool unreadInKernel(const QLocalSocket* s)
{
    int n = 0;
    return ::ioctl(int(s->socketDescriptor()), FIONREAD, &n) == 0 && n > 0;
}

}  // namespace

MainWindowServer::MainWindowServer(QObject* parent) : QObject(parent), m_lock(QString::fromLatin1(kMainWindowLock))
{
    connect(&m_server, &QLocalServer::newConnection, this, &MainWindowServer::accept);
    m_sweep.setInterval(1000);
    connect(&m_sweep, &QTimer::timeout, this, &MainWindowServer::closeStalled);
}

MainWindowServer::~MainWindowServer() { stop(); }

bool MainWindowServer::start()
{
    if (isListening())
        return true;
    if (m_lock.acquire() != platform::proc::LockResult::Acquired)
        return false;
    const QString path = mainWindowSocketPath();
    // Holding the lock, no live main window can own a socket of this name: one left here is a
    // crashed program's.
    QLocalServer::removeServer(path);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.setListenBacklogSize(kListenBacklog);
    m_server.setMaxPendingConnections(kListenBacklog);
    if (path.isEmpty() || !m_server.listen(path)) {
        qWarning("main window channel %s cannot be served: %s", qPrintable(path), qPrintable(m_server.errorString()));
        m_lock.release();
        return false;
    }
    m_sweep.start();
    return true;
}

void MainWindowServer::stop()
{
    m_sweep.stop();
    m_server.close();
    // Later, not now: stop() may run inside a handler of a peer's record.
    for (const QPointer<QObject>& o : std::as_const(m_peers)) {
        if (o) {
            static_cast<Peer*>(o.data())->socket->abort();
            o->deleteLater();
        }
    }
    m_peers.clear();
    m_lock.release();
}

int MainWindowServer::connectionCount() const
{
    int n = 0;
    for (const QPointer<QObject>& o : m_peers)
        if (o && static_cast<Peer*>(o.data())->socket->state() == QLocalSocket::ConnectedState)
            ++n;
    return n;
}

void MainWindowServer::accept()
{
    closeStalled();
    while (QLocalSocket* s = m_server.nextPendingConnection()) {
        if (!sameUser(s)) {
            qWarning("main window channel: a connection of another user refused");
            s->abort();
            s->deleteLater();
            continue;
        }
        auto* p = new Peer(s, this);
        p->awaitedSince = platform::clock().monotonicMs();
        m_peers.removeAll(nullptr);
        m_peers.append(p);
        connect(s, &QLocalSocket::readyRead, p, [this, p] { serve(p); });
        connect(s, &QLocalSocket::disconnected, p, &QObject::deleteLater);
        if (s->bytesAvailable() > 0)
            serve(p);
    }
}

void MainWindowServer::closeStalled()
{
    const qint64 now = platform::clock().monotonicMs();
    for (const QPointer<QObject>& o : std::as_const(m_peers)) {
        auto* p = static_cast<Peer*>(o.data());
        if (!p || p->busy || p->awaitedSince < 0 || now - p->awaitedSince < kRecordTimeoutMs)
            continue;
        if (p->socket->state() != QLocalSocket::ConnectedState || unreadInKernel(p->socket))
            continue;
        qWarning("main window channel: a connection closed, its record not whole after %lld ms",
                 static_cast<long long>(now - p->awaitedSince));
        p->socket->abort();
        p->deleteLater();
    }
    m_peers.removeAll(nullptr);
}

void MainWindowServer::serve(Peer* p)
{
    p->decoder.feed(p->socket->readAll());
    // A handler may wait and let events run. Qt does not signal readyRead again while a readyRead
    // handler runs, so what arrives meanwhile is taken up by the loop below, in order; should
    // this be called inside a handler all the same, it only stores the data.
    if (p->busy)
        return;
    p->busy = true;
    QPointer<Peer> alive(p);
    for (;;) {
        Record r;
        const RecordDecoder::Step step = p->decoder.next(r);
        if (step == RecordDecoder::Step::NeedMore)
            break;
        if (step == RecordDecoder::Step::Malformed) {
            qWarning("main window channel: malformed record dropped (%s)", qPrintable(p->decoder.problem()));
            p->socket->abort();
            break;
        }
        p->awaitedSince = -1;
        emit recordReceived(r.kind, r.text);
        if (!alive)
            return;  // the handler stopped the server or ended the connection's owner
        if (p->socket->state() != QLocalSocket::ConnectedState)
            break;
        p->socket->write(&kAck, 1);
        p->decoder.feed(p->socket->readAll());
    }
    p->busy = false;
    // A record begun and not yet whole is timed from its first byte on.
    if (p->decoder.holdsPart() && p->awaitedSince < 0)
        p->awaitedSince = platform::clock().monotonicMs();
}

}  // namespace platform::ipc
