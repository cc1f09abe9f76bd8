#include "platform/process/processes.h"

#include "platform/process/proc_fs.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::proc {

std::vector<ProcessInfo> ProcFsProcesses::list()
{
    std::vector<ProcessInfo> out;
    const uid_t me = ::getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool numeric = false;
        const qint64 pid = e.toLongLong(&numeric);
        if (!numeric || pid <= 0)
            continue;
        struct stat st {};
        if (::stat(QByteArray("/proc/").append(e.toLatin1()).constData(), &st) != 0 || st.st_uid != me)
            continue;
        // A process may end at any point of the look; what is gone by now is simply left out.
        const char state = processState(pid);
        if (state == 0 || state == 'Z' || state == 'X')
            continue;
        QString name = QFileInfo(exePath(pid)).fileName();
        if (name.isEmpty())
            name = commName(pid);
        if (name.isEmpty())
            continue;
        out.push_back({pid, name});
    }
    std::sort(out.begin(), out.end(), [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
    return out;
}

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
    if (pid <= 0)
        return false;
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
