#pragma once
// A folder per test and a small layout with one field of each type.
#include "platform/db/database.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace twtest {

inline platform::db::TableDef sampleTable()
{
    using platform::db::FieldType;
    return {QStringLiteral("tw_sample"),
            {{QStringLiteral("tw_id"), FieldType::AutoLong},
             {QStringLiteral("tw_name"), FieldType::Text, 10},
             {QStringLiteral("tw_note"), FieldType::Memo},
             {QStringLiteral("tw_flag"), FieldType::Boolean},
             {QStringLiteral("tw_small"), FieldType::Byte},
             {QStringLiteral("tw_count"), FieldType::Integer},
             {QStringLiteral("tw_big"), FieldType::Long},
             {QStringLiteral("tw_ratio"), FieldType::Double},
             {QStringLiteral("tw_when"), FieldType::Date}},
            {{QStringLiteral("tw_name_index"), {QStringLiteral("tw_name")}}}};
}

class DbTest : public ::testing::Test {
protected:
    QString path(const QString& name = QStringLiteral("twp.mdb")) const { return m_dir.path() + u'/' + name; }
    // A new file with the sample table, opened.
    std::unique_ptr<platform::db::Database> fresh(const QString& name = QStringLiteral("twp.mdb"))
    {
        platform::db::Database::create(path(name), {sampleTable()});
        return platform::db::Database::open(path(name));
    }
    QTemporaryDir m_dir;
};

// Statements of the connection that are running (holding a read of the file); the prepared ones
// the layer keeps for the next call are reset and do not count.
inline int runningStatements(platform::db::Database& db)
{
    int n = 0;
    for (sqlite3_stmt* st = sqlite3_next_stmt(db.handle(), nullptr); st; st = sqlite3_next_stmt(db.handle(), st))
        n += sqlite3_stmt_busy(st) ? 1 : 0;
    return n;
}

// Runs a statement and returns the condition it raised (Other when it raised none, so a missing
// error shows as a failed comparison with the expected condition).
template <typename F> std::optional<platform::db::Condition> conditionOf(F&& f)
{
    try {
        f();
    } catch (const platform::db::DbError& e) {
        return e.condition();
    }
    return std::nullopt;
}

}  // namespace twtest
