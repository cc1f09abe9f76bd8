#pragma once
// The processes a user runs, as /proc lists them: what a throwaway user's test ends before it
// removes the user.
#include <QDir>
#include <QFile>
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
