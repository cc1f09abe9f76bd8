// Opening record sets: every row is read while the statement is open, then it is finalized, so
// no read snapshot of the file stays pinned while the caller works through the rows.
#include "platform/db/database.h"

#include "platform/db/jet_sql.h"
#include "platform/db/sql_values.h"
#include "platform/db/statement.h"

#include <cstring>
#include <sqlite3.h>

namespace twdb {

namespace {
const QString kRowid = QStringLiteral("tw$rowid");

bool isClauseWord(const QString& w)
{
    return w == u"WHERE" || w == u"ORDER" || w == u"LIMIT";
}

// The table a plain single-table SELECT reads, or an empty string when rows of the result cannot be
// traced back to one row of one table (joins, grouping, DISTINCT, computed columns, views).
QString editableTable(sqlite3_stmt* st, const QString& sql)
{
    const int n = sqlite3_column_count(st);
    if (!sqlite3_stmt_readonly(st) || n == 0) return {};
    QString table;
    for (int c = 0; c < n; ++c) {
        const char* t = sqlite3_column_table_name(st, c);
        const char* db = sqlite3_column_database_name(st, c);
        if (!t || !db || std::strcmp(db, "main") != 0) return {};
        const QString name = QString::fromUtf8(t);
        if (c == 0) table = name;
        else if (name.compare(table, Qt::CaseInsensitive) != 0) return {};
    }
    const QStringList w = topLevelWords(sql);
    if (w.isEmpty() || w[0] != u"SELECT" || !sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) return {};
    for (const char* bad : {"DISTINCT", "UNION", "INTERSECT", "EXCEPT", "GROUP", "HAVING", "JOIN", "WINDOW", "VALUES"})
        if (w.contains(QLatin1String(bad))) return {};
    const qsizetype f = w.indexOf(QStringLiteral("FROM"));
    if (f < 0 || f + 1 >= w.size() || w[f + 1] != table.toUpper()) return {};
    qsizetype i = f + 2;
    if (i < w.size() && w[i] == u"AS") ++i;
    if (i < w.size() && !isClauseWord(w[i]) && w[i] != u"," && w[i] != u".") ++i;  // an alias
    if (i < w.size() && !isClauseWord(w[i])) return {};
    return table;
}

// "m.tw_priority" for each column selected as a qualified name, so a set with the same field of
// two tables can tell them apart; empty entries elsewhere.
QStringList qualifiedNames(const QString& sql, int columns)
{
    const QStringList w = topLevelWords(sql);
    QStringList out;
    const qsizetype f = w.indexOf(QStringLiteral("FROM"));
    if (w.isEmpty() || w[0] != u"SELECT" || f < 0) return out;
    QStringList item;
    auto finish = [&] {
        out << (item.size() == 3 && item[1] == u"." ? item[0] + u'.' + item[2] : QString());
        item.clear();
    };
    for (qsizetype i = 1; i < f; ++i) {
        if (w[i] == u",") finish();
        else if (!(i == 1 && w[i] == u"ALL")) item << w[i];
    }
    finish();
    if (out.size() != columns) return {};
    return out;
}
}  // namespace

Recordset Database::query(const QString& sql, const Params& params)
{
    try {
        const Translation tr = translateJet(sql);
        auto st = std::make_unique<Statement>(m_db, tr.sql, m_path);
        Recordset rs;
        rs.m_db = this;
        rs.m_table = editableTable(st->get(), tr.sql);
        int first = 0;
        if (!rs.m_table.isEmpty()) {
            // The rowid rides along as a hidden first column, so each row can be written back.
            const QString rest = tr.sql.mid(6);
            st = std::make_unique<Statement>(m_db, tr.sql.left(6) + QStringLiteral(" rowid AS \"%1\",").arg(kRowid) + rest,
                                             m_path);
            first = 1;
        }
        st->bind(tr, params);
        sqlite3_stmt* s = st->get();
        const int n = st->columnCount();
        for (int c = first; c < n; ++c) {
            rs.m_names << QString::fromUtf8(sqlite3_column_name(s, c));
            const char* decl = sqlite3_column_decltype(s, c);
            rs.m_declTypes.push_back(decl ? QString::fromUtf8(decl) : QString());
            const char* origin = sqlite3_column_origin_name(s, c);
            rs.m_origins << (origin ? QString::fromUtf8(origin) : QString());
        }
        rs.m_qualified = qualifiedNames(tr.sql, n - first);
        while (st->step()) {
            std::vector<QVariant> row;
            row.reserve(size_t(n - first));
            for (int c = first; c < n; ++c) row.push_back(columnValue(s, c));
            rs.m_rows.push_back(std::move(row));
            if (first) rs.m_rowids.push_back(sqlite3_column_int64(s, 0));
        }
        rs.m_deleted.assign(rs.m_rows.size(), false);
        return rs;
    } catch (...) {
        afterError();
        throw;
    }
}

}  // namespace twdb
