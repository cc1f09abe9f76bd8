#pragma once
// The TCP connection the line-oriented senders (SMTP, SNPP, WCTP) and the main program's port scan
// talk through, behind an interface so that the line procedures can be driven by a test peer.
// States are numbered as the senders and the log lines know them (twpdial::mdlRHSched::winsock_state_names): 0 closed, 6 connecting,
// 7 connected, 8 the peer closed the connection, 9 error.
//
// Encryption: ConnectEncrypted speaks TLS from the first byte, StartTls turns an open connection
// into a TLS one (after the protocol's own STARTTLS command). Either way the state stays 6 until
// the handshake is done, so the caller waits for 7 as for a plain connection, and a handshake that
// fails ends in 9 with the reason in ErrorText(). The server's certificate must chain to a trusted
// authority and name the host the connection was made to; the trusted authorities are the
// system's and those of the files named by SSL_CERT_FILE and SSL_CERT_DIR, as OpenSSL programs
// take them. There is no way to skip the check.
#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTcpSocket>
#include <QString>
#include <memory>

// In the engine's namespace, where its senders have always found it.
namespace common {

class TcpControl {
public:
    static constexpr int Closed = 0;
    static constexpr int ResolvingHost = 4;
    static constexpr int Connecting = 6;
    static constexpr int Connected = 7;
    static constexpr int PeerClosing = 8;
    static constexpr int Error = 9;

    virtual ~TcpControl() = default;
    // The name the server's certificate must carry when it is not the host connected to (a mail
    // exchanger reached at the address our own look-up found); empty: the host. It holds for
    // the connections made after it.
    virtual void SetPeerName(const QString& name) { m_peerName = name; }
    QString PeerName() const { return m_peerName; }

    // Starts a connection; the caller waits for state 7 (or another end) itself.
    virtual void Connect(const QString& host, quint16 port) = 0;
    // Starts a connection that is encrypted from its first byte.
    virtual void ConnectEncrypted(const QString& host, quint16 port) = 0;
    // Starts encrypting the open connection; false (nothing done) when it is not connected or
    // already encrypted. The state is 6 until the handshake ends.
    virtual bool StartTls() = 0;
    virtual bool Encrypted() = 0;
    // Why the connection failed (the certificate's fault, the refusal), empty when it did not.
    virtual QString ErrorText() = 0;
    // True when the last connection failed because this machine has no usable network (no
    // route to the network, no interface), not because of the peer.
    virtual bool NoNetwork() { return false; }
    // Ends the connection (what was written goes out first) and forgets unread data.
    virtual void Close() = 0;
    // Drops the connection at once (nothing more is sent).
    virtual void Abort() = 0;
    virtual int State() = 0;
    // What has arrived and not been taken, at most maxBytes of it.
    virtual QByteArray GetData(qint64 maxBytes) = 0;
    // The most the connection holds of what has arrived and not been taken (0: no limit); a peer
    // that sends more waits until it is taken.
    virtual void SetReadBufferSize(qint64 bytes) { Q_UNUSED(bytes); }
    virtual void SendData(const QByteArray& bytes) = 0;
    // Waits until data has arrived or the connection changed, at most ms milliseconds, while
    // events go on (by default simply the whole time).
    virtual void WaitForData(qint64 ms);

private:
    QString m_peerName;
};

// The authorities a server certificate may chain to: the system's, then those read from
// SSL_CERT_FILE (one file) and SSL_CERT_DIR (folders separated by ":", every file in them).
QList<QSslCertificate> trusted_authorities();

// Over a QTcpSocket while the connection is plain, a QSslSocket once encryption is asked for: a
// QSslSocket costs the TLS library's set-up on every construction, which most connections (plain
// mail, paging, a carrier's web service) never use. STARTTLS hands the open connection over to a
// QSslSocket.
class SocketTcpControl : public TcpControl {
public:
    SocketTcpControl();
    ~SocketTcpControl() override;
    void Connect(const QString& host, quint16 port) override;
    void ConnectEncrypted(const QString& host, quint16 port) override;
    bool StartTls() override;
    bool Encrypted() override;
    QString ErrorText() override;
    bool NoNetwork() override;
    void Close() override;
    void Abort() override;
    int State() override;
    QByteArray GetData(qint64 maxBytes) override;
    void SetReadBufferSize(qint64 bytes) override;
    void SendData(const QByteArray& bytes) override;
    void WaitForData(qint64 ms) override;

    QTcpSocket& socket() { return *m_socket; }

private:
    void prepare(const QString& host);
    // The certificate check of an encrypted connection to the host last connected to.
    void prepareEncryption();
    // Puts a QSslSocket in the plain socket's place (taking over its open connection, if any).
    void becomeSsl();
    void setSocket(std::unique_ptr<QTcpSocket> socket);

    std::unique_ptr<QTcpSocket> m_socket;
    QSslSocket* m_ssl = nullptr;  // m_socket once it is a QSslSocket
    qint64 m_readBufferSize = 0;
    bool m_closedHere = true;  // closed by us (or never connected), not by the peer
    bool m_tls = false;  // encryption asked for on this connection
    QString m_errorText;
    QString m_host;  // as connected to: the name the certificate must carry unless PeerName says
};

}  // namespace common
