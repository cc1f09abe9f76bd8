#pragma once
// What the tests that make a throwaway user (and group) need: the system's tools run, and the
// processes the user runs, as /proc lists them, ended before the user is removed.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <sys/stat.h>
#include <vector>

inline std::vector<qint64> processes_of(uid_t uid)
{
    std::vector<qint64> out;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        struct stat st {};
        if (number && ::stat(QFile::encodeName("/proc/" + entry).constData(), &st) == 0 && st.st_uid == uid)
            out.push_back(pid);
    }
    return out;
}

// Runs a tool (useradd, groupadd, ...) with its output shown; its exit code, -1 when it did not
// end in time, -2 when it crashed.
inline int run_tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}
