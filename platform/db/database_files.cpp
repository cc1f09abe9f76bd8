// Whole-file operations: creation and compaction, both built in a temporary file beside the
// target and renamed into place only when complete, so the final name never shows a half-built file.
#include "platform/db/database.h"

#include "platform/db/db_file.h"
#include "platform/folders/data_modes.h"
#include "platform/db/password.h"
#include "platform/db/statement.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>

namespace platform::db {

namespace {
[[noreturn]] void raiseRenameError(const QString& from, const QString& to)
{
    const int e = errno;
    if (e == EEXIST) throw DbError(Condition::Other, QStringLiteral("Database '%1' already exists.").arg(to));
    throw DbError(Condition::DiskIO, QStringLiteral("Disk or network error: cannot rename '%1' to '%2' (%3).")
                                         .arg(from, to, QString::fromLocal8Bit(std::strerror(e))));
}
}  // namespace

void Database::create(const QString& path, const std::vector<TableDef>& tables, const std::function<void(Database&)>& fill)
{
    if (QFileInfo::exists(path)) throw DbError(Condition::Other, QStringLiteral("Database '%1' already exists.").arg(path));
    const QString tmp = temporaryBeside(path, "create");
    try {
        {
            std::unique_ptr<Database> d(new Database);
            d->m_path = tmp;
            d->m_db = openConnection(tmp, true);
            // Nobody else sees this file until the rename, and it is flushed before that: no need
            // to sync every step. The in-memory journal still lets fill() roll back.
            d->scalarRaw(QStringLiteral("PRAGMA journal_mode=MEMORY"));
            d->scalarRaw(QStringLiteral("PRAGMA synchronous=OFF"));
            for (const TableDef& t : tables) d->createTable(t);
            if (fill) fill(*d);
            if (d->inTransaction())
                throw DbError(Condition::Other, QStringLiteral("A transaction was left open while building '%1'.").arg(path));
            d->scalarRaw(QStringLiteral("PRAGMA journal_mode=WAL"));
        }
        // The file, and with it its -wal and -shm (SQLite gives them the mode of the file), closed
        // to other users.
        platform::folders::protectFile(tmp);
        syncFile(tmp);
        if (!renameFile(tmp, path, true)) raiseRenameError(tmp, path);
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
    // dst gets a copy of it afterwards: the file is written once by the compaction, and the copy
    // no one opens needs no flush of its own.
    const bool overSource = replace == Replace::Source && QFileInfo(src) != QFileInfo(dst);
    const QString target = overSource ? src : dst;
    const QString tmp = temporaryBeside(target, "compact");
    try {
        {
            std::unique_ptr<Database> s(new Database);
            s->m_path = src;
            s->m_db = openConnection(src, false);
            if (!passwordMatches(s->m_db, password))
                throw DbError(Condition::WrongPassword, QStringLiteral("Not a valid password."));
            // The new file is flushed whole before the rename that shows it: its writing need not
            // wait on the disk step by step.
            s->scalarRaw(QStringLiteral("PRAGMA synchronous=OFF"));
            Statement st(s->m_db, QStringLiteral("VACUUM INTO ?1"), src);
            st.bind(1, tmp);
            st.step();
        }
        {
            std::unique_ptr<Database> t(new Database);
            t->m_path = tmp;
            t->m_db = openConnection(tmp, false);
            t->useWal();
        }
        platform::folders::protectFile(tmp);
        syncFile(tmp);
        if (!renameFile(tmp, target, false)) raiseRenameError(tmp, target);
        syncFolderOf(target);
    } catch (...) {
        removeDatabaseFiles(tmp);
        throw;
    }
    if (overSource) {
        // Still under the lock. dst is only a copy of the result left beside it.
        const QString copy = temporaryBeside(dst, "compact");
        try {
            copyFile(src, copy);
            if (!renameFile(copy, dst, false)) raiseRenameError(copy, dst);
        } catch (...) {
            removeDatabaseFiles(copy);
            throw;
        }
    }
}

}  // namespace platform::db
