#include "twpdial/fax/sendfax_service.h"

#include "platform/seams/wait.h"
#include "twpdial/fax/fax_document.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace twpdial {

SendfaxService::SendfaxService(QString program, qint64 timeoutMs)
    : m_program(std::move(program)), m_timeoutMs(timeoutMs)
{
}

QString sendfax_job_id(const QByteArray& output)
{
    static const QRegularExpression id(QStringLiteral("request id is (\\d+)"));
    return id.match(QString::fromLocal8Bit(output)).captured(1);
}

FaxService::Result SendfaxService::submit(const FaxJob& job)
{
    Result result;
    const QString program = QStandardPaths::findExecutable(m_program);
    if (program.isEmpty()) {
        result.outcome = Outcome::NotInstalled;
        return result;
    }
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.setStandardInputFile(QProcess::nullDevice());
    platform::beforeSend();
    client.start(program, sendfax_arguments(job.name, job.number, job.server, job.document));
    const bool ended = platform::waiter().waitUntil([&] { return client.state() == QProcess::NotRunning; },
                                                    m_timeoutMs);
    if (!ended) {
        client.kill();
        client.waitForFinished(5000);
        result.detail = QStringLiteral("The fax client did not finish in time");
        return result;
    }
    if (client.error() == QProcess::FailedToStart) {
        result.detail = client.errorString();
        return result;
    }
    const QByteArray output = client.readAll();
    const QString id = sendfax_job_id(output);
    if (client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0 && !id.isEmpty()) {
        result.outcome = Outcome::Submitted;
        result.jobId = id;
        return result;
    }
    const QList<QByteArray> lines = output.trimmed().split('\n');
    result.detail = lines.isEmpty() ? QString() : QString::fromLocal8Bit(lines.last()).trimmed();
    return result;
}

}  // namespace twpdial
