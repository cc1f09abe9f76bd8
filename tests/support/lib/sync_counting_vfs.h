/*
 * Wraps SQLite's current default VFS in a copy whose open call is replaced. A file opened through
 * the copy has a small header in front of the base VFS's own file object, and the method table
 * passes each call on to that object, counting syncs on the way. The base pointer and the counter
 * are static and so shared by all instances. Connections opened through the wrapper must be closed
 * before it is destroyed.
 */
#pragma once
// SQLite's default file system with a count of the times it was asked to wait for the disk (xSync)
// on a write-ahead log, for tests of what a write costs in syncs. Registered as the default while
// an instance lives: connections opened meanwhile go through it.
#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace twtest {

class SyncCountingVfs {
public:
    SyncCountingVfs()
    {
        // Looked up before the wrapper is registered; afterwards the default would be the wrapper
        // itself, and open would call itself without end.
        s_base = sqlite3_vfs_find(nullptr);
        // The copy keeps the base's other functions and its application data, which those
        // functions may read from the VFS they are given.
        m_vfs = *s_base;
        m_vfs.zName = "tw_sync_counting";
        // SQLite allocates this many bytes per file: the header, then room for the base's object.
        m_vfs.szOsFile = int(sizeof(File)) + s_base->szOsFile;
        m_vfs.xOpen = &open;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~SyncCountingVfs()
    {
        sqlite3_vfs_unregister(&m_vfs);
        // The base was still registered; this makes it the default again.
        sqlite3_vfs_register(s_base, 1);
    }
    SyncCountingVfs(const SyncCountingVfs&) = delete;
    SyncCountingVfs& operator=(const SyncCountingVfs&) = delete;

    // Syncs of a write-ahead log since the count began.
    static int walSyncs() { return s_walSyncs.load(); }

private:
    // base has to stay the first member, because SQLite's sqlite3_file pointer is cast to File.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        bool wal;
    };
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
    {
        File* file = reinterpret_cast<File*>(f);
        // The first byte behind the header, inside the space szOsFile asked for.
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        file->wal = (flags & SQLITE_OPEN_WAL) != 0;
        file->base.pMethods = nullptr;
        const int rc = s_base->xOpen(s_base, name, file->real, flags, outFlags);
        // Follows the base's object and not rc: SQLite calls xClose even after a failed open when
        // pMethods is set, and the base may need that call.
        if (file->real->pMethods)
            file->base.pMethods = &s_methods;
        return rc;
    }

    static inline sqlite3_vfs* s_base = nullptr;
    // Runs on from one instance to the next, so a test compares the values before and after its
    // work.
    static inline std::atomic<int> s_walSyncs{0};
    sqlite3_vfs m_vfs{};

    // The entries are positional and must keep the order of sqlite3_io_methods. Version 3 includes
    // the shared-memory calls and xFetch and xUnfetch.
    static inline const sqlite3_io_methods s_methods = {
        3,
        [](sqlite3_file* f) {
            const int rc = real(f)->pMethods->xClose(real(f));
            f->pMethods = nullptr;
            return rc;
        },
        [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); },
        [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            return real(f)->pMethods->xWrite(real(f), b, n, o);
        },
        [](sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); },
        [](sqlite3_file* f, int flags) {
            // Syncs of the main database or a rollback journal pass through uncounted.
            if (reinterpret_cast<File*>(f)->wal)
                ++s_walSyncs;
            return real(f)->pMethods->xSync(real(f), flags);
        },
        [](sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); },
        [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); },
        [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); },
        [](sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); },
        [](sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); },
        [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
        [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
        [](sqlite3_file* f, int p, int s, int e, void volatile** m) {
            return real(f)->pMethods->xShmMap(real(f), p, s, e, m);
        },
        [](sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); },
        [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
        [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); },
        [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return real(f)->pMethods->xFetch(real(f), o, n, p); },
        [](sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); },
    };
};

}  // namespace twtest
