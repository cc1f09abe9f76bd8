#include "platform/folders/folders.h"

#include "platform/process/proc_fs.h"

#include <QDir>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace twfolders {

namespace {

QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

QString clean(const QString& path)
{
    return QDir::cleanPath(path);
}

}  // namespace

QString home()
{
    const QString h = env("HOME");
    if (!h.isEmpty())
        return clean(h);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return clean(QString::fromLocal8Bit(pw->pw_dir));
    return QStringLiteral("/");
}

QString userAppData()
{
    const QString over = env("TWP_USER_APPDATA");
    if (!over.isEmpty())
        return clean(over);
    // The base-directory rules say a relative XDG path is invalid and must be ignored.
    const QString xdg = env("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return clean(xdg);
    return home() + QStringLiteral("/.local/share");
}

QString commonAppData()
{
    const QString over = env("TWP_COMMON_APPDATA");
    if (!over.isEmpty())
        return clean(over);
    return QStringLiteral("/var/lib");
}

QString programDir()
{
    const QString over = env("TWP_PROGRAM_DIR");
    if (!over.isEmpty())
        return clean(over);
    // From /proc, so that it works before (and without) an application object.
    const QString exe = twproc::exePath(getpid());
    if (!exe.isEmpty())
        return QFileInfo(exe).absolutePath();
    return QDir::currentPath();
}

}  // namespace twfolders
