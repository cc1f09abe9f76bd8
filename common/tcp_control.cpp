#include "common/tcp_control.h"

#include "platform/seams/wait.h"

#include <QDir>
#include <QFileInfo>
#include <QSslConfiguration>
#include <QSslError>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace common {

namespace {

QList<QSslCertificate> certificatesIn(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return {};
    return QSslCertificate::fromPath(file, QSsl::Pem);
}

}  // namespace

QList<QSslCertificate> trusted_authorities()
{
    // The system's store is read once; the environment's files are read at each connection.
    static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    QList<QSslCertificate> out = system;
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    if (!file.isEmpty())
        out += certificatesIn(file);
    for (const QString& folder : qEnvironmentVariable("SSL_CERT_DIR").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo& entry : entries)
            out += certificatesIn(entry.filePath());
    }
    return out;
}

SocketTcpControl::SocketTcpControl() : m_socket(std::make_unique<QTcpSocket>()) {}

SocketTcpControl::~SocketTcpControl() = default;

void SocketTcpControl::setSocket(std::unique_ptr<QTcpSocket> socket)
{
    socket->setReadBufferSize(m_readBufferSize);
    m_socket = std::move(socket);
}

void SocketTcpControl::becomeSsl()
{
    if (m_ssl)
        return;
    auto ssl = std::make_unique<QSslSocket>();
    QSslSocket* s = ssl.get();
    QObject::connect(s, &QSslSocket::sslErrors, s, [this](const QList<QSslError>& errors) {
        // The errors are never ignored: the socket ends the handshake after this signal.
        QStringList texts;
        for (const QSslError& e : errors)
            texts << e.errorString();
        m_errorText = texts.join(QStringLiteral("; "));
    });
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        // The connection moves to the new socket on a copy of its descriptor; the plain socket
        // then closes only its own (a close sends nothing while another descriptor holds the
        // connection). What the plain socket read and nobody took came in clear before the
        // encryption and is dropped: it must not pass for part of the encrypted stream.
        m_socket->flush();
        const int fd = ::fcntl(int(m_socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        if (fd < 0 || !s->setSocketDescriptor(fd)) {
            m_errorText = QStringLiteral("The connection could not be handed over to encryption");
            if (fd >= 0)
                ::close(fd);
        }
    }
    m_socket->abort();
    m_ssl = s;
    setSocket(std::move(ssl));
}

void SocketTcpControl::prepare(const QString& host)
{
    m_socket->abort();
    m_closedHere = false;
    m_errorText.clear();
    m_host = host;
}

void SocketTcpControl::prepareEncryption()
{
    // Only a connection that is to be encrypted pays for reading the authorities.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates(trusted_authorities());
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setProtocol(QSsl::SecureProtocols);
    m_ssl->setSslConfiguration(config);
    m_ssl->setPeerVerifyName(PeerName().isEmpty() ? m_host : PeerName());
}

void SocketTcpControl::Connect(const QString& host, quint16 port)
{
    prepare(host);
    m_tls = false;
    m_socket->connectToHost(host, port);
}

void SocketTcpControl::ConnectEncrypted(const QString& host, quint16 port)
{
    becomeSsl();
    prepare(host);
    prepareEncryption();
    m_tls = true;
    m_ssl->connectToHostEncrypted(host, port, PeerName().isEmpty() ? host : PeerName());
}

bool SocketTcpControl::StartTls()
{
    if (m_socket->state() != QAbstractSocket::ConnectedState || m_tls)
        return false;
    m_tls = true;
    becomeSsl();
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return true;  // the hand-over failed: the state reads as an error
    prepareEncryption();
    m_ssl->startClientEncryption();
    return true;
}

bool SocketTcpControl::Encrypted() { return m_ssl && m_ssl->isEncrypted(); }

QString SocketTcpControl::ErrorText()
{
    if (!m_errorText.isEmpty())
        return m_errorText;
    if (m_closedHere || m_socket->error() == QAbstractSocket::UnknownSocketError)
        return {};
    return m_socket->errorString();
}

bool SocketTcpControl::NoNetwork()
{
    // Qt reports an unreachable network and a missing interface as these two.
    return !m_closedHere
        && (m_socket->error() == QAbstractSocket::NetworkError
            || m_socket->error() == QAbstractSocket::UnsupportedSocketOperationError);
}

void SocketTcpControl::Close()
{
    m_closedHere = true;
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    if (m_socket->isOpen())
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
        if (!m_errorText.isEmpty())
            return Error;
        if (m_socket->error() == QAbstractSocket::RemoteHostClosedError)
            // A peer that hangs up during the handshake refused the encryption.
            return m_tls && !Encrypted() ? Error : PeerClosing;
        if (m_socket->error() == QAbstractSocket::UnknownSocketError)
            return Closed;
        return Error;
    case QAbstractSocket::HostLookupState: return ResolvingHost;
    case QAbstractSocket::ConnectingState: return Connecting;
    case QAbstractSocket::ConnectedState:
        // Nothing may be sent in clear once encryption was asked for.
        return m_tls && !Encrypted() ? Connecting : Connected;
    case QAbstractSocket::BoundState: return 1;
    case QAbstractSocket::ListeningState: return 2;
    case QAbstractSocket::ClosingState: return PeerClosing;
    }
    return Error;
}

QByteArray SocketTcpControl::GetData(qint64 maxBytes) { return m_socket->read(qMax<qint64>(0, maxBytes)); }

void SocketTcpControl::SetReadBufferSize(qint64 bytes)
{
    m_readBufferSize = bytes;
    m_socket->setReadBufferSize(bytes);
}

void TcpControl::WaitForData(qint64 ms) { platform::waiter().sleepMs(ms); }

void SocketTcpControl::WaitForData(qint64 ms)
{
    // Data and a hang-up come as socket events: nothing needs looking at in between.
    platform::waiter().waitForEvent(
        [this] { return m_socket->bytesAvailable() > 0 || m_socket->state() != QAbstractSocket::ConnectedState; }, ms);
}

void SocketTcpControl::SendData(const QByteArray& bytes)
{
    // A clear connection that holds nothing back takes the bytes straight into the kernel's
    // buffer: a write through the socket's own buffer arms and disarms its write notifier, which
    // wakes the event loop twice a command. What the kernel does not take goes the socket's way.
    qint64 done = 0;
    const qintptr fd = m_socket->socketDescriptor();
    if (!m_tls && fd >= 0 && m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() == 0
        && (!m_ssl || m_ssl->mode() == QSslSocket::UnencryptedMode)) {
        ssize_t n;
        do
            n = ::send(int(fd), bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        done = qMax<qint64>(0, n);
    }
    if (done < bytes.size()) {
        m_socket->write(bytes.constData() + done, bytes.size() - done);
        m_socket->flush();
    }
}

}  // namespace common
