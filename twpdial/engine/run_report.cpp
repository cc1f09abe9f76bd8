#include "twpdial/engine/run_report.h"

#include "platform/ipc/main_window_client.h"
#include "platform/ipc/record.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/error_policy.h"
#include "twpdial/engine/status_lines.h"

namespace twpdial::report {

void detail(const QString& line)
{
    frmRHSched::LogIt(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), line);
}

void status(const QString& procedure, const QString& text)
{
    QString t = text;
    frmRHSched::trapped(procedure, [&] { frmRHSched::SendToClient(t, int(twipc::COPYDATA_STATUS)); });
}

bool mainWindowExists(const QString& procedure)
{
    return frmRHSched::trapped(procedure, [] { return twipc::mainWindowExists(); });
}

}  // namespace twpdial::report
