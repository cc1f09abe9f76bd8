#include "platform/registry/hive_file.h"

#include "platform/folders/data_modes.h"
#include "platform/process/file_lock.h"
#include "platform/registry/reg_format.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform::reg {

namespace {

using platform::proc::LockKind;

// The whole file, when it holds no more than kMaxHiveBytes; false with errno EFBIG when it holds
// more (it may grow while it is read), and nothing read is kept.
bool readAll(int fd, QByteArray& out)
{
    out.clear();
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return false;
    // Read into a buffer of the file's size: a large hive costs its size once, not a doubling.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > kMaxHiveBytes) {
        errno = EFBIG;
        return false;
    }
    if (st.st_size > 0)
        out.reserve(qsizetype(st.st_size) + 1);
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (out.size() + n > kMaxHiveBytes) {
            out = QByteArray();
            errno = EFBIG;
            return false;
        }
        out.append(buf, n);
    }
}

bool writeAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Gives the new hive (fd) the group the old one (old) had, so that the members of a shared folder's
// group keep their access whoever rewrote it. (Its mode, that of a new file of its folder, it had
// from its first moment.) The group stays the folder's when this user is not in the old one.
void keepGroup(int fd, const struct stat& old)
{
    struct stat now {};
    if (::fstat(fd, &now) == 0 && now.st_gid != old.st_gid && ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
        // Not a member of that group: the folder's group stays.
    }
}

// Writes a temporary file beside path and renames it over path; the caller holds the locks.
// Answers the new file's descriptor (open), or -1.
int replaceFile(const QString& path, const QByteArray& data, const struct stat& old)
{
    // Owner only, or the group's in a prepared shared folder, from its first moment; held while it
    // is written, so that a rewrite killed half-way leaves it to a later clean-up.
    QString made;
    const int fd = platform::folders::createTemporaryBeside(path, "new", &made);
    const QByteArray tmp = QFile::encodeName(made);
    if (fd < 0) {
        const int e = errno;
        qWarning("registry file %s: cannot make a temporary file: %s", qPrintable(path), std::strerror(e));
        errno = e;
        return -1;
    }
    keepGroup(fd, old);
    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    int e = errno;
    if (ok && ::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        ::unlink(tmp.constData());
        ::close(fd);
        qWarning("registry file %s cannot be written: %s", qPrintable(path), std::strerror(e));
        errno = e;
        return -1;
    }
    // The hive now: readers lock it themselves.
    while (::flock(fd, LOCK_UN) != 0 && errno == EINTR) {}
    return fd;
}

// Whether the file fd holds exactly text, read in pieces rather than as a second copy of it.
bool holdsText(int fd, const QByteArray& text)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size != text.size())
        return false;
    char buf[65536];
    for (qsizetype at = 0; at < text.size();) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || std::memcmp(buf, text.constData() + at, size_t(std::min<qsizetype>(n, text.size() - at))) != 0)
            return false;
        at += n;
    }
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
        && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool validPath(const QStringList& path)
{
    for (const QString& name : path)
        if (!isValidKeyName(name))
            return false;
    return true;
}

Status applyChange(KeyNode& top, const Batch::Change& c, bool& changed)
{
    QStringList path = splitKeyPath(c.key);
    switch (c.op) {
    case Batch::Op::CreateKey:
        if (!validPath(path) || path.size() > kMaxKeyDepth)
            return Status::Failed;
        top.ensure(path, &changed);
        return Status::Ok;
    case Batch::Op::DeleteKey: {
        if (path.isEmpty())
            return Status::Failed;
        const QString name = path.takeLast();
        KeyNode* parent = top.find(path);
        if (!parent || !parent->removeChild(name))
            return Status::NotFound;
        changed = true;
        return Status::Ok;
    }
    case Batch::Op::WriteValue: {
        KeyNode* k = top.find(path);
        if (!k)
            return Status::NotFound;
        if (k->setValue(c.name, c.value))
            changed = true;
        return Status::Ok;
    }
    case Batch::Op::DeleteValue: {
        KeyNode* k = top.find(path);
        if (!k || !k->removeValue(c.name))
            return Status::NotFound;
        changed = true;
        return Status::Ok;
    }
    }
    return Status::Failed;
}

