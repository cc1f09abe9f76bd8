#include "platform/db/db_file.h"

#include "platform/db/db_error.h"
#include "platform/folders/data_modes.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform::db {

namespace {
QByteArray native(const QString& p) { return QFile::encodeName(p); }

[[noreturn]] void raiseOpenError(int e, const QString& path)
{
    if (e == ELOOP)
        throw DbError(Condition::Other,
                      QStringLiteral("The database file '%1' cannot be opened: %2.")
                          .arg(path, platform::folders::openFailure(path, e)));
    if (e == ENOENT || e == ENOTDIR)
        throw DbError(Condition::NotADatabase, QStringLiteral("Could not find file '%1'.").arg(path));
    throw DbError(Condition::DiskIO,
                  QStringLiteral("Disk or network error: cannot read '%1' (%2).")
                      .arg(path, QString::fromLocal8Bit(std::strerror(e))));
}
}  // namespace

FileLock& FileLock::operator=(FileLock&& o) noexcept
{
    if (this != &o) {
        release();
        m_fd = o.m_fd;
        o.m_fd = -1;
    }
    return *this;
}

FileLock FileLock::acquire(const QString& path, Mode mode)
{
    const QByteArray p = native(path);
    // A compaction may rename a new file over path between our open and our lock; then the lock
    // sits on the old file and a later compaction would not see us. Check and try again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Never through a link in the file's place: in a shared folder it could lead to another
        // user's file.
        const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            raiseOpenError(errno, path);
        if (::flock(fd, (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
            const int e = errno;
            ::close(fd);
            if (e == EWOULDBLOCK || e == EINTR)
                throw DbError(Condition::Locked, QStringLiteral("Could not use '%1'; file already in use.").arg(path));
            raiseOpenError(e, path);
        }
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::lstat(p.constData(), &named) == 0 && held.st_ino == named.st_ino
            && held.st_dev == named.st_dev) {
            FileLock l;
            l.m_fd = fd;
            return l;
        }
        ::close(fd);
    }
    throw DbError(Condition::Locked, QStringLiteral("Could not use '%1'; file already in use.").arg(path));
}

void FileLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);  // closing the descriptor drops the flock
    m_fd = -1;
}

int createBuildFile(const QString& path, const char* purpose, QString& made)
{
    const int fd = platform::folders::createTemporaryBeside(path, purpose, &made);
    if (fd < 0)
        throw DbError(Condition::DiskIO,
                      QStringLiteral("Disk or network error: cannot create a file beside '%1' (%2).")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    return fd;
}

void syncFile(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        raiseOpenError(errno, path);
    const int rc = ::fsync(fd);
    const int e = errno;
    ::close(fd);
    if (rc != 0)
        throw DbError(Condition::DiskIO,
                      QStringLiteral("Disk or network error writing '%1' (%2).")
                          .arg(path, QString::fromLocal8Bit(std::strerror(e))));
}

void syncFolderOf(const QString& path)
{
    const int fd = ::open(native(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool renameFile(const QString& from, const QString& to, bool noReplace)
{
    const QByteArray f = native(from), t = native(to);
    if (!noReplace)
        return ::rename(f.constData(), t.constData()) == 0;
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: link() refuses an existing name just the same.
    if (::link(f.constData(), t.constData()) != 0)
        return false;
    ::unlink(f.constData());
    return true;
}

void removeDatabaseFiles(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        ::unlink(native(path + QLatin1String(suffix)).constData());
}

void closeAside(int fd)
{
    if (fd < 0)
        return;
    try {
        // Nothing waits for it, nor needs to: a process that ends first closes it all the same.
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);  // no thread to be had: close it here
    }
}

void checkHeader(int fd, const QString& path)
{
    char head[16] = {};
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    if (n < 0)
        raiseOpenError(errno, path);
    if (n != ssize_t(sizeof head) || std::memcmp(head, "SQLite format 3\0", 16) != 0)
        throw DbError(Condition::NotADatabase, QStringLiteral("Unrecognized database format '%1'.").arg(path));
}

}  // namespace platform::db
