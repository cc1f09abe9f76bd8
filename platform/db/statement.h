#pragma once
// Prepared SQLite statements: one in use for the length of a call, and the connection's cache of
// them, so a statement the programs run every few seconds is translated and prepared once.
//
// A statement borrowed from the cache is reset and its values unbound when the borrower is done,
// so no statement holds a read snapshot of the file past the call that used it.
#include "platform/db/database.h"
#include "platform/db/jet_sql.h"

#include <QHash>

struct sqlite3_stmt;

namespace platform::db {

class StatementCache;

// How a query of the dialect runs: its translation, the SQL that reads it (with the rowid in front
// for a set on one table, empty table otherwise) and the table its rows can be written back to.
struct QueryShape {
    Translation tr;
    QString runSql;
    QString table;
};

class Statement {
public:
    // Prepares sqlite SQL (already translated) for this statement alone; raises the mapped error.
    Statement(sqlite3* db, const QString& sql, const QString& path = {});
    // The cache's statement for sqlite SQL when it is free, else one prepared for this use alone.
    Statement(StatementCache& cache, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return m_st; }
    // Binds the caller's values to a translated statement: declared parameters by position and type,
    // or the plain ? placeholders in order. A count that does not match raises Other.
    void bind(const Translation& tr, const Params& params);
    // Binds one value (1-based).
    void bind(int index, const QVariant& v);
    // Next row: true for a row, false when done; errors raise.
    bool step();
    int columnCount() const;
    // Ends the statement's read of the file now (as the end of its life would).
    void reset();

private:
    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;
    QString m_path;
    StatementCache* m_cache = nullptr;  // set while the statement is borrowed from it
};

// The statements and translations of one connection. A statement in use is lent to one borrower at
// a time; a second borrower of the same text meanwhile gets a statement of its own. The least
// recently used statement makes room for a new one.
class StatementCache {
public:
    StatementCache(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}
    ~StatementCache() { clear(); }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // The translation of the dialect's SQL, made once per text.
    Translation translation(const QString& jetSql);
    // The shape of a query met before, or nullptr; keepShape() remembers one.
    const QueryShape* shape(const QString& jetSql) const;
    void keepShape(const QString& jetSql, const QueryShape& shape);
    // What a function of a statement's text alone made of it before (the names of its columns
    // as selected), or nullptr; keepSelected() remembers it.
    const QStringList* selected(const QString& sql) const;
    void keepSelected(const QString& sql, const QStringList& names);
    // Finalizes every statement that is not lent out (before the connection closes).
    void clear();

    sqlite3* db() const { return m_db; }
    const QString& path() const { return m_path; }

private:
    friend class Statement;
    struct Entry {
        sqlite3_stmt* st = nullptr;
        bool lent = false;
        quint64 lastUse = 0;
    };
    // The cached statement for sql, lent out; nullptr when it is lent already (the caller prepares
    // its own). A new text is prepared and cached.
    sqlite3_stmt* borrow(const QString& sql, bool* cached);
    void giveBack(sqlite3_stmt* st);
    void makeRoom();

    sqlite3* m_db;
    QString m_path;
    QHash<QString, Entry> m_statements;
    QHash<sqlite3_stmt*, QString> m_texts;  // lent statements back to their entries
    QHash<QString, Translation> m_translations;
    QHash<QString, QueryShape> m_shapes;
    QHash<QString, QStringList> m_selected;
    quint64 m_uses = 0;
};

}  // namespace platform::db
