#pragma once
// A file SQLite builds, followed as it is written: a thread of its own copies every stretch written
// to a second file (the compaction's copy), read from the file cache and written past it, and starts
// the disk on the built file a stretch at a time. The copy is thus made while the file is built, in
// one pass, and the flush before the built file's rename finds little left to do.
#include <QString>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <thread>

namespace platform::db {

class FileMirror {
public:
    // Follows the file behind source (its descriptor, held open by the caller) in every connection
    // opened with vfsName(); mirror is the descriptor of the copy, or -1 for none (then only the
    // writing-out is done). Both stay the caller's to close, after this is destroyed.
    FileMirror(int source, int mirror);
    ~FileMirror();
    FileMirror(const FileMirror&) = delete;
    FileMirror& operator=(const FileMirror&) = delete;

    // Once the connections writing the file are closed: waits until the copy holds all that was
    // written, at the file's size. Raises DiskIO when a write of the copy failed.
    void finish();

    // The SQLite VFS to open connections with: the unix one, but writes to a followed file are
    // seen here.
    static const char* vfsName();

    // Called by that VFS after each write or truncation of the followed file.
    void written(off_t offset, off_t length);
    void truncated(off_t size);

private:
    void run();
    // Copies [from, to) of the file to the copy; 0 or the errno of the failure.
    int copy(off_t from, off_t to);
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    const int m_source;
    const int m_mirror;
    std::mutex m_mutex;
    std::condition_variable m_wake;  // work for the thread, or the end
    std::condition_variable m_idle;  // the thread has nothing left
    std::map<off_t, off_t> m_pending;  // stretches written and not yet copied: start -> end
    off_t m_pendingBytes = 0;
    off_t m_truncateTo = -1;  // a truncation not yet made in the copy
    off_t m_end = 0;  // the furthest end written
    off_t m_writtenOut = 0;  // up to where the disk was started on the file
    bool m_busy = false;
    bool m_flush = false;  // finish() waits: copy whatever is pending
    bool m_done = false;
    int m_error = 0;
    bool m_direct = false;  // the copy is written past the file cache, through m_buffer
    std::unique_ptr<char[], Free> m_buffer;
    std::thread m_thread;
};

}  // namespace platform::db
