// Encrypted connections of the TCP control against a TLS server on 127.0.0.1 whose self-signed
// certificate the test makes: refused unless that certificate is trusted (through SSL_CERT_FILE
// or SSL_CERT_DIR) and names the host, from the first byte and after STARTTLS.
#include "tests/support/lib/env_guard.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/system_tools.h"
#include "tests/support/lib/temp_folders.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/tcp_control.h"
#include "twpdial/engine/tcp_lines.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Paths only: the files must stay on disk for as long as a server is built from them or
// SSL_CERT_FILE points at them.
struct Identity {
    QString certFile;
    QString keyFile;
};

// A self-signed certificate (an EC key: quick to make) for the given subjectAltName.
Identity makeIdentity(const QString& folder, const QString& name, const QString& altName)
{
    // The name serves as file name and as the certificate's CN, so two identities in one folder
    // need different names or the second overwrites the first.
    const Identity id{folder + QLatin1Char('/') + name + QStringLiteral(".pem"),
                      folder + QLatin1Char('/') + name + QStringLiteral(".key")};
    QProcess openssl;
    // -x509 yields a finished certificate instead of a signing request, and -nodes leaves the key
    // without a passphrase, so TlsServer can read it unattended. The arguments go to the process
    // as a list, with no shell between, so a folder name with blanks needs no quoting.
    openssl.start(twtest::systemTool(QStringLiteral("openssl")),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + altName, QStringLiteral("-keyout"),
                   id.keyFile, QStringLiteral("-out"), id.certFile});
    openssl.waitForFinished(30000);
    // A non-fatal check, because gtest's ASSERT macros only work in functions that return void.
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    return id;
}

