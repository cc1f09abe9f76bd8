/*
 * Mounts a size-limited tmpfs below a temporary folder, uses up its space on demand and can turn
 * it read-only. The constructor leaves either a mount or a reason in m_why. fill and makeReadOnly
 * share the descriptor m_filler: its unnamed file holds the space taken, so closing it gives that
 * space back.
 */
#include "tests/support/lib/small_mount.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace twtest {

namespace {

QByteArray native(const QString& p) { return QFile::encodeName(p); }

}  // namespace

SmallMount::SmallMount(qint64 bytes)
{
    if (::geteuid() != 0) {
        m_why = QStringLiteral("a small file system is a tmpfs, which only root can mount");
        return;
    }
    QDir().mkdir(path());
    const QByteArray size = "size=" + QByteArray::number(bytes);
    if (::mount("tmpfs", native(path()).constData(), "tmpfs", 0, size.constData()) != 0) {
        m_why = QStringLiteral("no tmpfs could be mounted: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
}

SmallMount::~SmallMount()
{
    if (m_filler >= 0)
        ::close(m_filler);
    // A lazy unmount detaches the folder even while files on it are open. It runs before m_dir is
    // destroyed, which removes the folder around it.
    if (m_mounted)
        ::umount2(native(path()).constData(), MNT_DETACH);
}

bool SmallMount::fill(qint64 left)
{
    struct statvfs fs {};
    if (::statvfs(native(path()).constData(), &fs) != 0)
        return false;
    const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
    if (free <= left)
        return true;
    // An unnamed file, so that the stick's listing shows only what the test put there.
    if (m_filler < 0)
        m_filler = ::open(native(path()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    struct stat st {};
    // fallocate takes real pages from the file's present end, so a later call adds to an earlier
    // one. With 1048576 bytes free and left 8192, it takes 1040384.
    return m_filler >= 0 && ::fstat(m_filler, &st) == 0
        && ::fallocate(m_filler, 0, st.st_size, (free - left) / 4096 * 4096) == 0;
}

bool SmallMount::makeReadOnly()
{
    // A file open for writing would keep the mount writable.
    if (m_filler >= 0)
        ::close(m_filler);
    m_filler = -1;
    return ::mount("tmpfs", native(path()).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace twtest