// Drops the lock of a descriptor that stays open.
void unlock(int fd)
{
    while (::flock(fd, LOCK_UN) != 0 && errno == EINTR) {}
}

}  // namespace

HiveFile::~HiveFile() { forget(); }

void HiveFile::setProblem(const QString& path, const char* what, int error)
{
    const QString text = QStringLiteral("The registry file %1 cannot be %2: %3.")
                             .arg(path, QLatin1String(what), platform::folders::openFailure(path, error));
    if (text != m_problem)
        qWarning("%s", qPrintable(text));
    m_problem = text;
}

void HiveFile::setLockProblem(const QString& path, int error)
{
    const QString lock = lockPath(path);
    const QString text = QStringLiteral("The lock file %1 of the registry file %2 cannot be opened: %3.")
                             .arg(lock, path, platform::folders::openFailure(lock, error));
    if (text != m_problem)
        qWarning("%s", qPrintable(text));
    m_problem = text;
}

void HiveFile::setTooDeep(const QString& path, const QString& section)
{
    const QString text = section.isEmpty()
        ? QString()
        : QStringLiteral("The registry file %1 holds a key more than %2 levels deep, which is not read: "
                         "[%3]. The key is left in the file as it stands; the rest of the file is read.")
              .arg(path)
              .arg(kMaxKeyDepth)
              .arg(section);
    if (!text.isEmpty() && text != m_tooDeep)
        qWarning("%s", qPrintable(text));
    m_tooDeep = text;
}

void HiveFile::refuseTooLarge(const QString& path, qint64 size, bool written)
{
    forget();
    const QString text = QStringLiteral(
                             "The registry file %1 is not %2: it %3 %4 bytes, more than the %5 bytes (%6 MiB) a "
                             "registry file may hold. It is left as it stands.")
                             .arg(path, QLatin1String(written ? "written" : "read"),
                                  QLatin1String(written ? "would hold" : "holds"))
                             .arg(size)
                             .arg(kMaxHiveBytes)
                             .arg(kMaxHiveBytes >> 20);
    if (text != m_problem)
        qWarning("%s", qPrintable(text));
    m_problem = text;
}

void HiveFile::forget()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
    const bool large = m_layout.sizeHint >= (qint64(1) << 20);
    m_tree = KeyNode();
    m_layout = HiveLayout();
    // The many small pieces of a large tree would otherwise stay with the process for the session.
    if (large)
        ::malloc_trim(0);
}

bool HiveFile::holds(const QString& path, const struct stat& st) const
{
    return m_fd >= 0 && m_path == path && sameFile(m_stat, st);
}

void HiveFile::take(const QString& path, int fd, const struct stat& st, QByteArray text)
{
    forget();
    ParsedHive parsed = parseHive(text, m_root);
    text.clear();  // the tree holds what a rewrite keeps of it
    m_tree = std::move(parsed.root);
    m_layout = std::move(parsed.layout);
    setTooDeep(path, parsed.tooDeep);
    m_path = path;
    m_fd = fd;
    m_stat = st;
}