// Serves TLS on every connection, at once or when a client asks with "STARTTLS"; records what it
// read once the connection was encrypted and answers each line with "250 ok".
class TlsServer : public QTcpServer {
public:
    // Loads the identity and starts listening at once, so serverPort() is valid as soon as the
    // object exists. With startTls false the first bytes on a connection must already be the TLS
    // handshake.
    TlsServer(const Identity& id, bool startTls) : m_startTls(startTls)
    {
        QFile cert(id.certFile);
        QFile key(id.keyFile);
        EXPECT_TRUE(cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
        m_cert = QSslCertificate(cert.readAll(), QSsl::Pem);
        // QSslKey has to be told the algorithm. EC matches the key makeIdentity asks for; another
        // kind of key would come out null here.
        m_key = QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem);
        EXPECT_FALSE(m_cert.isNull());
        EXPECT_FALSE(m_key.isNull());
        // Port 0 lets the system pick a free port, so servers of successive cases never compete
        // for a fixed one.
        EXPECT_TRUE(listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    }

    // Both buffers belong to the server, not to a connection, and are never cleared, so each case
    // builds a server of its own.
    QByteArray plain;  // read before encryption
    QByteArray encrypted;  // read after it
    bool handshakeDone = false;

protected:
    // Replaces the default, which would wrap the descriptor in a plain QTcpSocket that cannot be
    // switched to TLS. The socket is a child of the server and goes with it. The server has no
    // thread of its own: it accepts, shakes hands and answers only while the test's waits run the
    // event loop.
    void incomingConnection(qintptr descriptor) override
    {
        auto* s = new QSslSocket(this);
        s->setSocketDescriptor(descriptor);
        // The certificate and key must be in place before startServerEncryption, in either mode.
        s->setLocalCertificate(m_cert);
        s->setPrivateKey(m_key);
        // The client is not asked for a certificate; only the server's identity is under test.
        s->setPeerVerifyMode(QSslSocket::VerifyNone);
        connect(s, &QSslSocket::encrypted, this, [this] { handshakeDone = true; });
        connect(s, &QSslSocket::readyRead, this, [this, s] { onRead(s); });
        // With STARTTLS the server speaks first, in plain text. Otherwise it sends no greeting and
        // waits for the client's handshake.
        if (m_startTls)
            s->write("220 ready\r\n");
        else
            s->startServerEncryption();
    }

private:
    // The same signal delivers plain and decrypted bytes; the socket's state at the time of the
    // read decides which buffer they go to.
    void onRead(QSslSocket* s)
    {
        const QByteArray bytes = s->readAll();
        if (!s->isEncrypted()) {
            plain += bytes;
            // Tests all plain bytes so far and not just this read, so a request that arrives as
            // "START" and then "TLS\r\n" is still recognised.
            if (m_startTls && plain.endsWith("STARTTLS\r\n")) {
                s->write("220 go ahead\r\n");
                // The go-ahead must leave as plain text, since the client cannot read anything
                // encrypted before it has seen the reply. Hence it is written and flushed before
                // the switch.
                s->flush();
                s->startServerEncryption();
            }
            return;
        }
        encrypted += bytes;
        // One reply for a read that ends a line. The tests send a single line and wait for its
        // answer, so replies and lines stay in step.
        if (bytes.endsWith("\r\n"))
            s->write("250 ok\r\n");
    }

    bool m_startTls;
    QSslCertificate m_cert;
    QSslKey m_key;
};

class TlsControl : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Held by pointer so that the folder is made when the suite starts and deleted in
        // TearDownTestSuite, not at some point during static destruction.
        s_folders = new twtest::TempFolders;
        s_local = makeIdentity(s_folders->root(), QStringLiteral("local"),
                               QStringLiteral("IP:127.0.0.1,DNS:localhost"));
        s_other = makeIdentity(s_folders->root(), QStringLiteral("other"), QStringLiteral("DNS:other.example"));
        // A folder of trusted certificates, as SSL_CERT_DIR names one.
        QDir().mkpath(s_folders->root() + QStringLiteral("/authorities"));
        // Only the local certificate is put here. It keeps an ordinary file name, not the subject
        // hash that OpenSSL's own folder lookup goes by, so the SSL_CERT_DIR case passes only if
        // certificates are found without such names.
        QFile::copy(s_local.certFile, s_folders->root() + QStringLiteral("/authorities/local.pem"));
    }
    static void TearDownTestSuite()
    {
        delete s_folders;
        s_folders = nullptr;
    }

    void SetUp() override
    {
        // Without TLS support every connection would fail, and the cases that expect a refusal
        // would pass for the wrong reason.
        ASSERT_TRUE(QSslSocket::supportsSsl());
        platform::setWaiter(nullptr);
        // Settings of the machine that runs the tests must not decide which certificates are
        // trusted.
        env.unset("SSL_CERT_FILE");
        env.unset("SSL_CERT_DIR");
    }

    // The state the connection settles in: 7 once the handshake is done, 9 when it failed.
    int settle(common::SocketTcpControl& control) { return twpdial::TcpLines(control).WaitForConnection(10); }

    // Static because SetUpTestSuite runs before any fixture object exists.
    static twtest::TempFolders* s_folders;
    static Identity s_local;
    static Identity s_other;
    twtest::EnvGuard env;
};

twtest::TempFolders* TlsControl::s_folders = nullptr;
Identity TlsControl::s_local;
Identity TlsControl::s_other;

