#include "platform/process/proc_fs.h"

#include <QFile>

#include <climits>
#include <unistd.h>

namespace platform::proc {

namespace {

QByteArray readSmallFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(4096);
}

QString procPath(qint64 pid, const char* leaf)
{
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(leaf));
}

}  // namespace

QString exePath(qint64 pid)
{
    char buf[PATH_MAX + 1];
    const QByteArray link = procPath(pid, "exe").toLocal8Bit();
    const ssize_t n = ::readlink(link.constData(), buf, PATH_MAX);
    if (n <= 0)
        return {};
    QString path = QString::fromLocal8Bit(buf, int(n));
    // A program file replaced while it runs (a rebuild, an upgrade) still names its program.
    static const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

char processState(qint64 pid)
{
    // "pid (comm) S ...": the name may hold blanks and parentheses, so look after the last ')'.
    const QByteArray stat = readSmallFile(procPath(pid, "stat"));
    const int close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size())
        return 0;
    return stat.at(close + 2);
}

}  // namespace platform::proc
