/*
 * Drives a TCP socket that callers poll through numeric states. Connect starts an attempt, State
 * reports its progress, and GetData and SendData then move bytes without blocking. A flag set by
 * Close and Abort and cleared by Connect keeps an end made here from being reported as a failure.
 */
#include "twpdial/engine/tcp_control.h"

namespace twpdial {

SocketTcpControl::SocketTcpControl() : m_socket(std::make_unique<QTcpSocket>()) {}

void SocketTcpControl::Connect(const QString& host, quint16 port)
{
    // connectToHost needs an unconnected socket, so any earlier connection is dropped first.
    m_socket->abort();
    m_closedHere = false;
    m_socket->connectToHost(host, port);
}

void SocketTcpControl::Close()
{
    m_closedHere = true;
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    // Received bytes can outlast the disconnect; emptied here, they cannot turn up in a later
    // GetData.
    m_socket->readAll();
}

void SocketTcpControl::Abort()
{
    m_closedHere = true;
    m_socket->abort();
}

int SocketTcpControl::State()
{
    switch (m_socket->state()) {
    case QAbstractSocket::UnconnectedState:
        // A connection the peer ended still holds what it sent last; one that failed is an error.
        if (m_closedHere)
            return Closed;
        if (m_socket->error() == QAbstractSocket::RemoteHostClosedError)
            return PeerClosing;
        // Qt's initial error value: a socket that has not failed yet counts as closed.
        if (m_socket->error() == QAbstractSocket::UnknownSocketError)
            return Closed;
        return Error;
    case QAbstractSocket::HostLookupState: return ResolvingHost;
    case QAbstractSocket::ConnectingState: return Connecting;
    case QAbstractSocket::ConnectedState: return Connected;
    case QAbstractSocket::BoundState: return 1;
    case QAbstractSocket::ListeningState: return 2;
    case QAbstractSocket::ClosingState: return PeerClosing;
    }
    return Error;
}

QByteArray SocketTcpControl::GetData(qint64 maxBytes)
{
    return m_socket->read(qMax<qint64>(0, maxBytes));
}

void SocketTcpControl::SendData(const QByteArray& bytes)
{
    m_socket->write(bytes);
    m_socket->flush();
}

}  // namespace twpdial

namespace frmRHSched {

namespace {
twpdial::TcpControl* g_control = nullptr;
}

twpdial::TcpControl& TCPControl()
{
    if (!g_control) {
        // Never destroyed: a socket must not outlive the application object it belongs to.
        static auto* socketControl = new twpdial::SocketTcpControl;
        return *socketControl;
    }
    return *g_control;
}

// Not owned: control must stay alive while installed; null brings back the shared socket.
void setTCPControl(twpdial::TcpControl* control) { g_control = control; }

}  // namespace frmRHSched
