/*
 * Works out folder paths from environment variables, the password database and the state of the
 * disk. Nothing is cached, so each call sees the current environment. The all-users choice falls
 * back on the user folder, and that on the home folder; no folder is created here.
 */
#include "platform/folders/folders.h"

#include "platform/process/proc_fs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

#include <pwd.h>
#include <unistd.h>

namespace platform::folders {

namespace {

// Unset and set-but-empty variables both give an empty string, so either falls through to the next
// source.
QString env(const char* name) { return qEnvironmentVariable(name); }

// Works on the text alone: "/data//x/../y/" becomes "/data/y", links stay unresolved and a
// relative path stays relative.
QString clean(const QString& path) { return QDir::cleanPath(path); }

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

QString chooseCommonAppData(const QString& sharedBase, const QString& userData)
{
    const QByteArray shared = QFile::encodeName(sharedBase + QStringLiteral("/Corvane"));
    struct stat st {};
    // Making entries in a folder takes both write and search permission, tested here for the
    // effective user. The result is sharedBase itself, "/var/lib" rather than "/var/lib/Corvane".
    if (::stat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && ::faccessat(AT_FDCWD, shared.constData(), W_OK | X_OK, AT_EACCESS) == 0)
        return clean(sharedBase);
    return clean(userData) + QStringLiteral("/Corvane/All Users");
}

QString commonAppData()
{
    const QString over = env("TWP_COMMON_APPDATA");
    if (!over.isEmpty())
        return clean(over);
    return chooseCommonAppData(QStringLiteral("/var/lib"), userAppData());
}

QString programDir()
{
    const QString over = env("TWP_PROGRAM_DIR");
    if (!over.isEmpty())
        return clean(over);
    // From /proc, so that it works before (and without) an application object.
    const QString exe = platform::proc::exePath(getpid());
    if (!exe.isEmpty())
        return QFileInfo(exe).absolutePath();
    return QDir::currentPath();
}

}  // namespace platform::folders
