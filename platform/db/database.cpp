#include "platform/db/database.h"

#include "platform/db/db_file.h"
#include "platform/db/jet_sql.h"
#include "platform/db/password.h"
#include "platform/db/sql_functions.h"
#include "platform/db/sql_values.h"
#include "platform/db/sqlite_error.h"
#include "platform/db/statement.h"
#include "platform/folders/data_modes.h"
#include "platform/seams/wait.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <unistd.h>

namespace platform::db {

namespace {

int openForSqlite(const char* path, int flags, int mode)
{
    return platform::folders::openCreatingWhole(path, flags, mode_t(mode));
}

// SQLite creates the database's log, index and journal itself: in a folder a group shares, each
// must be the group's to write from the moment it exists (see data_modes.h), which SQLite's own
// open and later fchmod do not give.
void createFilesWhole()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
        if (vfs && vfs->iVersion >= 3 && vfs->xSetSystemCall)
            vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&openForSqlite));
    });
}

}  // namespace

sqlite3* Database::openConnection(const QString& path, bool create, const char* vfs)
{
    createFilesWhole();
    sqlite3* db = nullptr;
    // No link is followed in the file's place (nor for its journal and WAL companions). SQLite
    // refuses a link anywhere in the path then, so the folder is named by its real path: a data
    // folder that lies behind a link of the user's own still opens.
    // A connection is only ever used by the thread that opened it (a compaction on a worker
    // thread opens its own), so SQLite need not lock it on every call: a long read makes tens of
    // calls a row, and those locks were a tenth of the time of a copy of the whole history.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX
        | (create ? SQLITE_OPEN_CREATE : 0);
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    const QString real = folder.isEmpty() ? path : folder + QLatin1Char('/') + file.fileName();
    const int rc = sqlite3_open_v2(QFile::encodeName(real).constData(), &db, flags, vfs);
    if (rc != SQLITE_OK) {
        DbError e = sqliteError(db, rc, path);
        sqlite3_close(db);
        throw e;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    registerJetFunctions(db);
    return db;
}

std::unique_ptr<Database> Database::open(const QString& path, const QString& password, Journal journal)
{
    FileLock lock = FileLock::acquire(path, FileLock::Mode::Shared);
    checkHeader(lock.fd(), path);
    std::unique_ptr<Database> d(new Database);
    d->m_path = path;
    d->m_db = openConnection(path, false);
    d->m_lockFd = lock.take();
    if (journal == Journal::Wal)
        d->useWal();
    else
        d->scalarRaw(QStringLiteral("PRAGMA journal_mode"));  // the first read: a foreign file fails here
    if (!passwordMatches(d->m_db, password))
        throw DbError(Condition::WrongPassword, QStringLiteral("Not a valid password."));
    return d;
}

std::unique_ptr<Database> Database::reader() const
{
    std::unique_ptr<Database> d(new Database);
    d->m_path = m_path;
    d->m_db = openConnection(m_path, false);
    // The file stays marked in use for as long as the reader lives, whichever closes first.
    d->m_lockFd = m_lockFd >= 0 ? ::fcntl(m_lockFd, F_DUPFD_CLOEXEC, 0) : -1;
    d->scalarRaw(QStringLiteral("PRAGMA query_only=1"));
    return d;
}

Database::~Database()
{
    m_cache.reset();
    if (m_db)
        sqlite3_close_v2(m_db);
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

void Database::useWal()
{
    m_wal.reset();
    // Reading the journal mode is also the first read of the file: a foreign file fails here.
    const QVariant mode = scalarRaw(QStringLiteral("PRAGMA journal_mode"));
    if (mode.toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        scalarRaw(QStringLiteral("PRAGMA journal_mode=WAL"));
}

QVariant Database::scalarRaw(const QString& sqliteSql)
{
    Statement st(m_db, sqliteSql, m_path);
    return st.step() ? columnValue(st.get(), 0) : QVariant();
}

StatementCache& Database::cache()
{
    if (!m_cache)
        m_cache = std::make_unique<StatementCache>(m_db, m_path);
    return *m_cache;
}

void Database::afterError()
{
    // Some failures (a full disk, an I/O error) make SQLite roll the whole transaction back. The
    // owner's next write would run in autocommit, apart from what was lost: it is refused instead,
    // and the commit reports the loss.
    if (m_txDepth > 0 && sqlite3_get_autocommit(m_db))
        m_txLost = true;
}

void Database::guardWrite() const
{
    if (m_txDepth == 0)
        return;
    if (m_txLost)
        throw DbError(Condition::Other,
                      QStringLiteral("The transaction on this connection was rolled back after a "
                                     "failure; nothing more is written in it."));
    if (platform::pumpLevel() != m_ownerLevel) {
        // Said here as well, since some callers pass over a failed write.
        qWarning("database: a write came from work that runs while another piece of work holds a transaction "
                 "open on the same connection (%s); it is refused",
                 qPrintable(m_path));
        throw DbError(Condition::Other,
                      QStringLiteral("Another piece of work holds a transaction open on this "
                                     "connection; a write from outside it is refused."));
    }
}

void Database::runControl(const QString& sqliteSql)
{
    Statement st(cache(), sqliteSql);
    st.step();
}

int Database::execute(const QString& sql, const Params& params)
{
    try {
        const Translation tr = cache().translation(sql);
        Statement st(cache(), tr.sql);
        st.bind(tr, params);
        if (!sqlite3_stmt_readonly(st.get()))
            guardWrite();
        while (st.step()) {}
        return sqlite3_stmt_readonly(st.get()) ? 0 : sqlite3_changes(m_db);
    } catch (...) {
        afterError();
        throw;
    }
}

QVariant Database::scalar(const QString& sql, const Params& params)
{
    try {
        const Translation tr = cache().translation(sql);
        Statement st(cache(), tr.sql);
        st.bind(tr, params);
        if (!sqlite3_stmt_readonly(st.get()))
            guardWrite();
        return st.step() && st.columnCount() > 0 ? columnValue(st.get(), 0) : QVariant();
    } catch (...) {
        afterError();
        throw;
    }
}

void Database::leaveWalOnClose() { sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr); }

void Database::setBusyTimeout(int ms)
{
    sqlite3_busy_timeout(m_db, ms);
    m_busyTimeoutMs = ms;
}

qint64 Database::lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }

void Database::begin()
{
    if (m_txDepth > 0) {
        // Said here as well, since some callers pass over a failure to begin.
        qWarning("database: a transaction was begun inside another one on the same connection (%s)",
                 qPrintable(m_path));
        throw DbError(Condition::Other, QStringLiteral("A transaction is already open on this connection."));
    }
    // IMMEDIATE takes the write lock at once (waiting out the other program's write), so two
    // writers never both hold read locks and then deadlock upgrading them.
    runControl(QStringLiteral("BEGIN IMMEDIATE"));
    m_txDepth = 1;
    m_ownerLevel = platform::pumpLevel();
    m_txLost = false;
}

namespace {
// The savepoint of the joined step that made the transaction's depth go from depth to depth + 1.
QString stepSavepoint(int depth) { return QStringLiteral("tw_step%1").arg(depth); }
}  // namespace

void Database::join()
{
    if (m_txDepth == 0) {
        begin();
        return;
    }
    guardWrite();  // a step of a handler inside the owner's wait is not the owner's
    runControl(QStringLiteral("SAVEPOINT ") + stepSavepoint(m_txDepth));
    ++m_txDepth;
}

void Database::commit()
{
    if (m_txDepth == 0)
        throw DbError(Condition::Other,
                      QStringLiteral("You tried to commit or rollback a transaction without first "
                                     "beginning a transaction."));
    if (m_txLost)  // the depth stays: each level's rollback ends it
        throw DbError(Condition::Other,
                      QStringLiteral("The transaction was rolled back after a failure; nothing of "
                                     "it was written."));
    if (m_txDepth > 1) {
        try {
            runControl(QStringLiteral("RELEASE ") + stepSavepoint(m_txDepth - 1));
        } catch (...) {
            afterError();
            throw;
        }
        --m_txDepth;
        return;
    }
    try {
        Statement st(cache(), QStringLiteral("COMMIT"));
        st.step();
    } catch (...) {
        afterError();  // a busy COMMIT leaves the transaction open for another try
        throw;
    }
    m_txDepth = 0;
}

void Database::rollback()
{
    if (m_txDepth == 0)
        return;
    if (m_txDepth > 1) {
        // A joined step undoes its own writes; its caller goes on in the transaction.
        const QString savepoint = stepSavepoint(m_txDepth - 1);
        --m_txDepth;
        if (m_txLost || sqlite3_get_autocommit(m_db))
            return;
        try {
            runControl(QStringLiteral("ROLLBACK TO ") + savepoint);
            runControl(QStringLiteral("RELEASE ") + savepoint);
        } catch (...) {
            m_txLost = true;  // what the step wrote may still be there: the owner may not commit it
            throw;
        }
        return;
    }
    m_txDepth = 0;
    m_txLost = false;
    if (!sqlite3_get_autocommit(m_db))
        runControl(QStringLiteral("ROLLBACK"));
}

void Database::readTogether(const std::function<void()>& reads)
{
    if (!sqlite3_get_autocommit(m_db)) {
        reads();
        return;
    }
    runControl(QStringLiteral("BEGIN"));
    try {
        reads();
    } catch (...) {
        if (!sqlite3_get_autocommit(m_db))
            try {
                runControl(QStringLiteral("ROLLBACK"));
            } catch (...) {
                // The first failure is the one to report; the read ends with the connection.
            }
        throw;
    }
    runControl(QStringLiteral("COMMIT"));
}

void Database::writeWithoutDiskWait(const std::function<void()>& writes)
{
    // Run for every message the engine delivers: the journal mode and the connection's own level
    // are read once (only this connection changes its level; a file leaves WAL only under an
    // exclusive lock no other connection can hold while this one is open), and each switch
    // comes from the statement cache.
    const auto pragma = [this](const QString& sql) {
        Statement st(cache(), sql);
        return st.step() ? columnValue(st.get(), 0) : QVariant();
    };
    if (!m_wal)
        m_wal =
            pragma(QStringLiteral("PRAGMA journal_mode")).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive)
            == 0;
    if (m_txDepth > 0 || !*m_wal) {
        writes();
        return;
    }
    if (m_syncLevel.isEmpty())
        m_syncLevel = pragma(QStringLiteral("PRAGMA synchronous")).toString();
    const QString restore = QStringLiteral("PRAGMA synchronous = ") + m_syncLevel;
    pragma(QStringLiteral("PRAGMA synchronous = NORMAL"));
    try {
        writes();
    } catch (...) {
        pragma(restore);
        throw;
    }
    pragma(restore);
}

void Database::writeSyncedAtMostEvery(qint64 intervalMs, qint64 nowMs, const std::function<void()>& writes)
{
    writeWithoutDiskWait(writes);
    m_delayedWrites = true;
    if (!m_delayedSyncMs || nowMs - *m_delayedSyncMs >= intervalMs) {
        syncDelayedWrites();
        m_delayedSyncMs = nowMs;
    }
}

void Database::syncDelayedWrites()
{
    if (!m_delayedWrites)
        return;
    // The log's own file: one sync of it covers every commit it holds.
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log && log->pMethods
        && scalarRaw(QStringLiteral("PRAGMA journal_mode"))
                .toString()
                .compare(QLatin1String("wal"), Qt::CaseInsensitive)
            == 0) {
        const int rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
        if (rc != SQLITE_OK)
            throw sqliteError(m_db, rc, m_path);
    }
    m_delayedWrites = false;
}

void Database::setPassword(const QString& password)
{
    Transaction t(*this);
    storePassword(m_db, password);
    t.commit();
}

bool Database::hasPassword() const { return fileHasPassword(m_db); }

}  // namespace platform::db
