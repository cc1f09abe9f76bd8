#include "platform/process/engine_lock.h"

#include "platform/folders/data_modes.h"
#include "platform/process/file_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::proc {

namespace {

// Why the lock file cannot be used, and what would put it right: a link is to be removed (the
// reason says so); any other file must have the mode of a new file of its folder, the group's in a
// shared folder and the owner's alone in a private one.
QString cannotUse(const QString& path, int error)
{
    QString text = QStringLiteral(
                       "The lock file %1, which shows whether the delivery engine runs, cannot be opened: %2.")
                       .arg(path, platform::folders::openFailure(path, error));
    if (error == ELOOP)
        return text;
    const QString folder = QFileInfo(path).absolutePath();
    return text
        + (platform::folders::sharedFolder(folder)
               ? QStringLiteral(" The file must have the group of its folder and mode 0660.")
               : QStringLiteral(" The file must belong to you and have mode 0600."));
}

}  // namespace

QString engineLockPath(const QString& globalDbFolder)
{
    return QDir::cleanPath(globalDbFolder) + QLatin1Char('/') + QLatin1String(kEngineLockFile);
}

EngineProbe probeEngine(const QString& globalDbFolder)
{
    const QString path = engineLockPath(globalDbFolder);
    // A link in its place (dangling or not) is no lock of ours: it cannot tell.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        return {EngineProbe::State::CannotTell, cannotUse(path, errno)};
    }
    int rc;
    do
        rc = ::flock(fd, LOCK_SH | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    const int e = errno;
    ::close(fd);
    if (rc == 0)
        return {};
    if (e == EWOULDBLOCK)
        return {EngineProbe::State::Running, {}};
    return {EngineProbe::State::CannotTell, cannotUse(path, e)};
}

LockResult EngineLock::acquire()
{
    if (held())
        return LockResult::Acquired;
    m_problem.clear();
    const int fd = openExclusivePastLooks(m_path, {LockKind::Exclusive, false, true, false});
    if (fd >= 0) {
        m_fd = fd;
        return LockResult::Acquired;
    }
    if (errno == EWOULDBLOCK)
        return LockResult::Busy;
    const int e = errno;
    qWarning("engine lock %s cannot be taken: %s", qPrintable(m_path), std::strerror(e));
    m_problem = cannotUse(m_path, e);
    return LockResult::Failed;
}

bool EngineLock::stillNamed() const
{
    if (!held())
        return false;
    struct stat mine {
    }, named{};
    return ::fstat(m_fd, &mine) == 0 && ::lstat(QFile::encodeName(m_path).constData(), &named) == 0
        && mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

LockResult EngineLock::retake()
{
    if (stillNamed())
        return LockResult::Acquired;
    release();
    return acquire();
}

void EngineLock::release()
{
    if (!held())
        return;
    closeLocked(m_fd);
    m_fd = -1;
}

}  // namespace platform::proc
