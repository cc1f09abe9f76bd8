#include "twp/mainwin/heartbeat_work.h"

#include "platform/seams/error_trap.h"
#include "twp/mainwin/monitor_lines.h"

namespace mainwin {

void report_registry_problem(const QString& problem)
{
    const QString text = problem
                         + QStringLiteral(" Messages that other programs leave in the registry are not taken in until "
                                          "Tidewell Pro can read it again. A program that rewrites the file must give "
                                          "it the group and mode the old file had.");
    monitor_lines().append(text);
    tw::errorPolicy().warn(QStringLiteral("Procedure: check_registry"), text);
}

void report_registry_refused_keys(const QString& refused)
{
    monitor_lines().append(refused);
    tw::errorPolicy().warn(QStringLiteral("Procedure: check_registry"), refused);
}

void report_bad_drop_files(const QStringList& lines)
{
    for (const QString& line : lines)
        monitor_lines().append(line);
}

}  // namespace mainwin
