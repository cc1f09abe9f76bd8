#include "twp/reports/row_spool.h"

#include "platform/folders/data_modes.h"
#include "twp/core/waiting.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace reports {

namespace {

constexpr int kMarkEvery = 128;  // rows between two marks: a page's start is found by skipping fewer
constexpr qsizetype kWriteAt = 64 * 1024;  // the buffer is written out once it holds this much
constexpr qint64 kReadBlock = 64 * 1024;
// A walk longer than its first block reads on through a thread of its own, that many blocks of
// that size ahead of the rows taken: the spool's pages written long before may be gone from
// memory, and a read from the disk, behind other reads and writes of a busy machine, can take
// longer than the window may go without answering.
constexpr qint64 kAheadBlock = 256 * 1024;
constexpr size_t kAheadBlocks = 8;
// A file this large is closed by a thread of its own: the kernel frees its pages and blocks as the
// last descriptor closes, a good part of a second for a few hundred megabytes on a busy machine,
// in which the window would not answer.
constexpr qint64 kCloseAsideFrom = 16 * 1024 * 1024;

enum Flag : quint8 { Bold = 1, Centred = 2, LineBottom = 4 };

template <class T> void put(QByteArray& out, T v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

template <class T> T take_at(const char*& p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

// A row as its bytes: its length, its looks, then each item's position and text. A text all of
// Latin-1 is stored a byte a character, any other as its UTF-16 units, so that every text comes
// back exactly as it was given.
void encode(const Row& row, QByteArray& out)
{
    const qsizetype start = out.size();
    put<quint32>(out, 0);
    put<quint8>(out, quint8((row.bold ? Bold : 0) | (row.centred ? Centred : 0) | (row.line_bottom ? LineBottom : 0)));
    put<quint32>(out, quint32(row.items.size()));
    for (const Item& it : row.items) {
        const QString& t = it.text;
        const bool wide = std::any_of(t.cbegin(), t.cend(), [](QChar c) { return c.unicode() > 0xff; });
        put<qint32>(out, qint32(it.x));
        put<quint32>(out, quint32(t.size()));
        put<quint8>(out, wide ? 1 : 0);
        if (wide) {
            out.append(reinterpret_cast<const char*>(t.utf16()), t.size() * qsizetype(sizeof(char16_t)));
        } else {
            const qsizetype at = out.size();
            out.resize(at + t.size());
            char* d = out.data() + at;
            for (QChar c : t)
                *d++ = char(c.unicode());
        }
    }
    const quint32 length = quint32(out.size() - start - qsizetype(sizeof(quint32)));
    std::memcpy(out.data() + start, &length, sizeof length);
}

Row decode(const char* p)
{
    Row row;
    const quint8 flags = take_at<quint8>(p);
    row.bold = flags & Bold;
    row.centred = flags & Centred;
    row.line_bottom = flags & LineBottom;
    const quint32 items = take_at<quint32>(p);
    row.items.reserve(items);
    for (quint32 i = 0; i < items; ++i) {
        Item it;
        it.x = take_at<qint32>(p);
        const quint32 units = take_at<quint32>(p);
        if (take_at<quint8>(p)) {
            it.text.resize(qsizetype(units));
            std::memcpy(it.text.data(), p, units * sizeof(char16_t));
            p += units * sizeof(char16_t);
        } else {
            it.text = QString::fromLatin1(p, qsizetype(units));
            p += units;
        }
        row.items.push_back(std::move(it));
    }
    return row;
}

// Reads [at, at + size) of the file whole into block; false when the file cannot be read.
bool read_whole(int fd, QByteArray& block, qint64 at, qint64 size)
{
    block.resize(size);
    for (qint64 done = 0; done < size;) {
        const ssize_t got = ::pread(fd, block.data() + done, size_t(size - done), at + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            block.clear();
            return false;
        }
        done += got;
    }
    return true;
}

// The blocks of a file from one place to another, read in order by a thread of its own through a
// descriptor of its own, kAheadBlocks at most held ready. The thread is let go, not waited for:
// a read it has begun ends in its own time, and then it closes its descriptor and ends.
class ReadAhead {
public:
    // Null when no thread or descriptor can be had (the rows are then read as they are asked for).
    static std::unique_ptr<ReadAhead> start(int fd, qint64 from, qint64 to)
    {
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0)
            return nullptr;
        auto shared = std::make_shared<Shared>();
        try {
            std::thread([shared, own, from, to] { run(*shared, own, from, to); }).detach();
        } catch (const std::system_error&) {
            ::close(own);
            return nullptr;
        }
        return std::unique_ptr<ReadAhead>(new ReadAhead(std::move(shared)));
    }
    ~ReadAhead()
    {
        {
            const std::lock_guard lock(m_shared->mutex);
            m_shared->stop = true;
        }
        m_shared->changed.notify_all();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next block in order, waited for if it is not read yet (waiting called meanwhile, every
    // core::kWaitStep); empty at the end or when the file could not be read.
    QByteArray next(const std::function<void()>& waiting)
    {
        std::unique_lock lock(m_shared->mutex);
        core::wait_answering(
            lock, m_shared->changed, [this] { return !m_shared->ready.empty() || m_shared->ended; }, waiting);
        if (m_shared->ready.empty())
            return {};
        QByteArray block = std::move(m_shared->ready.front());
        m_shared->ready.pop_front();
        lock.unlock();
        m_shared->changed.notify_all();
        return block;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<QByteArray> ready;
        bool stop = false;  // the walk is over: read no more
        bool ended = false;  // no more blocks will come
    };

    explicit ReadAhead(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    // What fails here (memory for a block, a lock) ends the read ahead like the file's end: nothing
    // may leave this thread, and the reader then reads the rest itself as it is asked for.
    static void run(Shared& s, int fd, qint64 at, qint64 to) noexcept
    {
        try {
            read_ahead(s, fd, at, to);
        } catch (...) {
        }
        {
            const std::lock_guard lock(s.mutex);
            s.ended = true;
        }
        s.changed.notify_all();
        ::close(fd);
    }

    static void read_ahead(Shared& s, int fd, qint64 at, qint64 to)
    {
        while (at < to) {
            {
                std::unique_lock lock(s.mutex);
                s.changed.wait(lock, [&s] { return s.stop || s.ready.size() < kAheadBlocks; });
                if (s.stop)
                    break;
            }
            QByteArray block;
            if (!read_whole(fd, block, at, std::min(kAheadBlock, to - at)))
                break;
            at += block.size();
            {
                const std::lock_guard lock(s.mutex);
                s.ready.push_back(std::move(block));
            }
            s.changed.notify_all();
        }
    }

    std::shared_ptr<Shared> m_shared;
};

// A file of the temporary folder without a name, readable and writable by the owner alone, made as
// every temporary is (platform/folders/data_modes.h); where the file system cannot make one
// unnamed, its name goes at once. It is no file of the user's and never has a name anyone could
// open, so it is not written through the user files' writer.
int open_spool_file()
{
    // Empty when the folder named is not there.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty())
        return -1;
    QString name;
    const int fd = platform::folders::createHeldTemporary(folder + QStringLiteral("/twp-report"), "spool", 0600, &name);
    if (fd >= 0 && !name.isEmpty())
        ::unlink(QFile::encodeName(name).constData());
    return fd;
}

}  // namespace

class RowSpool::Reader {
public:
    Reader(const RowSpool& spool, const std::function<void()>& waiting) : m_spool(spool), m_waiting(waiting) {}

    // The bytes [at, at + n) of the rows written so far: from the file through a block read, or
    // from the buffer not yet written (a row is never split between the two). Read on in order
    // past the first block, the blocks come read ahead. nullptr when the file cannot be read.
    const char* bytes(qint64 at, qint64 n)
    {
        if (at >= m_spool.m_flushed)
            return m_spool.m_buffer.constData() + (at - m_spool.m_flushed);
        const qint64 end = m_start + m_block.size();
        if (at >= m_start && at + n <= end)
            return m_block.constData() + (at - m_start);
        if (at >= m_start && at <= end && !m_block.isEmpty() && read_on(at, n))
            return m_block.constData();
        m_ahead.reset();
        const qint64 size = std::min(std::max(kReadBlock, n), m_spool.m_flushed - at);
        if (!read_whole(m_spool.m_fd, m_block, at, size))
            return nullptr;
        m_start = at;
        return m_block.constData();
    }

private:
    // Keeps the bytes from at on of the block and adds the blocks that follow it, read ahead,
    // until [at, at + n) is held. False when the blocks ahead end before it.
    bool read_on(qint64 at, qint64 n)
    {
        if (!m_ahead)
            m_ahead = ReadAhead::start(m_spool.m_fd, m_start + m_block.size(), m_spool.m_flushed);
        if (!m_ahead)
            return false;
        m_block.remove(0, at - m_start);
        m_start = at;
        while (m_block.size() < n) {
            const QByteArray block = m_ahead->next(m_waiting);
            if (block.isEmpty()) {
                m_block.clear();
                return false;
            }
            m_block.append(block);
        }
        return true;
    }

    const RowSpool& m_spool;
    const std::function<void()>& m_waiting;
    QByteArray m_block;
    qint64 m_start = 0;
    std::unique_ptr<ReadAhead> m_ahead;  // the blocks after m_block
};

RowSpool::~RowSpool() { clear(); }

RowSpool::RowSpool(RowSpool&& other) noexcept { *this = std::move(other); }

RowSpool& RowSpool::operator=(RowSpool&& other) noexcept
{
    if (this == &other)
        return *this;
    clear();
    m_fd = std::exchange(other.m_fd, -1);
    m_failed = std::exchange(other.m_failed, false);
    m_flushed = std::exchange(other.m_flushed, 0);
    m_buffer = std::exchange(other.m_buffer, QByteArray());
    m_marks = std::exchange(other.m_marks, {});
    m_count = std::exchange(other.m_count, 0);
    return *this;
}

void RowSpool::append(const Row& row)
{
    if (m_count % kMarkEvery == 0)
        m_marks.push_back(m_flushed + m_buffer.size());
    encode(row, m_buffer);
    ++m_count;
    if (m_buffer.size() >= kWriteAt)
        flush();
}

void RowSpool::flush()
{
    if (m_failed)
        return;
    if (m_fd < 0 && (m_fd = open_spool_file()) < 0) {
        m_failed = true;
        return;
    }
    for (qsizetype done = 0; done < m_buffer.size();) {
        const ssize_t n = ::pwrite(m_fd, m_buffer.constData() + done, size_t(m_buffer.size() - done), m_flushed + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // What was written past m_flushed is ignored; from here on the rows stay in memory.
            m_failed = true;
            return;
        }
        done += n;
    }
    m_flushed += m_buffer.size();
    m_buffer.truncate(0);
}

bool RowSpool::read(int first, const std::function<bool(const Row&)>& take, const std::function<void()>& waiting) const
{
    if (first < 0 || first >= m_count)
        return true;
    Reader reader(*this, waiting);
    qint64 at = m_marks[size_t(first / kMarkEvery)];
    const auto length = [&reader](qint64 pos) -> qint64 {
        const char* p = reader.bytes(pos, sizeof(quint32));
        return p ? qint64(take_at<quint32>(p)) : -1;
    };
    for (int i = first - first % kMarkEvery; i < first; ++i) {
        const qint64 n = length(at);
        if (n < 0)
            return true;
        at += qint64(sizeof(quint32)) + n;
    }
    for (int i = first; i < m_count; ++i) {
        const qint64 n = length(at);
        const char* p = n < 0 ? nullptr : reader.bytes(at + qint64(sizeof(quint32)), n);
        if (!p)
            return true;
        if (!take(decode(p)))
            return false;
        at += qint64(sizeof(quint32)) + n;
    }
    return true;
}

void RowSpool::clear()
{
    if (m_fd >= 0 && m_flushed >= kCloseAsideFrom)
        std::thread([fd = m_fd] { ::close(fd); }).detach();
    else if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_failed = false;
    m_flushed = 0;
    m_buffer = QByteArray();
    m_marks = {};
    m_count = 0;
}

}  // namespace reports
