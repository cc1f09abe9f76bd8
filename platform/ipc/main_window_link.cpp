#include "platform/ipc/main_window_link.h"

#include "platform/ipc/main_window.h"
#include "platform/ipc/record.h"
#include "platform/process/named_lock.h"
#include "platform/seams/wait.h"

#include <QLocalSocket>

#include <cerrno>
#include <sys/socket.h>

namespace platform::ipc {

namespace {

// The kind of an encoded record (record.h).
quint32 recordKind(const QByteArray& record)
{
    quint32 kind = 0;
    for (int i = 4; i < 8 && i < record.size(); ++i)
        kind = (kind << 8) | quint8(record.at(i));
    return kind;
}

}  // namespace

MainWindowLink::MainWindowLink(int capacity, QObject* parent)
    : QObject(parent), m_socket(new QLocalSocket(this)), m_capacity(qMax(1, capacity))
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { connectNow(); });
    m_heldTimer.setSingleShot(true);
    connect(&m_heldTimer, &QTimer::timeout, this, [this] { sendHeld(); });
    connect(m_socket, &QLocalSocket::connected, this, [this] { sendQueued(); });
    connect(m_socket, &QLocalSocket::readyRead, this, [this] { takeAnswers(); });
    connect(m_socket, &QLocalSocket::disconnected, this, [this] { lost(); });
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this] { lost(); });
}

MainWindowLink::~MainWindowLink() = default;

bool MainWindowLink::connected() const { return m_socket->state() == QLocalSocket::ConnectedState; }

QString MainWindowLink::leftOutLine(qint64 count)
{
    return QStringLiteral("%1 lines for the main window were left out: it took none for too long").arg(count);
}

void MainWindowLink::post(quint32 kind, const QString& text)
{
    noteLeftOut();
    if (int(m_queue.size()) >= m_capacity) {
        ++m_leftOut;
        if (kind == COPYDATA_STATUS)
            m_statusLeftOut = encodeRecord(kind, text);
        return;
    }
    if (m_held && kind == COPYDATA_STATUS) {
        // Only the last status text of a batch is ever seen.
        for (auto it = m_queue.begin() + m_written; it != m_queue.end(); ++it) {
            if (recordKind(*it) == COPYDATA_STATUS) {
                m_queue.erase(it);
                break;
            }
        }
    }
    m_queue.push_back(encodeRecord(kind, text));
    sendDue();
}

void MainWindowLink::sendDue()
{
    if (m_held && unwritten() < kHeldRecords) {
        if (unwritten() > 0 && !m_heldTimer.isActive())
            m_heldTimer.start(m_heldMs);
        return;
    }
    if (connected())
        sendQueued();
    else
        connectNow();
}

void MainWindowLink::setHeld(bool held)
{
    m_held = held;
    if (!held)
        sendHeld();
}

void MainWindowLink::sendHeld()
{
    m_heldTimer.stop();
    if (int(m_queue.size()) <= m_written)
        return;
    if (connected())
        sendQueued();
    else
        connectNow();
}

bool MainWindowLink::flush(qint64 ms)
{
    if (m_queue.empty())
        return true;
    if (!platform::proc::NamedLock::heldByAnyone(QString::fromLatin1(kMainWindowLock)))
        return false;
    sendHeld();
    return platform::waiter().waitUntil([this] { return m_queue.empty(); }, ms);
}

void MainWindowLink::connectNow()
{
    if (m_queue.empty() || m_socket->state() != QLocalSocket::UnconnectedState)
        return;
    m_retry.stop();
    const QString path = mainWindowSocketPath();
    if (path.isEmpty()) {
        m_retry.start(kRetryMs);
        return;
    }
    // A refused connection reports its error (and so lost()) inside this call or soon after.
    m_socket->connectToServer(path);
}

void MainWindowLink::sendQueued()
{
    if (!connected())
        return;
    // The records waiting go out as one write.
    QByteArray batch;
    for (auto it = m_queue.begin() + m_written; it != m_queue.end(); ++it)
        batch += *it;
    if (!batch.isEmpty())
        writeNow(batch);
    m_written = int(m_queue.size());
    // Into the kernel's buffer now, not at the next turn of the event loop.
    m_socket->flush();
}

void MainWindowLink::writeNow(const QByteArray& record)
{
    // Straight into the kernel's buffer while the socket holds nothing back: a write through its
    // own buffer arms and then disarms its write notifier, which wakes the event loop twice a
    // line. What the kernel does not take (or a failure, which the socket then reports) goes the
    // socket's way, behind what went before.
    qint64 done = 0;
    const qintptr fd = m_socket->socketDescriptor();
    if (fd >= 0 && m_socket->bytesToWrite() == 0) {
        ssize_t n;
        do
            n = ::send(int(fd), record.constData(), size_t(record.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        done = qMax<qint64>(0, n);
    }
    if (done < record.size())
        m_socket->write(record.constData() + done, record.size() - done);
}

void MainWindowLink::takeAnswers()
{
    const QByteArray answers = m_socket->readAll();
    for (qsizetype i = 0; i < answers.size() && m_written > 0; ++i) {
        m_queue.pop_front();
        --m_written;
    }
    noteLeftOut();
    // The main window's answers come while records are held, too: those wait for their batch.
    if (connected())
        sendDue();
}

void MainWindowLink::lost()
{
    // What the lost connection did not answer goes again over the next one, in order.
    m_written = 0;
    if (m_socket->state() != QLocalSocket::UnconnectedState)
        m_socket->abort();
    if (!m_queue.empty() && !m_retry.isActive())
        m_retry.start(kRetryMs);
}

void MainWindowLink::noteLeftOut()
{
    if (m_leftOut == 0 || int(m_queue.size()) >= m_capacity)
        return;
    m_queue.push_back(encodeRecord(COPYDATA_MONITOR, leftOutLine(m_leftOut)));
    if (!m_statusLeftOut.isEmpty())
        m_queue.push_back(m_statusLeftOut);
    m_leftOut = 0;
    m_statusLeftOut.clear();
}

}  // namespace platform::ipc