const KeyNode* HiveFile::read(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        if (errno == ENOENT) {
            forget();
            m_problem.clear();
            m_tooDeep.clear();
            return &m_empty;
        }
        setProblem(path, "opened", errno);
        return nullptr;
    }
    if (S_ISLNK(st.st_mode)) {
        // Never read through: a link could show another user's file as our registry.
        setProblem(path, "opened", ELOOP);
        return nullptr;
    }
    if (st.st_size > kMaxHiveBytes) {
        refuseTooLarge(path, st.st_size, false);
        return nullptr;
    }
    if (holds(path, st))
        return &m_tree;

    // Without a lock file there is no writer of that kind yet; a missing one is not made by a read.
    const int lockFd = platform::proc::openLocked(lockPath(path), {LockKind::Shared, true, false, false});
    if (lockFd < 0 && errno == ELOOP) {
        // A link in the lock file's place: no change can be made under it, and what is read now
        // could not be taken out again. Refused like the hive itself.
        setLockProblem(path, ELOOP);
        return nullptr;
    }
    const int fd = platform::proc::openLocked(path, {LockKind::Shared, true, false, false});
    if (fd < 0) {
        const int e = errno;
        platform::proc::closeLocked(lockFd);
        if (e == ENOENT) {
            forget();
            m_problem.clear();
            m_tooDeep.clear();
            return &m_empty;
        }
        setProblem(path, "opened", e);
        return nullptr;
    }
    QByteArray text;
    const bool ok = readAll(fd, text) && ::fstat(fd, &st) == 0;
    const int e = errno;
    unlock(fd);
    platform::proc::closeLocked(lockFd);
    if (!ok) {
        ::close(fd);
        if (e == EFBIG)
            refuseTooLarge(path, qMax<qint64>(st.st_size, kMaxHiveBytes + 1), false);
        else
            setProblem(path, "read", e);
        return nullptr;
    }
    take(path, fd, st, std::move(text));
    m_problem.clear();
    return &m_tree;
}

std::vector<Status> HiveFile::apply(const QString& path, const Batch& batch)
{
    std::vector<Status> failed(batch.size(), Status::Failed);
    platform::folders::makeDataPath(QFileInfo(path).absolutePath());
    const int lockFd = platform::proc::openLocked(lockPath(path), {LockKind::Exclusive, true, true, false});
    if (lockFd < 0) {
        setLockProblem(path, errno);
        return failed;
    }
    int fd = platform::proc::openLocked(path, {LockKind::Exclusive, true, true, true});
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        setProblem(path, "opened", errno);
        platform::proc::closeLocked(fd);
        platform::proc::closeLocked(lockFd);
        return failed;
    }
    if (!holds(path, st)) {
        QByteArray text;
        // The tree's file is kept open through a second descriptor: fd goes at the end with the
        // hive's lock.
        const int keep = readAll(fd, text) ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
        if (keep < 0) {
            if (errno == EFBIG)
                refuseTooLarge(path, qMax<qint64>(st.st_size, kMaxHiveBytes + 1), false);
            else
                setProblem(path, "read", errno);
            platform::proc::closeLocked(fd);
            platform::proc::closeLocked(lockFd);
            return failed;
        }
        take(path, keep, st, std::move(text));
    }
    m_problem.clear();
    if (!m_swept) {
        // What a rewrite killed half-way left (its temporary file); one that runs holds its own.
        platform::folders::removeLeftovers(QFileInfo(path).absolutePath());
        m_swept = true;
    }

    std::vector<Status> out;
    out.reserve(batch.size());
    bool changed = false;
    for (const Batch::Change& c : batch.changes())
        out.push_back(applyChange(m_tree, c, changed));
    if (changed) {
        QByteArray text = writeHive(m_tree, m_root, m_layout);
        if (text.size() > kMaxHiveBytes) {
            // Written, it could not be read again: the file stays as it was, and the tree, which
            // holds the changes, goes.
            const qint64 size = text.size();
            text = QByteArray();
            refuseTooLarge(path, size, true);
            out = failed;
        } else if (!holdsText(m_fd, text)) {
            const int newFd = replaceFile(path, text, st);
            if (newFd >= 0 && ::fstat(newFd, &st) == 0) {
                ::close(m_fd);
                m_fd = newFd;
                m_stat = st;
                m_layout.sizeHint = text.size();
            } else {
                setProblem(path, "written", errno);
                if (newFd >= 0)
                    ::close(newFd);
                forget();  // the tree holds changes the file does not
                out = failed;
            }
        }
    }
    unlock(fd);
    platform::proc::closeLocked(fd);
    platform::proc::closeLocked(lockFd);  // only now: the next writer must read what we wrote
    return out;
}

}  // namespace platform::reg
