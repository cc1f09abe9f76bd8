#pragma once
// The process's own memory as the kernel counts it: resident size now (VmRSS) and its peak
// (VmHWM), which resetPeak() starts afresh from the present size.
#include <QByteArray>
#include <QFile>

namespace bench {

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when unreadable.
inline long statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

inline void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

}  // namespace bench
