/*
 * Starts a child program and takes the first line of its output as its port, which must be 1 to
 * 65535. A bad or absent line stops the child and leaves the reason in m_problem.
 */
#include "tests/support/lib/peer_process.h"

#include <QDeadlineTimer>

namespace twtest {

PeerProcess::~PeerProcess() { stop(); }

bool PeerProcess::start(const QString& program, const QStringList& args)
{
    m_process.start(program, args);
    if (!m_process.waitForStarted(10000)) {
        m_problem = program + QStringLiteral(": ") + m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(20000);
    QByteArray line;
    // The line may come in pieces, so each read adds to it; the short waits let the deadline and
    // an early exit be noticed.
    while (!line.endsWith('\n') && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
        if (m_process.canReadLine() || m_process.waitForReadyRead(200))
            line += m_process.readLine();
    }
    bool ok = false;
    const uint port = line.trimmed().toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        m_problem = QStringLiteral("no port from ") + program + QStringLiteral(": ") + QString::fromUtf8(line)
            + errors();
        stop();
        return false;
    }
    m_port = quint16(port);
    return true;
}

QString PeerProcess::errors()
{
    // Reading empties the process's buffer, so the text is gathered here and later calls still
    // return all of it.
    m_errors += QString::fromUtf8(m_process.readAllStandardError());
    return m_errors;
}

void PeerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

}  // namespace twtest
