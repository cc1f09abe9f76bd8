#include "platform/process/named_lock.h"

#include "platform/process/file_lock.h"
#include "platform/process/runtime_dir.h"

#include <QFile>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform::proc {

QString NamedLock::pathFor(const QString& name) { return runtimePath(name, QStringLiteral(".lock")); }

LockResult NamedLock::acquire()
{
    if (held())
        return LockResult::Acquired;
    m_problem.clear();
    const QString path = pathFor(m_name);
    if (path.isEmpty()) {
        m_problem = runtimeDirProblem();
        return LockResult::Failed;
    }
    // heldByAnyone() holds a shared lock for a moment while it looks; a few short retries keep
    // such a look from being taken for another holder.
    const int fd = openExclusivePastLooks(path, {LockKind::Exclusive, false, true, true});
    if (fd >= 0) {
        m_fd = fd;
        m_path = path;
        return LockResult::Acquired;
    }
    if (errno == EWOULDBLOCK)
        return LockResult::Busy;
    const int e = errno;
    qWarning("lock %s cannot be taken: %s", qPrintable(path), std::strerror(e));
    m_problem =
        QStringLiteral("The lock file %1 cannot be used: %2.").arg(path, QString::fromLocal8Bit(std::strerror(e)));
    return LockResult::Failed;
}

void NamedLock::release()
{
    if (!held())
        return;
    // Removed while still held, so that a waiting taker notices the file is gone (openLocked
    // checks) instead of locking a file nobody else can see.
    ::unlink(QFile::encodeName(m_path).constData());
    closeLocked(m_fd);
    m_fd = -1;
    m_path.clear();
}

bool NamedLock::heldByAnyone(const QString& name)
{
    const QString path = pathFor(name);
    if (path.isEmpty())
        return false;
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int rc;
    do
        rc = ::flock(fd, LOCK_SH | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    const bool busy = rc != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

}  // namespace platform::proc
