// Whole-file operations: creation and compaction, both built in a temporary file beside the
// target and renamed into place only when complete, so the final name never shows a half-built file.
#include "platform/db/database.h"

#include "platform/db/db_file.h"
#include "platform/db/file_mirror.h"
#include "platform/folders/data_modes.h"
#include "platform/db/password.h"
#include "platform/db/statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform::db {

namespace {

const char* const kCompactPurpose = "compact";

bool walHoldsFrames(const QString& database)
{
    struct stat st {};
    return ::stat(QFile::encodeName(database + QStringLiteral("-wal")).constData(), &st) == 0 && st.st_size > 0;
}

[[noreturn]] void raiseRenameError(const QString& from, const QString& to)
{
    const int e = errno;
    if (e == EEXIST)
        throw DbError(Condition::Other, QStringLiteral("Database '%1' already exists.").arg(to));
    throw DbError(Condition::DiskIO,
                  QStringLiteral("Disk or network error: cannot rename '%1' to '%2' (%3).")
                      .arg(from, to, QString::fromLocal8Bit(std::strerror(e))));
}
}  // namespace

void Database::create(const QString& path, const std::vector<TableDef>& tables,
                      const std::function<void(Database&)>& fill)
{
    if (QFileInfo::exists(path))
        throw DbError(Condition::Other, QStringLiteral("Database '%1' already exists.").arg(path));
    // Made with its mode from its first moment (SQLite's log and index take theirs the same way)
    // and held while it is built: a creation killed half-way leaves it to the next clean-up.
    QString tmp;
    const int held = createBuildFile(path, "create", tmp);
    const auto release = qScopeGuard([held] { ::close(held); });
    try {
        {
            std::unique_ptr<Database> d(new Database);
            d->m_path = tmp;
            d->m_db = openConnection(tmp, true);
            // Nobody else sees this file until the rename, and it is flushed before that: no need
            // to sync every step. The in-memory journal still lets fill() roll back.
            d->scalarRaw(QStringLiteral("PRAGMA journal_mode=MEMORY"));
            d->scalarRaw(QStringLiteral("PRAGMA synchronous=OFF"));
            for (const TableDef& t : tables)
                d->createTable(t);
            if (fill)
                fill(*d);
            if (d->inTransaction())
                throw DbError(Condition::Other,
                              QStringLiteral("A transaction was left open while building '%1'.").arg(path));
            d->scalarRaw(QStringLiteral("PRAGMA journal_mode=WAL"));
        }
        syncFile(tmp);
        // Under its name it is a database that others may open (a shared lock): the clean-up still
        // finds the temporary name held until the rename.
        ::flock(held, LOCK_SH);
        if (!renameFile(tmp, path, true))
            raiseRenameError(tmp, path);
        syncFolderOf(path);
    } catch (...) {
        removeDatabaseFiles(tmp);
        throw;
    }
}

void Database::compact(const QString& src, const QString& dst, const QString& password, Replace replace)
{
    FileLock lock = FileLock::acquire(src, FileLock::Mode::Exclusive);
    checkHeader(lock.fd(), src);
    // With Replace::Source the compacted file is built beside the source and renamed over it, and
    // dst gets a copy of it, written page for page as the compacted file is: the source is read
    // once, the file is built and flushed once, and the copy no one opens needs no flush of its
    // own.
    const bool overSource = replace == Replace::Source && QFileInfo(src) != QFileInfo(dst);
    const QString target = overSource ? src : dst;
    removeLeftovers(QFileInfo(target).absolutePath());
    QString tmp, copy;
    // Both files have the mode of a new file of their folder from their first moment, and are held
    // with a lock while they are built: a later start removes them only once no compaction holds
    // them.
    int copied = -1;
    const auto releaseCopy = qScopeGuard([&copied] {
        if (copied >= 0)
            ::close(copied);
    });
    try {
        const int held = createBuildFile(target, kCompactPurpose, tmp);
        auto release = qScopeGuard([held] { ::close(held); });
        if (overSource)
            copied = createBuildFile(dst, kCompactPurpose, copy);
        int flushError = 0;
        {
            // Sees every write of the connections below to the new file.
            FileMirror follow(held, copied);
            {
                std::unique_ptr<Database> s(new Database);
                s->m_path = src;
                s->m_db = openConnection(src, false, FileMirror::vfsName());
                if (!passwordMatches(s->m_db, password))
                    throw DbError(Condition::WrongPassword, QStringLiteral("Not a valid password."));
                // The new file is flushed whole before the rename that shows it: its writing need
                // not wait on the disk step by step (and the disk starts on it as it grows).
                s->scalarRaw(QStringLiteral("PRAGMA synchronous=OFF"));
                // What the WAL holds (a connection closed just before left it there, see
                // leaveWalOnClose) is read from it here; meanwhile a connection of its own writes
                // it into the file and waits for the disk, which the file needs for as long as it
                // may stay the database.
                std::jthread fold;
                if (walHoldsFrames(src))
                    fold = std::jthread([&src] {
                        try {
                            std::unique_ptr<Database> c(new Database);
                            c->m_path = src;
                            c->m_db = openConnection(src, false);
                            c->scalarRaw(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
                        } catch (const std::exception&) {
                            // left to the close below
                        }
                    });
                {
                    Statement st(s->m_db, QStringLiteral("VACUUM INTO ?1"), src);
                    st.bind(1, tmp);
                    st.step();
                }
                if (fold.joinable())
                    fold.join();
                // Whatever the fold left, the close of this last connection writes into the file,
                // then removes the WAL: with the disk waited for, as on any close.
                s->scalarRaw(QStringLiteral("PRAGMA synchronous=FULL"));
            }
            // A WAL left beside the file (another connection still has it open, or its writing
            // failed) would be read as part of the new file once that takes the name: the
            // database stays as it is.
            if (overSource && walHoldsFrames(src))
                throw DbError(Condition::Locked, QStringLiteral("Could not use '%1'; file already in use.").arg(src));
            {
                std::unique_ptr<Database> t(new Database);
                t->m_path = tmp;
                t->m_db = openConnection(tmp, false, FileMirror::vfsName());
                t->scalarRaw(QStringLiteral("PRAGMA synchronous=OFF"));
                t->useWal();
            }
            // The new file is complete: its flush waits on the disk while the copy catches up. A
            // failed copy leaves the database as it was.
            std::jthread flush([&] { flushError = ::fsync(held) == 0 ? 0 : errno; });
            follow.finish();
        }
        if (flushError != 0)
            throw DbError(Condition::DiskIO,
                          QStringLiteral("Disk or network error writing '%1' (%2).")
                              .arg(tmp, QString::fromLocal8Bit(std::strerror(flushError))));
        if (!renameFile(tmp, target, false))
            raiseRenameError(tmp, target);
        // Under its name now it is the database, which others may open.
        release.dismiss();
        ::close(held);
        syncFolderOf(target);
    } catch (...) {
        if (!tmp.isEmpty())
            removeDatabaseFiles(tmp);
        if (copied >= 0)
            removeDatabaseFiles(copy);
        throw;
    }
    if (overSource) {
        // Still under the lock, and the copy still held. dst is only a copy of the result left
        // beside it.
        try {
            if (!renameFile(copy, dst, false))
                raiseRenameError(copy, dst);
        } catch (...) {
            removeDatabaseFiles(copy);
            throw;
        }
        // The replaced file's lock guards nothing now that no name leads to it.
        closeAside(lock.take());
    }
}

void Database::removeLeftovers(const QString& folder) { platform::folders::removeLeftovers(folder); }

}  // namespace platform::db
