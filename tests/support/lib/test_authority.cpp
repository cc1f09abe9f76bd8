/*
 * Builds a short-lived certificate authority and server certificates by running the openssl
 * program. The constructor makes a self-signed root and its key in the given folder and keeps the
 * outcome in m_ok; issue then creates a key and a request for one label and has the root sign it.
 * A failed openssl run leaves its command and error text in m_problem.
 */
#include "tests/support/lib/system_tools.h"
#include "tests/support/lib/test_authority.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace twtest {

namespace {
// -nodes leaves the keys unencrypted; otherwise openssl would ask for a passphrase and the run
// would hang until its timeout.
const QStringList kKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
}

bool TestAuthority::openssl(const QStringList& args)
{
    QProcess p;
    p.start(systemTool(QStringLiteral("openssl")), args);
    // waitForFinished is also false when the program could not be started.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_problem =
            QStringLiteral("openssl %1: %2").arg(args.join(u' '), QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }
    return true;
}

TestAuthority::TestAuthority(const QString& folder) : m_folder(folder)
{
    QDir().mkpath(folder);
    m_ok = openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kKey
                   + QStringList{QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                 QStringLiteral("/CN=Test Authority"), QStringLiteral("-addext"),
                                 QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                                 QStringLiteral("keyUsage=critical,keyCertSign,cRLSign"), QStringLiteral("-keyout"),
                                 m_folder + QStringLiteral("/ca.key"), QStringLiteral("-out"), certificateFile()});
}

TestAuthority::Leaf TestAuthority::issue(const QString& label, const QString& altNames)
{
    // The label "server" gives server.key, server.csr, server.ext and server.pem, so issuing it
    // again overwrites them.
    const QString base = m_folder + QLatin1Char('/') + label;
    Leaf leaf{base + QStringLiteral(".pem"), base + QStringLiteral(".key")};
    QFile ext(base + QStringLiteral(".ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return {};
    // The names go into the certificate through this file when the root signs. altNames is in
    // openssl's own form, such as DNS:localhost.
    ext.write("subjectAltName=" + altNames.toUtf8() + "\nextendedKeyUsage=serverAuth\n");
    // Closing writes out the buffered text before openssl reads the file.
    ext.close();
    // Signing runs only if the request was made; a failure of either gives an empty Leaf.
    if (!openssl(QStringList{QStringLiteral("req")} + kKey
                 + QStringList{QStringLiteral("-subj"), QStringLiteral("/CN=") + label, QStringLiteral("-keyout"),
                               leaf.key, QStringLiteral("-out"), base + QStringLiteral(".csr")})
        || !openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     base + QStringLiteral(".csr"), QStringLiteral("-CA"), certificateFile(), QStringLiteral("-CAkey"),
                     m_folder + QStringLiteral("/ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-days"),
                     QStringLiteral("2"), QStringLiteral("-extfile"), ext.fileName(), QStringLiteral("-out"),
                     leaf.certificate}))
        return {};
    return leaf;
}

}  // namespace twtest
