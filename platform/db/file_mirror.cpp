#include "platform/db/file_mirror.h"

#include "platform/db/db_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::db {

namespace {

// The thread wakes for this much new to copy rather than for every page SQLite writes.
constexpr off_t kCopyBatch = off_t(1) << 20;
// Large enough that the disk gets long runs, small enough that little is left for the flush.
constexpr off_t kWriteOutStep = off_t(8) << 20;
// The copy is written past the file cache: nobody reads it before it is complete, and its pages
// there would only add to what the kernel must write back while the compacted file is flushed.
// Such writes go in whole blocks from memory aligned alike.
constexpr off_t kDirectAlign = 4096;
constexpr off_t kDirectChunk = off_t(1) << 20;

// The files being followed, found by their inode when SQLite opens them.
struct Followed {
    FileMirror* mirror;
    dev_t dev;
    ino_t ino;
};
std::mutex g_followedMutex;
std::vector<Followed> g_followed;

FileMirror* followedAt(const char* path)
{
    struct stat st {};
    if (!path || ::stat(path, &st) != 0)
        return nullptr;
    std::lock_guard<std::mutex> hold(g_followedMutex);
    for (const Followed& f : g_followed)
        if (f.dev == st.st_dev && f.ino == st.st_ino)
            return f.mirror;
    return nullptr;
}

// A followed file: SQLite's own unix file comes right after it.
struct MirroredFile {
    sqlite3_file base;
    FileMirror* mirror;
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<MirroredFile*>(f) + 1); }

sqlite3_vfs* g_unix = nullptr;

int mClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int mRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 off)
{
    return real(f)->pMethods->xRead(real(f), buf, n, off);
}
int mWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off)
{
    const int rc = real(f)->pMethods->xWrite(real(f), buf, n, off);
    if (rc == SQLITE_OK)
        reinterpret_cast<MirroredFile*>(f)->mirror->written(off_t(off), off_t(n));
    return rc;
}
int mTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    const int rc = real(f)->pMethods->xTruncate(real(f), size);
    if (rc == SQLITE_OK)
        reinterpret_cast<MirroredFile*>(f)->mirror->truncated(off_t(size));
    return rc;
}
int mSync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int mFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int mLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int mUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int mCheckReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int mFileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int mSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int mDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int mShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out)
{
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
int mShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void mShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int mShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
int mFetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out)
{
    return real(f)->pMethods->xFetch(real(f), off, n, out);
}
int mUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return real(f)->pMethods->xUnfetch(real(f), off, p); }

const sqlite3_io_methods kMirroredMethods = {
    .iVersion = 3,
    .xClose = mClose,
    .xRead = mRead,
    .xWrite = mWrite,
    .xTruncate = mTruncate,
    .xSync = mSync,
    .xFileSize = mFileSize,
    .xLock = mLock,
    .xUnlock = mUnlock,
    .xCheckReservedLock = mCheckReservedLock,
    .xFileControl = mFileControl,
    .xSectorSize = mSectorSize,
    .xDeviceCharacteristics = mDeviceCharacteristics,
    .xShmMap = mShmMap,
    .xShmLock = mShmLock,
    .xShmBarrier = mShmBarrier,
    .xShmUnmap = mShmUnmap,
    .xFetch = mFetch,
    .xUnfetch = mUnfetch,
};

int mirrorOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    // Only a database file itself is followed; its journal, log and index are SQLite's own.
    FileMirror* mirror = (flags & SQLITE_OPEN_MAIN_DB) ? followedAt(name) : nullptr;
    if (!mirror)
        return g_unix->xOpen(g_unix, name, f, flags, outFlags);
    f->pMethods = nullptr;
    real(f)->pMethods = nullptr;
    const int rc = g_unix->xOpen(g_unix, name, real(f), flags, outFlags);
    // A file the unix VFS set up is closed through these methods even when the open failed.
    if (real(f)->pMethods) {
        reinterpret_cast<MirroredFile*>(f)->mirror = mirror;
        f->pMethods = &kMirroredMethods;
    }
    return rc;
}

const char* const kVfsName = "tw-followed";

