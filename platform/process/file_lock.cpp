#include "platform/process/file_lock.h"

#include "platform/folders/data_modes.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform::proc {

int openLocked(const QString& path, const LockOptions& o)
{
    const QByteArray p = QFile::encodeName(path);
    // A file made here gets the mode of a new data file in its folder (owner only, or the group's
    // in a prepared shared folder).
    int flags = (o.writable ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    if (o.create)
        flags |= O_CREAT;
    const int op = (o.kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) | (o.wait ? 0 : LOCK_NB);
    for (;;) {
        const int fd = platform::folders::openDataFile(path, flags);
        if (fd < 0)
            return -1;
        int rc;
        do
            rc = ::flock(fd, op);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int e = errno;
            ::close(fd);
            errno = e;
            return -1;
        }
        struct stat held {
        }, named{};
        // The name itself, not what a link put there since would lead to.
        const int statErr = ::lstat(p.constData(), &named) == 0 ? 0 : errno;
        if (statErr == 0 && ::fstat(fd, &held) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;
        // Replaced or removed while we waited: the lock we got guards nothing any more.
        ::close(fd);
        if (statErr != 0 && (statErr != ENOENT || !o.create)) {
            errno = statErr;
            return -1;
        }
    }
}

int openExclusivePastLooks(const QString& path, const LockOptions& o)
{
    LockOptions exclusive = o;
    exclusive.kind = LockKind::Exclusive;
    exclusive.wait = false;
    for (int attempt = 0;; ++attempt) {
        const int fd = openLocked(path, exclusive);
        if (fd >= 0 || errno != EWOULDBLOCK || attempt >= 25)
            return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void closeLocked(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

}  // namespace platform::proc
