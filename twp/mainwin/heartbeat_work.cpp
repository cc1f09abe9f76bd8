#include "twp/mainwin/heartbeat_work.h"

#include "platform/seams/error_trap.h"
#include "twp/views/monitor_lines.h"

namespace mainwin {

void tell_problem(const QString& procedure, const QString& text)
{
    monitor_lines().append(text);
    tw::errorPolicy().warn(procedure, text);
}

void report_registry_problem(const QString& problem)
{
    tell_problem(QStringLiteral("Procedure: check_registry"),
                 problem
                     + QStringLiteral(" Messages that other programs leave in the registry are not taken in until "
                                      "Tidewell Pro can read it again. A program that rewrites the file must give "
                                      "it the group and mode the old file had."));
}

void report_registry_refused_keys(const QString& refused)
{
    tell_problem(QStringLiteral("Procedure: check_registry"), refused);
}

void report_bad_drop_files(const QStringList& lines)
{
    for (const QString& line : lines)
        monitor_lines().append(line);
}

}  // namespace mainwin
