#pragma once
// Fixture databases built and read back by Debian's sqlite3 program, never through our own layer,
// so a fault of the layer cannot hide itself in both the fixture and the check.
#include "tests/support/lib/sqlite_cli.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace upgradetest {

inline QString fixtureScript(const QString& name)
{
    return QStringLiteral(TW_SOURCE_DIR "/tests/upgrade/fixtures/") + name;
}

// Runs sql on the file with sqlite3; the output lines ("|" between columns, Null as "<null>").
inline QStringList sqlite(const QString& path, const QString& sql) { return twtest::sqliteScript(path, sql); }

// Builds a database from fixture scripts (in order) and extra SQL.
inline void build(const QString& path, const QStringList& scripts, const QString& extra = {})
{
    QString sql;
    for (const QString& s : scripts)
        sql += QStringLiteral(".read '") + fixtureScript(s) + QStringLiteral("'\n");
    sql += extra;
    sqlite(path, sql);
}

// Column names of a table, in order.
inline QStringList columns(const QString& path, const QString& table)
{
    return sqlite(path, QStringLiteral("SELECT name FROM pragma_table_info('%1');").arg(table));
}

// The whole content that matters for "nothing changed": every table's columns and rows, and the
// indexes (without the extra queue indexes a program adds when it opens a file).
inline QStringList snapshot(const QString& path)
{
    QStringList out;
    const QStringList tables = sqlite(
        path,
        QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name;"));
    for (const QString& t : tables) {
        out << QStringLiteral("table ") + t + QStringLiteral(": ") + columns(path, t).join(QLatin1Char(','));
        out << sqlite(path, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid;").arg(t));
    }
    out << sqlite(
        path,
        QStringLiteral(
            "SELECT name || ' on ' || tbl_name FROM sqlite_master WHERE type = 'index' AND name NOT IN "
            "('tw_queue_order_index', 'tw_unscheduled_index', 'tw_transaction_index', 'tw_requested_index') ORDER BY name;"));
    return out;
}

}  // namespace upgradetest
