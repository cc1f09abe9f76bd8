#include "platform/folders/data_modes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::folders {

namespace {

QByteArray native(const QString& p) { return QFile::encodeName(p); }

QString parentOf(const QString& path) { return QFileInfo(QDir::cleanPath(path)).absolutePath(); }

}  // namespace

bool sharedFolder(const QString& folder)
{
    struct stat st {};
    return ::stat(native(folder.isEmpty() ? QStringLiteral(".") : folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && (st.st_mode & S_ISGID) != 0;
}

mode_t fileModeIn(const QString& folder) { return sharedFolder(folder) ? 0660 : 0600; }

mode_t folderModeIn(const QString& folder) { return sharedFolder(folder) ? 02770 : 0700; }

bool makeDataFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const QString parent = parentOf(clean);
    const mode_t mode = folderModeIn(parent);
    const QByteArray p = native(clean);
    if (sharedFolder(parent)) {
        // Made under a temporary name and given its mode, then put in place, so that another
        // member never finds it closed to the group.
        QByteArray tmp = native(parent) + "/.twp-new.XXXXXX";
        if (::mkdtemp(tmp.data())) {
            ::chmod(tmp.constData(), mode);
            if (::renameat2(AT_FDCWD, tmp.constData(), AT_FDCWD, p.constData(), RENAME_NOREPLACE) == 0)
                return true;
            const int e = errno;
            ::rmdir(tmp.constData());
            if (e != EINVAL && e != ENOSYS) {
                errno = e;
                return false;
            }
        }
    }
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

namespace {

// Creates path (absent) in a shared folder with mode, so that it appears under its name with that
// mode: an unnamed file given its mode and linked in, or, where the file system cannot, a file
// under a temporary name. 0 when made, else errno (EEXIST: the name was taken meanwhile);
// ENOTSUP when neither way works here.
int createWhole(const QByteArray& path, const QByteArray& folder, mode_t mode)
{
    const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0) {
        ::fchmod(fd, mode);  // the umask took bits away at the open
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        const int linked = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW);
        const int e = errno;
        ::close(fd);
        if (linked == 0)
            return 0;
        if (e == EEXIST || e == EACCES || e == ENOSPC || e == EDQUOT || e == EROFS)
            return e;
    }
    QByteArray tmp = folder + "/.twp-new.XXXXXX";
    const int tfd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (tfd < 0)
        return errno;
    ::fchmod(tfd, mode);
    ::close(tfd);
    const int linked = ::link(tmp.constData(), path.constData());
    const int e = errno;
    ::unlink(tmp.constData());
    return linked == 0 ? 0 : (e == EPERM || e == EOPNOTSUPP ? ENOTSUP : e);
}

// open(2) with O_CREAT in a shared folder: a file it creates is made whole first (createWhole).
int openShared(const QByteArray& p, const QString& folder, int flags, mode_t mode)
{
    const int plain = flags & ~(O_CREAT | O_EXCL);
    for (;;) {
        if (!(flags & O_EXCL)) {
            const int fd = ::open(p.constData(), plain);
            if (fd >= 0 || errno != ENOENT)
                return fd;
        }
        const int made = createWhole(p, native(folder), mode);
        if (made == ENOTSUP)
            return ::open(p.constData(), flags, mode);
        if (made == EEXIST && !(flags & O_EXCL))
            continue;  // another process made it meanwhile: open that one
        if (made != 0) {
            errno = made;
            return -1;
        }
        // Made by this call, so O_EXCL is met; opened as asked (a link put there meanwhile fails
        // the open with ELOOP when O_NOFOLLOW asks it to).
        const int fd = ::open(p.constData(), plain);
        if (fd >= 0 || errno != ENOENT)
            return fd;
    }
}

}  // namespace

int openDataFile(const QString& path, int flags)
{
    const QByteArray p = native(path);
    flags |= O_NOFOLLOW;
    if (!(flags & O_CREAT))
        return ::open(p.constData(), flags);
    const QString folder = parentOf(path);
    const mode_t mode = fileModeIn(folder);
    if (sharedFolder(folder))
        return openShared(p, folder, flags, mode);
    const int plain = flags & ~(O_CREAT | O_EXCL);
    for (;;) {
        if (!(flags & O_EXCL)) {
            const int fd = ::open(p.constData(), plain);
            if (fd >= 0 || errno != ENOENT)
                return fd;
        }
        const int fd = ::open(p.constData(), plain | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
            ::fchmod(fd, mode);  // the umask took bits away at the open; no one else may open it
            return fd;
        }
        if (errno != EEXIST || (flags & O_EXCL))
            return -1;
        // Another process created it meanwhile: open that one. (A symbolic link there, dangling
        // or not, fails the plain open with ELOOP and ends the loop.)
    }
}

int openCreatingWhole(const char* path, int flags, mode_t mode)
{
    if (!(flags & O_CREAT))
        return ::open(path, flags);
    const QByteArray p(path);
    const QString folder = parentOf(QFile::decodeName(p));
    if (!sharedFolder(folder))
        return ::open(path, flags, mode);
    return openShared(p, folder, flags, fileModeIn(folder));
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

bool protectFile(const QString& path, int fd)
{
    const mode_t mode = fileModeIn(parentOf(path));
    if (fd >= 0)
        return ::fchmod(fd, mode) == 0;
    return ::chmod(native(path).constData(), mode) == 0;
}

}  // namespace platform::folders
