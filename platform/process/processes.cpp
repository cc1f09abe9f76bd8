/*
 * Starts detached programs through Qt, and judges whether a process lives from a null signal plus
 * its state letter in /proc. Callers reach it through one global pointer that can be swapped.
 */
#include "platform/process/processes.h"

#include "platform/process/proc_fs.h"

#include <QProcess>

#include <cerrno>
#include <csignal>

namespace platform::proc {

bool ProcFsProcesses::startDetached(const QString& program, const QStringList& arguments, const QString& workingDir,
                                    qint64* pid)
{
    // Qt starts the program through a double fork: its parent is gone before we return.
    qint64 started = 0;
    const bool ok = QProcess::startDetached(program, arguments, workingDir, &started);
    if (ok && pid)
        *pid = started;
    return ok;
}

bool ProcFsProcesses::isAlive(qint64 pid)
{
    // kill() takes 0 and negative ids as process groups, not single processes.
    if (pid <= 0)
        return false;
    // EPERM still proves the process exists, under another user.
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    const char state = processState(pid);
    return state != 0 && state != 'Z' && state != 'X';
}

namespace {
ProcFsProcesses g_procFs;
Processes* g_processes = &g_procFs;
}  // namespace

Processes& processes() { return *g_processes; }
void setProcesses(Processes* p) { g_processes = p ? p : &g_procFs; }

}  // namespace platform::proc