TEST_F(TlsControl, AnEncryptedConnectNeedsATrustedCertificateForTheHost)
{
    struct Case {
        const char* what;
        bool useOther;  // the server shows the certificate for another host name
        const char* certFile;  // "local", "other" or none
        bool certDir;
        bool accepted;
    };
    // In the second row the variable is set but names the wrong certificate. In the last row the
    // server shows the very certificate that is trusted, so nothing but the host name is left to
    // refuse it.
    const std::vector<Case> cases{
        {"not trusted", false, nullptr, false, false},
        {"another certificate trusted", false, "other", false, false},
        {"trusted through SSL_CERT_FILE", false, "local", false, true},
        {"trusted through SSL_CERT_DIR", false, nullptr, true, true},
        {"trusted but for another host", true, "other", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass sets or unsets both variables, or the value of the row before would carry
        // over: the SSL_CERT_DIR row would also trust the SSL_CERT_FILE of the third.
        if (c.certFile)
            env.set("SSL_CERT_FILE",
                    (QLatin1String(c.certFile) == QLatin1String("local") ? s_local : s_other).certFile.toLocal8Bit());
        else
            env.unset("SSL_CERT_FILE");
        // Two folders joined by a colon, the first of which does not exist: the list has to be
        // split, and a missing folder must not stop the search.
        if (c.certDir)
            env.set("SSL_CERT_DIR",
                    QString(QStringLiteral("/nonexistent:") + s_folders->root() + QStringLiteral("/authorities"))
                        .toLocal8Bit());
        else
            env.unset("SSL_CERT_DIR");

        TlsServer server(c.useOther ? s_other : s_local, false);
        common::SocketTcpControl control;
        control.ConnectEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
        const int state = settle(control);
        if (c.accepted) {
            EXPECT_EQ(state, common::TcpControl::Connected);
            EXPECT_TRUE(control.Encrypted());
            EXPECT_EQ(control.ErrorText(), QString());
            twpdial::TcpLines lines(control);
            lines.SendTCPData(QStringLiteral("HELO me\r\n"));
            EXPECT_EQ(lines.GetTCPResponse(10), 250);
            // The 250 is sent after the bytes were stored, so once it has arrived the buffer can
            // be compared without another wait.
            EXPECT_EQ(server.encrypted, "HELO me\r\n");
        } else {
            EXPECT_EQ(state, common::TcpControl::Error);
            EXPECT_FALSE(control.Encrypted());
            EXPECT_FALSE(control.ErrorText().isEmpty());
            // Nothing can be sent on a refused connection.
            twpdial::TcpLines(control).SendTCPData(QStringLiteral("HELO me\r\n"));
            // The condition never holds, so this waits out the 50 ms and gives the server time to
            // read anything that was sent after all. Checking at once would prove nothing.
            platform::waiter().waitUntil([] { return false; }, 50);
            EXPECT_TRUE(server.encrypted.isEmpty());
        }
        // Whether accepted or refused, the client must not have sent any readable text ahead of
        // the encryption.
        EXPECT_TRUE(server.plain.isEmpty());
        control.Abort();
    }
}

// Runs one dialogue twice: greeting, STARTTLS, go-ahead, handshake. The two passes differ only in
// whether the certificate is trusted, so they must agree up to StartTls and part after it.
TEST_F(TlsControl, StartTlsOnAnOpenConnection)
{
    for (const bool trusted : {false, true}) {
        SCOPED_TRACE(trusted);
        if (trusted)
            env.set("SSL_CERT_FILE", s_local.certFile.toLocal8Bit());
        else
            env.unset("SSL_CERT_FILE");
        TlsServer server(s_local, true);
        common::SocketTcpControl control;
        twpdial::TcpLines lines(control);
        control.Connect(QStringLiteral("127.0.0.1"), server.serverPort());
        // Succeeds in the untrusted pass too, as no certificate has been shown yet.
        ASSERT_EQ(settle(control), common::TcpControl::Connected);
        EXPECT_FALSE(control.Encrypted());
        // The greeting has to be taken first: it is a 220 like the go-ahead, and would otherwise
        // be mistaken for the answer to STARTTLS.
        EXPECT_EQ(lines.GetTCPResponse(10), 220);
        lines.SendTCPData(QStringLiteral("STARTTLS\r\n"));
        EXPECT_EQ(lines.GetTCPResponse(10), 220);
        // True only says that the handshake has begun; its outcome comes from the settle below. No
        // events are awaited between the two calls, so the second one meets a handshake still
        // under way.
        ASSERT_TRUE(control.StartTls());
        EXPECT_FALSE(control.StartTls()) << "once only";
        const int state = settle(control);
        if (trusted) {
            EXPECT_EQ(state, common::TcpControl::Connected);
            EXPECT_TRUE(control.Encrypted());
            lines.SendTCPData(QStringLiteral("EHLO me\r\n"));
            EXPECT_EQ(lines.GetTCPResponse(10), 250);
            EXPECT_EQ(server.encrypted, "EHLO me\r\n");
        } else {
            EXPECT_EQ(state, common::TcpControl::Error);
            EXPECT_FALSE(control.ErrorText().isEmpty());
            EXPECT_TRUE(server.encrypted.isEmpty());
        }
        // Nothing but the request travelled in plain text; the EHLO of the trusted pass must not
        // show up here.
        EXPECT_EQ(server.plain, "STARTTLS\r\n");
        control.Abort();
    }
}

// A control that never connected refuses the call and stays Closed; it does not go to the Error
// state.
TEST_F(TlsControl, StartTlsNeedsAnOpenConnection)
{
    common::SocketTcpControl control;
    EXPECT_FALSE(control.StartTls());
    EXPECT_EQ(control.State(), common::TcpControl::Closed);
}

}  // namespace
