#include "platform/db/database.h"

#include "platform/db/db_file.h"
#include "platform/db/jet_sql.h"
#include "platform/db/password.h"
#include "platform/db/sql_functions.h"
#include "platform/db/sql_values.h"
#include "platform/db/sqlite_error.h"
#include "platform/db/statement.h"

#include <QFile>
#include <QtDebug>
#include <sqlite3.h>
#include <unistd.h>

namespace twdb {

sqlite3* Database::openConnection(const QString& path, bool create)
{
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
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
    if (!passwordMatches(d->m_db, password)) throw DbError(Condition::WrongPassword, QStringLiteral("Not a valid password."));
    return d;
}

Database::~Database()
{
    m_cache.reset();
    if (m_db) sqlite3_close_v2(m_db);
    if (m_lockFd >= 0) ::close(m_lockFd);
}

void Database::useWal()
{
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
    if (!m_cache) m_cache = std::make_unique<StatementCache>(m_db, m_path);
    return *m_cache;
}

void Database::afterError()
{
    // Some failures (a full disk, an I/O error) make SQLite roll the whole transaction back.
    if (m_txDepth > 0 && sqlite3_get_autocommit(m_db)) m_txDepth = 0;
}

int Database::execute(const QString& sql, const Params& params)
{
    try {
        const Translation tr = cache().translation(sql);
        Statement st(cache(), tr.sql);
        st.bind(tr, params);
        while (st.step()) {
        }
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
        return st.step() && st.columnCount() > 0 ? columnValue(st.get(), 0) : QVariant();
    } catch (...) {
        afterError();
        throw;
    }
}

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
    Statement st(cache(), QStringLiteral("BEGIN IMMEDIATE"));
    st.step();
    m_txDepth = 1;
}

void Database::join()
{
    if (m_txDepth == 0)
        begin();
    else
        ++m_txDepth;
}

void Database::commit()
{
    if (m_txDepth == 0)
        throw DbError(Condition::Other, QStringLiteral("You tried to commit or rollback a transaction without first "
                                                       "beginning a transaction."));
    if (m_txDepth > 1) {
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
    if (m_txDepth == 0) return;
    // A rollback anywhere undoes the whole transaction; an outer commit then reports the loss.
    m_txDepth = 0;
    if (!sqlite3_get_autocommit(m_db)) {
        Statement st(cache(), QStringLiteral("ROLLBACK"));
        st.step();
    }
}

void Database::writeWithoutDiskWait(const std::function<void()>& writes)
{
    if (m_txDepth > 0 ||
        scalarRaw(QStringLiteral("PRAGMA journal_mode")).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        writes();
        return;
    }
    const QString level = scalarRaw(QStringLiteral("PRAGMA synchronous")).toString();
    scalarRaw(QStringLiteral("PRAGMA synchronous = NORMAL"));
    try {
        writes();
    } catch (...) {
        scalarRaw(QStringLiteral("PRAGMA synchronous = ") + level);
        throw;
    }
    scalarRaw(QStringLiteral("PRAGMA synchronous = ") + level);
}

void Database::setPassword(const QString& password)
{
    Transaction t(*this);
    storePassword(m_db, password);
    t.commit();
}

bool Database::hasPassword() const { return fileHasPassword(m_db); }

QString Database::translate(const QString& jetSql, QStringList* parameterNames)
{
    Translation tr = translateJet(jetSql);
    if (parameterNames) *parameterNames = tr.parameterNames;
    return tr.sql;
}

}  // namespace twdb
