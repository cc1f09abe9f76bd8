/*
 * Decides whether a serial device is in use and marks it as taken while it is being tested.
 * port_use gathers the evidence without opening the device: its file type, its lock file and the
 * kernel's list of file locks. UucpLock then creates the lock file that port_use looks for, so
 * other programs that honour such files see the device as busy. Both sides share the same naming
 * and the same reading of process numbers.
 */
#include "twp/settings/port_guard.h"

#include "platform/folders/data_modes.h"

#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace settings {

namespace {

bool process_lives(long pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and just tests whether the process exists. EPERM means that it
    // exists but belongs to someone else, so it counts as alive.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QByteArray read_small(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(64);
}

bool flocked(const struct stat& st, const QString& procLocks)
{
    QFile f(procLocks);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // "1: FLOCK  ADVISORY  WRITE 1234 00:05:7 0 EOF": the device's file system (major and minor
    // in hex) and its inode.
    const QString wanted = QStringLiteral("%1:%2:%3")
                               .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                               .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                               .arg(qulonglong(st.st_ino));
    QTextStream in(&f);
    for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Whole fields are compared, so a wanted 00:05:7 does not match 00:05:77.
        for (const QString& p : parts)
            if (p.compare(wanted, Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

}  // namespace

QString uucp_lock_name(const QString& device)
{
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    else
        name = name.section(QLatin1Char('/'), -1);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

long uucp_lock_pid(const QByteArray& content)
{
    // Text is tried before binary, so the four bytes "123" and a line feed read as process 123
    // rather than as a binary number.
    const QByteArray text = content.trimmed();
    bool ok = false;
    const long pid = text.toLong(&ok);
    if (ok)
        return pid > 0 ? pid : 0;
    if (content.size() == 4) {
        qint32 binary = 0;
        std::memcpy(&binary, content.constData(), 4);
        return binary > 0 ? binary : 0;
    }
    return 0;
}

PortUse port_use(const QString& device, const PortLockPlaces& places)
{
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0)
        return PortUse::Missing;
    if (!S_ISCHR(st.st_mode))
        return PortUse::NotADevice;
    const QString lock = places.lock_folder + QLatin1Char('/') + uucp_lock_name(device);
    // A lock file alone does not block the port: if its process has ended, or it names none, the
    // check goes on to the kernel's locks.
    if (QFile::exists(lock) && process_lives(uucp_lock_pid(read_small(lock))))
        return PortUse::Locked;
    if (flocked(st, places.proc_locks))
        return PortUse::Held;
    return PortUse::Free;
}

UucpLock::UucpLock(const QString& device, const QString& lockFolder)
    : m_path(lockFolder + QLatin1Char('/') + uucp_lock_name(device))
{
    const QByteArray path = QFile::encodeName(m_path);
    // Two rounds suffice for a stale lock: the first finds it and removes it, the second creates
    // the new file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Readable by every user's programs, which read the process number in it to honour the lock,
        // whatever the umask.
        const int fd = platform::folders::createFile(m_path, O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // Process 1234 is written as six blanks, 1234 and a line feed, 11 bytes in all.
            const QByteArray content = QByteArray::number(qlonglong(::getpid())).rightJustified(10, ' ') + '\n';
            const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
            ::close(fd);
            m_taken = written;
            // A partly written file could name a wrong process, so it is removed and the lock
            // counts as not taken.
            if (!written)
                ::unlink(path.constData());
            return;
        }
        if (errno != EEXIST)
            return;  // the folder is not ours to write: test without the lock file
        if (process_lives(uucp_lock_pid(read_small(m_path)))) {
            m_busy = true;
            return;
        }
        ::unlink(path.constData());  // left by a process that has ended
    }
}

UucpLock::~UucpLock()
{
    // Without this test, a busy lock's destructor would delete the file of the process that holds
    // it.
    if (m_taken)
        ::unlink(QFile::encodeName(m_path).constData());
}

}  // namespace settings
