/*
 * Runs SQLite statements for one connection and remembers the work of preparing them. A dialect
 * query is translated once per text, its result goes to a Statement, and values are bound before
 * step() walks the rows. A Statement either owns what it prepared or borrows it from a
 * StatementCache, and its destructor finalizes or gives back accordingly. The cache must therefore
 * outlive the statements borrowed from it. Failures reach the caller as DbError exceptions.
 */
#include "platform/db/statement.h"

#include "platform/db/sql_values.h"
#include "platform/db/sqlite_error.h"

#include <sqlite3.h>

namespace platform::db {

namespace {

// How many prepared statements and translations one connection keeps. The programs run a few
// dozen distinct statements over and over; texts with values written into them (dates of a purge)
// come and go through the least recently used places.
constexpr int kMaxStatements = 128;
constexpr int kMaxTranslations = 256;

sqlite3_stmt* prepare(sqlite3* db, const QString& sql, const QString& path)
{
    const QByteArray u = sql.toUtf8();
    const char* tail = nullptr;
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v2(db, u.constData(), int(u.size()), &st, &tail);
    if (rc != SQLITE_OK) {
        // The message is read from the connection, so the error is built before another SQLite
        // call can replace it.
        DbError e = sqliteError(db, rc, path);
        sqlite3_finalize(st);
        throw e;
    }
    // SQLite reports success with a null statement for text holding only blanks or comments.
    if (!st)
        throw DbError(Condition::Other, QStringLiteral("Invalid SQL statement: the text is empty."));
    // One statement per call: text after it (other than blanks and ;) is refused rather than dropped.
    for (const char* p = tail; p && *p; ++p) {
        if (*p != ';' && !QChar(QLatin1Char(*p)).isSpace()) {
            sqlite3_finalize(st);
            throw DbError(Condition::Other, QStringLiteral("Characters found after end of SQL statement."));
        }
    }
    return st;
}

}  // namespace

Statement::Statement(sqlite3* db, const QString& sql, const QString& path) : m_db(db), m_path(path)
{
    m_st = prepare(db, sql, path);
}

Statement::Statement(StatementCache& cache, const QString& sql) : m_db(cache.db()), m_path(cache.path())
{
    bool cached = false;
    m_st = cache.borrow(sql, &cached);
    // m_cache is set only for a statement the cache keeps; a private one leaves it null, so the
    // destructor finalizes it.
    if (cached)
        m_cache = &cache;
}

Statement::~Statement()
{
    if (m_cache)
        m_cache->giveBack(m_st);
    else
        sqlite3_finalize(m_st);
}

void Statement::reset()
{
    if (m_st)
        sqlite3_reset(m_st);
}

void Statement::bind(int index, const QVariant& v) { bindValue(m_st, index, v); }

// SQLite refuses to bind to a statement that has been stepped and not reset, so call reset()
// before binding again. Positions in likeParameters count from 0 while SQLite's indexes start at
// 1: entry 0 marks the value bound at index 1.
void Statement::bind(const Translation& tr, const Params& params)
{
    const int placeholders = sqlite3_bind_parameter_count(m_st);
    if (!tr.parameterNames.isEmpty()) {
        const int declared = int(tr.parameterNames.size());
        if (params.size() < declared)
            throw DbError(Condition::Other, QStringLiteral("Too few parameters. Expected %1.").arg(declared));
        if (params.size() > declared)
            throw DbError(Condition::Other, QStringLiteral("Too many parameters. Expected %1.").arg(declared));
        // The caller must pass every declared parameter, but the SQL may use fewer: with three
        // declared and two placeholders, the third value is counted and not bound.
        for (int i = 0; i < declared && i < placeholders; ++i)
            bindValue(m_st, i + 1, coerceToParameterType(params[i], tr.parameterTypes[i]),
                      tr.likeParameters.contains(i));
        return;
    }
    if (params.size() != placeholders)
        throw DbError(
            Condition::Other,
            QStringLiteral("Wrong number of parameters: %1 given, %2 expected.").arg(params.size()).arg(placeholders));
    for (int i = 0; i < placeholders; ++i)
        bindValue(m_st, i + 1, params[i], tr.likeParameters.contains(i));
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw sqliteError(m_db, rc, m_path);
}

int Statement::columnCount() const { return sqlite3_column_count(m_st); }

Translation StatementCache::translation(const QString& jetSql)
{
    if (auto it = m_translations.constFind(jetSql); it != m_translations.cend())
        return *it;
    Translation tr = translateJet(jetSql);
    // At the limit the whole table is emptied, not just its oldest entry: the 257th distinct text
    // starts it afresh.
    if (m_translations.size() >= kMaxTranslations)
        m_translations.clear();
    m_translations.insert(jetSql, tr);
    return tr;
}

// The pointer leads into the hash, so use or copy it before the next keepShape() or clear().
const QueryShape* StatementCache::shape(const QString& jetSql) const
{
    const auto it = m_shapes.constFind(jetSql);
    return it == m_shapes.cend() ? nullptr : &*it;
}

void StatementCache::keepShape(const QString& jetSql, const QueryShape& shape)
{
    if (m_shapes.size() >= kMaxTranslations)
        m_shapes.clear();
    m_shapes.insert(jetSql, shape);
}

const QStringList* StatementCache::selected(const QString& sql) const
{
    const auto it = m_selected.constFind(sql);
    return it == m_selected.cend() ? nullptr : &*it;
}

void StatementCache::keepSelected(const QString& sql, const QStringList& names)
{
    if (m_selected.size() >= kMaxTranslations)
        m_selected.clear();
    m_selected.insert(sql, names);
}

sqlite3_stmt* StatementCache::borrow(const QString& sql, bool* cached)
{
    *cached = false;
    auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        // The cached statement is mid-use, and sharing it would disturb its bindings and row
        // position. This one is private, with cached left false.
        if (it->lent)
            return prepare(m_db, sql, m_path);
        it->lent = true;
        it->lastUse = ++m_uses;
        // giveBack() takes this entry out, so each loan has to record it anew.
        m_texts.insert(it->st, sql);
        *cached = true;
        return it->st;
    }
    sqlite3_stmt* st = prepare(m_db, sql, m_path);
    // Room is made only after preparing succeeds, so SQL that fails evicts nothing.
    makeRoom();
    m_statements.insert(sql, Entry{st, true, ++m_uses});
    m_texts.insert(st, sql);
    *cached = true;
    return st;
}

