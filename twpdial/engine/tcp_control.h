#pragma once
// The TCP connection the line-oriented senders (SMTP, SNPP) talk through, behind an interface so
// that the line procedures can be driven by a test peer. States are numbered as the senders and
// the log lines know them (mdlRHSched::winsock_state_names): 0 closed, 6 connecting, 7 connected,
// 8 the peer closed the connection, 9 error.
#include <QByteArray>
#include <QString>
#include <QTcpSocket>
#include <memory>

namespace twpdial {

class TcpControl {
public:
    static constexpr int Closed = 0;
    static constexpr int ResolvingHost = 4;
    static constexpr int Connecting = 6;
    static constexpr int Connected = 7;
    static constexpr int PeerClosing = 8;
    static constexpr int Error = 9;

    virtual ~TcpControl() = default;
    // Starts a connection; the caller waits for state 7 (or another end) itself.
    virtual void Connect(const QString& host, quint16 port) = 0;
    // Ends the connection (what was written goes out first) and forgets unread data.
    virtual void Close() = 0;
    // Drops the connection at once (nothing more is sent).
    virtual void Abort() = 0;
    virtual int State() = 0;
    // What has arrived and not been taken, at most maxBytes of it.
    virtual QByteArray GetData(qint64 maxBytes) = 0;
    virtual void SendData(const QByteArray& bytes) = 0;
};

// Over a QTcpSocket (plain TCP).
class SocketTcpControl : public TcpControl {
public:
    SocketTcpControl();
    void Connect(const QString& host, quint16 port) override;
    void Close() override;
    void Abort() override;
    int State() override;
    QByteArray GetData(qint64 maxBytes) override;
    void SendData(const QByteArray& bytes) override;

    QTcpSocket& socket() { return *m_socket; }

private:
    std::unique_ptr<QTcpSocket> m_socket;
    bool m_closedHere = true;  // closed by us (or never connected), not by the peer
};

}  // namespace twpdial

namespace frmRHSched {

// The engine window's TCP control; tests install their own (nullptr restores the socket one).
twpdial::TcpControl& TCPControl();
void setTCPControl(twpdial::TcpControl* control);

}  // namespace frmRHSched