// Copies [from, to) of in to the same place in out: in the kernel where it can, through a buffer
// where it cannot (another filesystem, an old kernel). 0 or the errno of the failure.
int copyRange(int in, int out, off_t from, off_t to)
{
    loff_t inOff = from, outOff = from;
    while (inOff < to) {
        const ssize_t n = ::copy_file_range(in, &inOff, out, &outOff, std::size_t(to - inOff), 0);
        if (n > 0)
            continue;
        if (n == 0)
            return 0;  // the file is shorter now: a later truncation is on its way
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return errno;
        break;
    }
    char buf[1 << 16];
    while (inOff < to) {
        const ssize_t n = ::pread(in, buf, std::min<std::size_t>(sizeof buf, std::size_t(to - inOff)), inOff);
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(out, buf + done, std::size_t(n - done), inOff + done);
            if (w < 0 && errno != EINTR)
                return errno;
            if (w > 0)
                done += w;
        }
        inOff += n;
    }
    return 0;
}

// Copies [from, to) of in to out, whose writes go straight to the disk (O_DIRECT): widened to
// whole kDirectAlign blocks (the bytes around the stretch are the file's own, as current as the
// stretch), read through buf (kDirectChunk bytes, aligned alike). Past the end of in the block is
// filled with zeros, which the truncation at the end of the copy takes away.
// 0, EINVAL when out refuses such writes (then nothing is lost: the range is copied again
// another way), or the errno of another failure.
int copyRangeDirect(int in, int out, off_t from, off_t to, char* buf)
{
    const off_t end = (to + kDirectAlign - 1) & ~(kDirectAlign - 1);
    for (off_t at = from & ~(kDirectAlign - 1); at < end;) {
        const std::size_t want = std::size_t(std::min<off_t>(kDirectChunk, end - at));
        std::size_t got = 0;
        while (got < want) {
            const ssize_t n = ::pread(in, buf + got, want - got, at + off_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            if (n == 0)
                break;
            got += std::size_t(n);
        }
        if (got == 0)
            return 0;  // the file is shorter now: a later truncation is on its way
        const std::size_t whole = (got + kDirectAlign - 1) & ~std::size_t(kDirectAlign - 1);
        std::memset(buf + got, 0, whole - got);
        for (std::size_t done = 0; done < whole;) {
            const ssize_t w = ::pwrite(out, buf + done, whole - done, at + off_t(done));
            if (w < 0 && errno != EINTR)
                return errno;
            if (w > 0)
                done += std::size_t(w);
        }
        if (got < want)
            return 0;
        at += off_t(got);
    }
    return 0;
}

}  // namespace

const char* FileMirror::vfsName()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_unix = sqlite3_vfs_find("unix");
        static sqlite3_vfs vfs = *g_unix;
        vfs.pNext = nullptr;
        vfs.zName = kVfsName;
        vfs.szOsFile = int(sizeof(MirroredFile)) + g_unix->szOsFile;
        vfs.xOpen = mirrorOpen;
        sqlite3_vfs_register(&vfs, 0);
    });
    return kVfsName;
}

FileMirror::FileMirror(int source, int mirror) : m_source(source), m_mirror(mirror)
{
    struct stat st {};
    if (::fstat(source, &st) != 0)
        throw DbError(Condition::DiskIO,
                      QStringLiteral("Disk or network error: cannot read the compacted database (%1).")
                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (m_mirror >= 0) {
        m_buffer.reset(static_cast<char*>(std::aligned_alloc(std::size_t(kDirectAlign), std::size_t(kDirectChunk))));
        const int flags = ::fcntl(m_mirror, F_GETFL);
        m_direct = m_buffer && flags >= 0 && ::fcntl(m_mirror, F_SETFL, flags | O_DIRECT) == 0;
    }
    m_thread = std::thread([this] { run(); });
    std::lock_guard<std::mutex> hold(g_followedMutex);
    g_followed.push_back({this, st.st_dev, st.st_ino});
}

FileMirror::~FileMirror()
{
    {
        std::lock_guard<std::mutex> hold(g_followedMutex);
        std::erase_if(g_followed, [this](const Followed& f) { return f.mirror == this; });
    }
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_done = true;
    }
    m_wake.notify_one();
    m_thread.join();
    // The descriptor goes back to its owner as it came.
    if (m_direct) {
        const int flags = ::fcntl(m_mirror, F_GETFL);
        if (flags >= 0)
            ::fcntl(m_mirror, F_SETFL, flags & ~O_DIRECT);
    }
}

