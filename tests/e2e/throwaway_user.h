#pragma once
// What the tests that make a throwaway user (and group) need: the system's administration tools
// run (useradd and the like, in /usr/sbin). What the user's programs leave running is this test
// process's (tests/support/lib/adopted_processes.h), ended before the user is removed.
#include "tests/support/lib/system_tools.h"

#include <QProcess>
#include <QStringList>

// Runs a tool (useradd, groupadd, ...) with its output shown; its exit code, -1 when it did not
// end in time, -2 when it crashed, -3 when it is not installed.
inline int run_tool(const QString& tool, const QStringList& args)
{
    const QString program = twtest::systemTool(tool);
    if (program.isEmpty())
        return -3;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}
