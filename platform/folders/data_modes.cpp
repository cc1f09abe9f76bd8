#include "platform/folders/data_modes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::folders {

namespace {

QByteArray native(const QString& p) { return QFile::encodeName(p); }

QString parentOf(const QString& path)
{
    return QFileInfo(QDir::cleanPath(path)).absolutePath();
}

}  // namespace

bool sharedFolder(const QString& folder)
{
    struct stat st {};
    return ::stat(native(folder.isEmpty() ? QStringLiteral(".") : folder).constData(), &st) == 0
           && S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID) != 0;
}

mode_t fileModeIn(const QString& folder) { return sharedFolder(folder) ? 0660 : 0600; }

mode_t folderModeIn(const QString& folder) { return sharedFolder(folder) ? 02770 : 0700; }

bool makeDataFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const mode_t mode = folderModeIn(parentOf(clean));
    const QByteArray p = native(clean);
    if (::mkdir(p.constData(), mode) != 0)
        return false;
    // The umask took bits away at mkdir; the folder is ours, so its mode can be put right.
    ::chmod(p.constData(), mode);
    return true;
}

bool makeDataPath(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = parentOf(clean);
    if (parent != clean && !makeDataPath(parent))
        return false;
    return makeDataFolder(clean) || QFileInfo(clean).isDir();
}

int openDataFile(const QString& path, int flags)
{
    const QByteArray p = native(path);
    flags |= O_NOFOLLOW;
    if (!(flags & O_CREAT))
        return ::open(p.constData(), flags);
    const int plain = flags & ~(O_CREAT | O_EXCL);
    for (;;) {
        if (!(flags & O_EXCL)) {
            const int fd = ::open(p.constData(), plain);
            if (fd >= 0 || errno != ENOENT)
                return fd;
        }
        const mode_t mode = fileModeIn(parentOf(path));
        const int fd = ::open(p.constData(), plain | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
            ::fchmod(fd, mode);  // the umask took bits away at the open
            return fd;
        }
        if (errno != EEXIST || (flags & O_EXCL))
            return -1;
        // Another process created it meanwhile: open that one. (A symbolic link there, dangling
        // or not, fails the plain open with ELOOP and ends the loop.)
    }
}

QString openFailure(const QString& path, int error)
{
    struct stat st {};
    if (error == ELOOP && ::lstat(native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(native(path).constData(), target, sizeof target - 1);
        return QStringLiteral("it is a symbolic link (to %1), which Tidewell Pro does not follow in its data "
                              "folders; remove the link")
            .arg(n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QStringLiteral("?"));
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

void shareGroupWritesIn(const QString& folder)
{
    // A level still to be made takes the set-group-id bit of the nearest existing one above it.
    QString at = QDir::cleanPath(QDir(folder).absolutePath());
    while (!QFileInfo(at).isDir() && parentOf(at) != at)
        at = parentOf(at);
    if (!sharedFolder(at))
        return;
    const mode_t mask = ::umask(0);
    ::umask(mask & ~mode_t(S_IRWXG));
}

bool protectFile(const QString& path, int fd)
{
    const mode_t mode = fileModeIn(parentOf(path));
    if (fd >= 0)
        return ::fchmod(fd, mode) == 0;
    return ::chmod(native(path).constData(), mode) == 0;
}

}  // namespace platform::folders
