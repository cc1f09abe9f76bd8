#pragma once
// The system's fax service through its sendfax client, found on PATH when a fax is submitted:
// "sendfax -n -d <name>@<number> [-h <server>] <document>", started with an argument list (never
// through a shell) and given a bounded time. The job id is the N of "request id is N" on the
// client's output, and counts only when the client ends with status 0.
#include "twpdial/fax/fax_service.h"

namespace twpdial {

class SendfaxService final : public FaxService {
public:
    // program: the client's name or path; timeoutMs: the longest a submission may take.
    explicit SendfaxService(QString program = QStringLiteral("sendfax"), qint64 timeoutMs = 120000);

    Result submit(const FaxJob& job) override;

private:
    QString m_program;
    qint64 m_timeoutMs;
};

// The job id in the client's output ("request id is 42 (group id 42) for host ..."), or empty.
QString sendfax_job_id(const QByteArray& output);

}  // namespace twpdial
