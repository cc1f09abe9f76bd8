#pragma once
// File-level steps of the database layer: the lock that tells a compaction a file is in use,
// durable writes and the temporary files that creation and compaction build before a rename.
#include <QString>
#include <sys/types.h>

namespace platform::db {

// An flock on a database file, held through its own descriptor. Every open Database holds a shared
// one; compaction takes an exclusive one, so it fails while any other process has the file open.
// (flock locks belong to the open file description: within one process a second descriptor
// conflicts just as another process would.)
class FileLock {
public:
    enum class Mode { Shared, Exclusive };
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    FileLock(FileLock&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
    FileLock& operator=(FileLock&& o) noexcept;

    // Takes the lock without waiting; raises Locked when another holder is in the way, and
    // NotADatabase / DiskIO when the file is missing or unreadable. The lock is taken on the file
    // that the path names when this returns, even when a compaction renamed another file into place.
    static FileLock acquire(const QString& path, Mode mode);
    void release();
    int fd() const { return m_fd; }
    int take()
    {
        const int f = m_fd;
        m_fd = -1;
        return f;
    }

private:
    int m_fd = -1;
};

// A new file beside path (same folder, so the final rename stays on one disk) for a step that
// builds a database there: platform::folders::createTemporaryBeside, held with its lock for as long
// as the descriptor returned stays open; its name in made. Raises DiskIO when it cannot be made.
int createBuildFile(const QString& path, const char* purpose, QString& made);
// Flushes a file and then its folder's entry to disk.
void syncFile(const QString& path);
void syncFolderOf(const QString& path);
// Renames from onto to; with noReplace, an existing to is refused (returns false, errno EEXIST).
bool renameFile(const QString& from, const QString& to, bool noReplace);
// Removes a database file with its journal, WAL and shared-memory companions.
void removeDatabaseFiles(const QString& path);
// Closes fd on a thread of its own. The last descriptor of a large file that no name leads to any
// more (a database a compaction replaced) frees all its cached pages as it closes: a tenth of a
// second for a large history, which nobody needs to wait for.
void closeAside(int fd);
// Raises NotADatabase unless the file starts with the SQLite header.
void checkHeader(int fd, const QString& path);

}  // namespace platform::db
