#include "platform/ipc/main_window_server.h"

#include "platform/ipc/main_window.h"
#include "platform/ipc/record.h"

#include <QLocalSocket>
#include <QPointer>
#include <QtDebug>

#include <sys/socket.h>
#include <unistd.h>

namespace twipc {

class MainWindowServer::Peer : public QObject {
public:
    Peer(QLocalSocket* s, QObject* parent) : QObject(parent), socket(s) { s->setParent(this); }
    QLocalSocket* socket;
    RecordDecoder decoder;
    bool busy = false;
};

namespace {

bool sameUser(const QLocalSocket* s)
{
    ucred cred {};
    socklen_t len = sizeof cred;
    return ::getsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0
        && cred.uid == ::getuid();
}

}  // namespace

MainWindowServer::MainWindowServer(QObject* parent)
    : QObject(parent), m_lock(QString::fromLatin1(kMainWindowLock))
{
    connect(&m_server, &QLocalServer::newConnection, this, &MainWindowServer::accept);
}

MainWindowServer::~MainWindowServer()
{
    stop();
}

bool MainWindowServer::start()
{
    if (isListening())
        return true;
    if (m_lock.acquire() != twproc::LockResult::Acquired)
        return false;
    const QString path = mainWindowSocketPath();
    // Holding the lock, no live main window can own a socket of this name: one left here is a
    // crashed program's.
    QLocalServer::removeServer(path);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (path.isEmpty() || !m_server.listen(path)) {
        qWarning("main window channel %s cannot be served: %s", qPrintable(path),
                 qPrintable(m_server.errorString()));
        m_lock.release();
        return false;
    }
    return true;
}

void MainWindowServer::stop()
{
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

void MainWindowServer::accept()
{
    while (QLocalSocket* s = m_server.nextPendingConnection()) {
        if (!sameUser(s)) {
            qWarning("main window channel: a connection of another user refused");
            s->abort();
            s->deleteLater();
            continue;
        }
        auto* p = new Peer(s, this);
        m_peers.removeAll(nullptr);
        m_peers.append(p);
        connect(s, &QLocalSocket::readyRead, p, [this, p] { serve(p); });
        connect(s, &QLocalSocket::disconnected, p, &QObject::deleteLater);
        if (s->bytesAvailable() > 0)
            serve(p);
    }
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
        emit recordReceived(r.kind, r.text);
        if (!alive)
            return;  // the handler stopped the server or ended the connection's owner
        if (p->socket->state() != QLocalSocket::ConnectedState)
            break;
        p->socket->write(&kAck, 1);
        p->decoder.feed(p->socket->readAll());
    }
    p->busy = false;
}

}  // namespace twipc