void FileMirror::written(off_t offset, off_t length)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_end = std::max(m_end, offset + length);
        if (m_mirror >= 0) {
            // Kept as a few long stretches: SQLite writes mostly one page after the other.
            off_t from = offset, to = offset + length;
            auto it = m_pending.upper_bound(from);
            if (it != m_pending.begin() && std::prev(it)->second >= from)
                --it;
            while (it != m_pending.end() && it->first <= to) {
                from = std::min(from, it->first);
                to = std::max(to, it->second);
                m_pendingBytes -= it->second - it->first;
                it = m_pending.erase(it);
            }
            m_pending.emplace(from, to);
            m_pendingBytes += to - from;
            wake = m_pendingBytes >= kCopyBatch;
        }
        wake = wake || m_end >= m_writtenOut + kWriteOutStep;
    }
    if (wake)
        m_wake.notify_one();
}

void FileMirror::truncated(off_t size)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_end = std::min(m_end, size);
    m_writtenOut = std::min(m_writtenOut, size);
    if (m_mirror < 0)
        return;
    m_truncateTo = m_truncateTo < 0 ? size : std::min(m_truncateTo, size);
    for (auto it = m_pending.lower_bound(size); it != m_pending.end();) {
        m_pendingBytes -= it->second - it->first;
        it = m_pending.erase(it);
    }
    if (!m_pending.empty() && std::prev(m_pending.end())->second > size) {
        auto last = std::prev(m_pending.end());
        m_pendingBytes -= last->second - size;
        last->second = size;
    }
}

int FileMirror::copy(off_t from, off_t to)
{
    if (m_direct) {
        const int error = copyRangeDirect(m_source, m_mirror, from, to, m_buffer.get());
        if (error != EINVAL)
            return error;
        // The file system takes no such writes after all: the copy goes through the cache.
        m_direct = false;
        const int flags = ::fcntl(m_mirror, F_GETFL);
        if (flags < 0 || ::fcntl(m_mirror, F_SETFL, flags & ~O_DIRECT) != 0)
            return errno;
    }
    return copyRange(m_source, m_mirror, from, to);
}

void FileMirror::finish()
{
    std::unique_lock<std::mutex> hold(m_mutex);
    m_flush = true;
    m_wake.notify_one();
    m_idle.wait(hold, [this] { return !m_busy && m_pending.empty() && m_truncateTo < 0; });
    m_flush = false;
    int error = m_error;
    const off_t end = m_end;
    hold.unlock();
    if (error == 0 && m_mirror >= 0) {
        // Every byte of the file came through the writes seen here (else the copy would hold
        // holes where the file has data), and the sizes agree.
        struct stat st {};
        if (::fstat(m_source, &st) != 0 || ::ftruncate(m_mirror, st.st_size) != 0)
            error = errno;
        else if (st.st_size != end)
            error = EIO;
    }
    if (error != 0)
        throw DbError(Condition::DiskIO,
                      QStringLiteral("Disk or network error: cannot copy the compacted database (%1).")
                          .arg(QString::fromLocal8Bit(std::strerror(error))));
}

void FileMirror::run()
{
    std::unique_lock<std::mutex> hold(m_mutex);
    for (;;) {
        m_wake.wait(hold, [this] {
            return m_done || m_pendingBytes >= kCopyBatch || m_end >= m_writtenOut + kWriteOutStep
                || (m_flush && (!m_pending.empty() || m_truncateTo >= 0));
        });
        if (m_done)
            return;
        std::map<off_t, off_t> stretches;
        stretches.swap(m_pending);
        m_pendingBytes = 0;
        const off_t truncateTo = m_truncateTo;
        m_truncateTo = -1;
        const off_t writeOutFrom = m_writtenOut,
                    writeOutTo = m_end >= m_writtenOut + kWriteOutStep ? m_end : m_writtenOut;
        m_writtenOut = writeOutTo;
        m_busy = true;
        const bool failed = m_error != 0;
        hold.unlock();

        int error = 0;
        if (!failed) {
            if (truncateTo >= 0 && ::ftruncate(m_mirror, truncateTo) != 0)
                error = errno;
            for (auto it = stretches.begin(); error == 0 && it != stretches.end(); ++it)
                error = copy(it->first, it->second);
        }
        // Only starts the writing: the pages stay in the cache for the copy and for whoever reads
        // them next. A failure shows at the flush that follows.
        if (writeOutTo > writeOutFrom)
            ::sync_file_range(m_source, writeOutFrom, writeOutTo - writeOutFrom, SYNC_FILE_RANGE_WRITE);

        hold.lock();
        if (error != 0 && m_error == 0)
            m_error = error;
        m_busy = false;
        if (m_pending.empty() && m_truncateTo < 0)
            m_idle.notify_all();
    }
}

}  // namespace platform::db
