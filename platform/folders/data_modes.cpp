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
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::folders {

namespace {

QByteArray native(const QString& p) { return QFile::encodeName(p); }

QString parentOf(const QString& path) { return QFileInfo(QDir::cleanPath(path)).absolutePath(); }

QString nameOf(const QByteArray& p) { return QFileInfo(QFile::decodeName(p)).fileName(); }

// Whether the file system refused an unnamed file or its linking for want of the feature (rather
// than for a cause that the named way would meet just the same).
bool unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT; }

// A name of the leftover form in folder, for a temporary of the file or folder `of`:
// ".<of>.<purpose>-<pid>-<n>.tmp", never given twice by a process.
QByteArray leftoverName(const QByteArray& folder, const QString& of, const char* purpose)
{
    static QAtomicInt counter;
    return folder + '/'
        + native(QStringLiteral(".%1.%2-%3-%4.tmp")
                     .arg(of, QLatin1String(purpose))
                     .arg(::getpid())
                     .arg(counter.fetchAndAddRelaxed(1)));
}

// Whether name has the leftover form (of the file or folder `of`, when given).
bool leftoverForm(const QString& name, const QString& of)
{
    static const QRegularExpression form(QStringLiteral("^\\..+\\.[a-z]+-[0-9]+-[0-9]+\\.tmp$"));
    if (!of.isEmpty() && !name.startsWith(QLatin1Char('.') + of + QLatin1Char('.')))
        return false;
    return form.match(name).hasMatch();
}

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

// An exclusive flock on fd without waiting: 0, EWOULDBLOCK when another holds it, or what else the
// file system answered (one that keeps no locks: nobody else can hold it either).
int hold(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

// Whether the name p still leads to the file or folder open as fd.
bool stillNamed(int fd, const QByteArray& p)
{
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::lstat(p.constData(), &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
}

// Gives the file just made as fd its mode (the umask took bits away at the open): 0, or the errno
// of the failure. A file system that keeps no mode of its own for each file (FAT: one the mount
// decides for all) refuses any change, with ENOSYS through FUSE, EPERM or EOPNOTSUPP otherwise (the
// file is the caller's, so the right to change it is not what is missing): there the file has the
// file system's mode, as every other file there has.
int givenMode(int fd, mode_t mode)
{
    if (::fchmod(fd, mode) == 0)
        return 0;
    return errno == ENOSYS || errno == EPERM || errno == EOPNOTSUPP ? 0 : errno;
}

// A file of folder without a name, with mode whatever the umask, held with an exclusive flock when
// asked: -1 (errno set) when it cannot be made.
int unnamedIn(const QByteArray& folder, mode_t mode, bool held)
{
    const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    int e = givenMode(fd, mode);
    if (e == 0 && held && hold(fd) != 0)
        e = errno;
    if (e != 0) {
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// Where a file system has no unnamed files, the name of a temporary comes before its lock: a
// clean-up that finds it meanwhile holds it and takes its name. Once held, the name is checked to
// lead to it still; -1 with EAGAIN when it was taken (the caller makes the next), with errno when
// it could not be made.
int namedThenHeld(const QByteArray& p, mode_t mode)
{
    const int fd = ::open(p.constData(), O_RDWR | O_CLOEXEC | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd < 0)
        return -1;
    const int locked = hold(fd);
    int e = 0;
    if (locked == EWOULDBLOCK || (locked == 0 && !stillNamed(fd, p))) {
        // A clean-up took the name (and goes on to remove it, or already has).
        e = EAGAIN;
    } else if ((e = givenMode(fd, mode)) != 0) {
        // Ours, held: its name goes with it, while it is still held.
        ::unlink(p.constData());
    }
    if (e != 0) {
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// A temporary beside `of` in folder, held from before it has a name where the file system allows:
// unnamed (made empty) when `unnamed` is asked, or else linked in under a name of the leftover form
// (made). -1 (errno set) when it cannot be made.
int heldTemporary(const QByteArray& folder, const QString& of, const char* purpose, mode_t mode, bool unnamed,
                  QByteArray& made)
{
    made.clear();
    int fd = unnamedIn(folder, mode, true);
    if (fd < 0 && !unsupported(errno))
        return -1;
    if (fd >= 0 && unnamed)
        return fd;
    for (;;) {
        const QByteArray name = leftoverName(folder, of, purpose);
        if (fd >= 0) {
            const int e = linkIn(fd, name);
            if (e == 0) {
                made = name;
                return fd;
            }
            if (e == EEXIST)
                continue;
            ::close(fd);
            fd = -1;
            if (!unsupported(e)) {
                errno = e;
                return -1;
            }
        }
        // No unnamed files here.
        const int named = namedThenHeld(name, mode);
        if (named >= 0) {
            made = name;
            return named;
        }
        if (errno != EEXIST && errno != EAGAIN)
            return -1;
    }
}

// An empty folder beside `of` in folder under a name of the leftover form, held (fd) until it is put
// in place. A folder cannot be made unnamed: a clean-up that finds it before it is held takes it,
// and the next is made. The name, or empty (errno set) when none could be made.
QByteArray heldTemporaryFolder(const QByteArray& folder, const QString& of, const char* purpose, int& fd)
{
    for (;;) {
        const QByteArray name = leftoverName(folder, of, purpose);
        if (::mkdir(name.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT)
                continue;
            const int e = errno;
            ::rmdir(name.constData());
            errno = e;
            return {};
        }
        const int locked = hold(fd);
        if (locked != EWOULDBLOCK && (locked != 0 || stillNamed(fd, name)))
            return name;
        ::close(fd);
        fd = -1;
    }
}

// createFile.
int create(const QByteArray& p, int flags, mode_t mode)
{
    if ((mode & 077) != 0) {
        // Made unnamed and given its mode (the umask took bits away at the open), then linked in:
        // whoever finds the name finds the file as it is to be.
        const QByteArray folder = native(parentOf(QFile::decodeName(p)));
        const int fd = unnamedIn(folder, mode, false);
        if (fd >= 0) {
            const int e = linkIn(fd, p);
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
        // No unnamed files here: made under a temporary name of the leftover form, held, given its
        // mode, then linked in under its own name. A step killed before the temporary name went
        // leaves it unheld, and a clean-up of the folder (or the next making of this file) takes
        // it away.
        removeLeftovers(QFile::decodeName(folder), nameOf(p));
        QByteArray tmp;
        const int tfd = heldTemporary(folder, nameOf(p), "new", mode, false, tmp);
        if (tfd < 0)
            return -1;
        const int e = ::link(tmp.constData(), p.constData()) == 0 ? 0 : errno;
        ::unlink(tmp.constData());
        // The file is the caller's now, to lock or not as it will.
        ::flock(tfd, LOCK_UN);
        if (e != 0) {
            ::close(tfd);
            errno = e;
            return -1;
        }
        return asAsked(tfd, flags);
    }
    // The owner's alone: the umask can only take bits away, and no other user can open the file
    // meanwhile to see it otherwise.
    const int access = (flags & O_ACCMODE) == O_RDONLY ? O_RDWR : (flags & O_ACCMODE);
    const int fd = ::open(p.constData(), access | O_CLOEXEC | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd < 0)
        return -1;
    givenMode(fd, mode);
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
        const int fd = create(p, flags, mode);
        if (fd >= 0 || errno != EEXIST || (flags & O_EXCL))
            return fd;
        // Another process created it meanwhile: open that one. (A symbolic link there, dangling
        // or not, fails the plain open with ELOOP when O_NOFOLLOW asks it to, and ends the loop.)
    }
}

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
        // member never finds it closed to the group. The temporary name has the leftover form and
        // the folder is held while it has it: one a step killed half-way left (empty, unheld) goes
        // at the next clean-up of the folder, or when this folder is made again.
        const QString name = QFileInfo(clean).fileName();
        removeLeftovers(parent, name);
        int fd = -1;
        const QByteArray tmp = heldTemporaryFolder(native(parent), name, "folder", fd);
        if (!tmp.isEmpty()) {
            ::fchmod(fd, mode);
            const int e = ::renameat2(AT_FDCWD, tmp.constData(), AT_FDCWD, p.constData(), RENAME_NOREPLACE) == 0
                ? 0
                : errno;
            if (e != 0)
                ::rmdir(tmp.constData());
            ::close(fd);
            if (e == 0)
                return true;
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

int createFile(const QString& path, int flags, mode_t mode) { return create(native(path), flags, mode); }

int openDataFile(const QString& path, int flags) { return openOrCreate(native(path), flags | O_NOFOLLOW); }

int openCreatingWhole(const char* path, int flags, mode_t) { return openOrCreate(QByteArray(path), flags); }

int createTemporaryBeside(const QString& path, const char* purpose, QString* made)
{
    const QFileInfo fi(path);
    QByteArray name;
    const int fd = heldTemporary(native(fi.absolutePath()), fi.fileName(), purpose, fileModeIn(fi.absolutePath()),
                                 false, name);
    if (fd >= 0 && made)
        *made = QFile::decodeName(name);
    return fd;
}

int createHeldTemporary(const QString& path, const char* purpose, mode_t mode, QString* made)
{
    const QFileInfo fi(path);
    QByteArray name;
    const int fd = heldTemporary(native(fi.absolutePath()), fi.fileName(), purpose, mode, true, name);
    if (made)
        *made = QFile::decodeName(name);
    return fd;
}

int nameHeldTemporary(int fd, const QString& path, const char* purpose, QString* made)
{
    const QFileInfo fi(path);
    for (;;) {
        const QByteArray name = leftoverName(native(fi.absolutePath()), fi.fileName(), purpose);
        const int e = linkIn(fd, name);
        if (e == EEXIST)
            continue;
        if (e == 0 && made)
            *made = QFile::decodeName(name);
        return e;
    }
}

QString createHeldFolder(const QString& path, const char* purpose, int& held)
{
    const QFileInfo fi(path);
    return QFile::decodeName(heldTemporaryFolder(native(fi.absolutePath()), fi.fileName(), purpose, held));
}

void removeLeftovers(const QString& folder, const QString& of)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!leftoverForm(name, of))
            continue;
        const QByteArray path = native(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // The step that makes it holds it locked while it runs; the lock went with a killed one.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (S_ISREG(st.st_mode)) {
                // What SQLite kept beside a database built in it first, the file itself last:
                // while the file is there, the next clean-up still finds them.
                for (const char* suffix : {"-journal", "-wal", "-shm"})
                    ::unlink((path + suffix).constData());
                ::unlink(path.constData());
            } else if (S_ISDIR(st.st_mode)) {
                // A step's work files, each a plain file or link (never followed), go with it.
                if (DIR* inside = ::fdopendir(::dup(fd))) {
                    while (const dirent* e = ::readdir(inside))
                        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                            ::unlinkat(::dirfd(inside), e->d_name, 0);
                    ::closedir(inside);
                }
                ::rmdir(path.constData());
            }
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
