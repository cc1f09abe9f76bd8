#include "platform/folders/data_modes.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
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

// Whether the file system refused an unnamed file or its linking for want of the feature (rather
// than for a cause that the named way would meet just the same).
bool unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT; }

// Gives the unnamed file fd the name p. 0, or the errno of the failure.
int linkIn(int fd, const QByteArray& p)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, p.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// The descriptor made for createFile, with the status flags asked.
int asAsked(int fd, int flags)
{
    if (const int status = flags & (O_APPEND | O_NONBLOCK))
        ::fcntl(fd, F_SETFL, status);
    if (!(flags & O_CLOEXEC))
        ::fcntl(fd, F_SETFD, 0);
    return fd;
}

// createFile, with an exclusive flock on the file from before it has a name when locked.
int create(const QByteArray& p, int flags, mode_t mode, bool locked)
{
    const QByteArray folder = native(parentOf(QFile::decodeName(p)));
    // Made unnamed, given its mode (the umask took bits away at the open) and its lock, then linked
    // in: whoever finds the name finds the file as it is to be.
    if (locked || (mode & 077) != 0) {
        const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (fd >= 0) {
            int e = ::fchmod(fd, mode) == 0 ? 0 : errno;
            if (e == 0 && locked && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
                e = errno;
            if (e == 0)
                e = linkIn(fd, p);
            if (e == 0)
                return asAsked(fd, flags);
            ::close(fd);
            if (!unsupported(e)) {
                errno = e;
                return -1;
            }
        } else if (!unsupported(errno)) {
            return -1;
        }
        if ((mode & 077) != 0) {
            // No unnamed files here: made under a temporary name of its own, given its mode and
            // its lock, then linked in under its own name.
            QByteArray tmp = folder + "/.twp-new.XXXXXX";
            const int tfd = ::mkostemp(tmp.data(), O_CLOEXEC);
            if (tfd < 0)
                return -1;
            int e = ::fchmod(tfd, mode) == 0 ? 0 : errno;
            if (e == 0 && locked && ::flock(tfd, LOCK_EX | LOCK_NB) != 0)
                e = errno;
            if (e == 0 && ::link(tmp.constData(), p.constData()) != 0)
                e = errno;
            ::unlink(tmp.constData());
            if (e != 0) {
                ::close(tfd);
                errno = e;
                return -1;
            }
            return asAsked(tfd, flags);
        }
    }
    // The owner's alone: the umask can only take bits away, and no other user can open the file
    // meanwhile to see it otherwise.
    const int access = (flags & O_ACCMODE) == O_RDONLY ? O_RDWR : (flags & O_ACCMODE);
    const int fd = ::open(p.constData(), access | O_CLOEXEC | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd < 0)
        return -1;
    ::fchmod(fd, mode);
    if (locked)
        ::flock(fd, LOCK_EX | LOCK_NB);
    return asAsked(fd, flags);
}

// open(2) that makes a missing file with createFile and the mode of a new file in its folder.
int openOrCreate(const QByteArray& p, int flags)
{
    if (!(flags & O_CREAT))
        return ::open(p.constData(), flags);
    const mode_t mode = fileModeIn(parentOf(QFile::decodeName(p)));
    const int plain = flags & ~(O_CREAT | O_EXCL);
    for (;;) {
        if (!(flags & O_EXCL)) {
            const int fd = ::open(p.constData(), plain);
            if (fd >= 0 || errno != ENOENT)
                return fd;
        }
        const int fd = create(p, flags, mode, false);
        if (fd >= 0 || errno != EEXIST || (flags & O_EXCL))
            return fd;
        // Another process created it meanwhile: open that one. (A symbolic link there, dangling
        // or not, fails the plain open with ELOOP when O_NOFOLLOW asks it to, and ends the loop.)
    }
}

// Whether name is one that createTemporaryBeside gives: ".<name>.<purpose>-<pid>-<n>.tmp".
bool temporaryName(const QString& name)
{
    static const QRegularExpression form(QStringLiteral("^\\..+\\.[a-z]+-[0-9]+-[0-9]+\\.tmp$"));
    return form.match(name).hasMatch();
}

}  // namespace

int createFile(const QString& path, int flags, mode_t mode) { return create(native(path), flags, mode, false); }

int openDataFile(const QString& path, int flags) { return openOrCreate(native(path), flags | O_NOFOLLOW); }

int openCreatingWhole(const char* path, int flags, mode_t) { return openOrCreate(QByteArray(path), flags); }

int createTemporaryBeside(const QString& path, const char* purpose, QString* made)
{
    static QAtomicInt counter;
    const QFileInfo fi(path);
    for (;;) {
        const QString name = fi.absolutePath()
            + QStringLiteral("/.%1.%2-%3-%4.tmp")
                  .arg(fi.fileName(), QLatin1String(purpose))
                  .arg(::getpid())
                  .arg(counter.fetchAndAddRelaxed(1));
        const int fd = create(native(name), O_RDWR | O_CLOEXEC, fileModeIn(fi.absolutePath()), true);
        // A name taken is what an earlier process of the same number left: the next one is free.
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd >= 0 && made)
            *made = name;
        return fd;
    }
}

void removeLeftovers(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!temporaryName(name))
            continue;
        const QByteArray path = native(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // The step that makes it holds it locked while it runs; the lock went with a killed one.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // What SQLite kept beside a database built in it first, the file itself last: while
            // the file is there, the next clean-up still finds them.
            for (const char* suffix : {"-journal", "-wal", "-shm"})
                ::unlink((path + suffix).constData());
            ::unlink(path.constData());
        }
        ::close(fd);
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

}  // namespace platform::folders
