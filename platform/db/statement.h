#pragma once
// One prepared SQLite statement, finalized when it goes out of scope, so no statement outlives the
// call that made it.
#include "platform/db/database.h"
#include "platform/db/jet_sql.h"

struct sqlite3_stmt;

namespace twdb {

class Statement {
public:
    // Prepares sqlite SQL (already translated); raises the mapped error.
    Statement(sqlite3* db, const QString& sql, const QString& path = {});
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

private:
    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;
    QString m_path;
};

}  // namespace twdb
