/*
 * Gathers DNS records as dnsmasq options and runs dnsmasq as a child process on a loopback port
 * chosen at start. The record methods only append to the argument list, so they have an effect
 * only before start(). start() tries up to five ports and succeeds once a datagram comes back; the
 * destructor stops the process.
 */
#include "tests/support/lib/dns_peer.h"

#include "tests/support/lib/system_tools.h"

#include <QRandomGenerator>
#include <QUdpSocket>

#include <unistd.h>

namespace twtest {

DnsPeer::~DnsPeer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
}

void DnsPeer::exchanger(const QString& domain, const QString& host, int preference)
{
    // The first arg() fills %1 and %2 together and the second fills %3: "a.test", "mx.a.test" and
    // 10 give --mx-host=a.test,mx.a.test,10.
    m_args << QStringLiteral("--mx-host=%1,%2,%3").arg(domain, host).arg(preference);
}

void DnsPeer::address(const QString& host, const QString& ipv4)
{
    m_args << QStringLiteral("--host-record=%1,%2").arg(host, ipv4);
}

void DnsPeer::domain(const QString& name) { m_args << QStringLiteral("--local=/%1/").arg(name); }

QString DnsPeer::server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

bool DnsPeer::start()
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A port nobody holds now; dnsmasq refuses to start if another takes it meanwhile.
        QUdpSocket probe;
        // Port 0 lets the system choose; the probe is closed again below so that dnsmasq can bind
        // the same port.
        if (!probe.bind(QHostAddress::LocalHost, 0))
            continue;
        m_port = probe.localPort();
        probe.close();
        QStringList args{QStringLiteral("--keep-in-foreground"),
                         QStringLiteral("--port=%1").arg(m_port),
                         QStringLiteral("--listen-address=127.0.0.1"),
                         QStringLiteral("--bind-interfaces"),
                         QStringLiteral("--no-resolv"),
                         QStringLiteral("--no-hosts"),
                         QStringLiteral("--no-poll"),
                         QStringLiteral("--conf-file=/dev/null"),
                         QStringLiteral("--pid-file="),
                         QStringLiteral("--log-facility=-"),
                         QStringLiteral("--cache-size=0")};
        // Started by root, dnsmasq switches to another user by default; this keeps it as root.
        if (geteuid() == 0)
            args << QStringLiteral("--user=root");
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        const QString dnsmasq = systemTool(QStringLiteral("dnsmasq"));
        if (dnsmasq.isEmpty()) {
            m_problem = missingTools({QStringLiteral("dnsmasq")});
            return false;
        }
        m_process.start(dnsmasq, args + m_args);
        if (!m_process.waitForStarted(5000)) {
            m_problem = QStringLiteral("dnsmasq would not start: ") + m_process.errorString();
            // A program that cannot be launched is not tried again; only one that ends or stays
            // silent gets another port.
            return false;
        }
        // Ready once it answers a query of its own.
        for (int i = 0; i < 50; ++i) {
            if (m_process.state() != QProcess::Running)
                break;
            QUdpSocket s;
            const QByteArray query = QByteArray::fromHex("12340100000100000000000005726561647900"
                                                         "00010001");
            // Any datagram in return counts, whatever it says. Fifty waits of 100 ms allow about
            // five seconds.
            s.writeDatagram(query, QHostAddress::LocalHost, m_port);
            if (s.waitForReadyRead(100))
                return true;
        }
        m_problem = QString::fromLocal8Bit(m_process.readAll());
        // The process has to be over before the next round starts the same QProcess again.
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    return false;
}

}  // namespace twtest