void StatementCache::giveBack(sqlite3_stmt* st)
{
    // Reset ends the statement's read transaction; unbinding drops the copies of the values.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    const QString sql = m_texts.take(st);
    auto it = m_statements.find(sql);
    if (it != m_statements.end() && it->st == st)
        it->lent = false;
    else
        sqlite3_finalize(st);  // dropped from the cache while it was lent
}

void StatementCache::makeRoom()
{
    if (m_statements.size() < kMaxStatements)
        return;
    auto oldest = m_statements.end();
    // Lent statements are passed over because their borrower still holds the pointer. With lastUse
    // 5 lent and 7 and 9 free, 7 goes.
    for (auto it = m_statements.begin(); it != m_statements.end(); ++it)
        if (!it->lent && (oldest == m_statements.end() || it->lastUse < oldest->lastUse))
            oldest = it;
    // With every entry lent nothing is evicted, and the cache grows past its limit for a while.
    if (oldest == m_statements.end())
        return;
    sqlite3_finalize(oldest->st);
    m_statements.erase(oldest);
}

void StatementCache::clear()
{
    for (auto it = m_statements.begin(); it != m_statements.end();) {
        // A lent entry stays in the table, so giveBack() can still find it and mark it free.
        if (it->lent) {
            ++it;
            continue;
        }
        sqlite3_finalize(it->st);
        it = m_statements.erase(it);
    }
    m_translations.clear();
    m_shapes.clear();
}

}  // namespace platform::db
