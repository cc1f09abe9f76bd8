/*
 * Short forms the senders use to reach the log and the main window; the window calls run under the
 * caller's procedure name, so a failure is reported as that sender's.
 */
#include "twpdial/engine/run_report.h"

#include "platform/ipc/main_window_client.h"
#include "platform/ipc/record.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/error_policy.h"
#include "twpdial/engine/status_lines.h"

namespace twpdial::report {

void detail(const QString& line)
{
    twpdial::frmRHSched::LogIt(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                               line);
}

void status(const QString& procedure, const QString& text)
{
    // SendToClient gets a local copy, so the caller's text stays unchanged.
    QString t = text;
    twpdial::frmRHSched::trapped(procedure,
                                 [&] { twpdial::frmRHSched::SendToClient(t, int(platform::ipc::COPYDATA_STATUS)); });
}

bool mainWindowExists(const QString& procedure)
{
    return twpdial::frmRHSched::trapped(procedure, [] { return platform::ipc::mainWindowExists(); });
}

}  // namespace twpdial::report
