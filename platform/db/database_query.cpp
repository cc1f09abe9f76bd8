// Opening record sets and cursors. A record set reads every row while the statement is open and
// then resets it, so no read snapshot of the file stays pinned while the caller works through the
// rows; a cursor reads a row at a time and resets its statement at the end.
#include "platform/db/database.h"

#include "platform/db/jet_sql.h"
#include "platform/db/sql_values.h"
#include "platform/db/statement.h"

#include <cstring>
#include <sqlite3.h>

namespace platform::db {

namespace {
const QString kRowid = QStringLiteral("tw$rowid");

bool isClauseWord(const QString& w) { return w == u"WHERE" || w == u"ORDER" || w == u"LIMIT"; }

// The table a plain single-table SELECT reads, or an empty string when rows of the result cannot be
// traced back to one row of one table (joins, grouping, DISTINCT, computed columns, views).
QString editableTable(sqlite3_stmt* st, const QString& sql)
{
    const int n = sqlite3_column_count(st);
    if (!sqlite3_stmt_readonly(st) || n == 0)
        return {};
    QString table;
    for (int c = 0; c < n; ++c) {
        const char* t = sqlite3_column_table_name(st, c);
        const char* db = sqlite3_column_database_name(st, c);
        if (!t || !db || std::strcmp(db, "main") != 0)
            return {};
        const QString name = QString::fromUtf8(t);
        if (c == 0)
            table = name;
        else if (name.compare(table, Qt::CaseInsensitive) != 0)
            return {};
    }
    const QStringList w = topLevelWords(sql);
    if (w.isEmpty() || w[0] != u"SELECT" || !sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
        return {};
    for (const char* bad : {"DISTINCT", "UNION", "INTERSECT", "EXCEPT", "GROUP", "HAVING", "JOIN", "WINDOW", "VALUES"})
        if (w.contains(QLatin1String(bad)))
            return {};
    const qsizetype f = w.indexOf(QStringLiteral("FROM"));
    if (f < 0 || f + 1 >= w.size() || w[f + 1] != table.toUpper())
        return {};
    qsizetype i = f + 2;
    if (i < w.size() && w[i] == u"AS")
        ++i;
    if (i < w.size() && !isClauseWord(w[i]) && w[i] != u"," && w[i] != u".")
        ++i;  // an alias
    if (i < w.size() && !isClauseWord(w[i]))
        return {};
    return table;
}

// "m.tw_priority" for each item selected as a qualified name, so a set with the same field of two
// tables can tell them apart; empty entries elsewhere.
QStringList selectedItems(const QString& sql)
{
    const QStringList w = topLevelWords(sql);
    QStringList out;
    const qsizetype f = w.indexOf(QStringLiteral("FROM"));
    if (w.isEmpty() || w[0] != u"SELECT" || f < 0)
        return out;
    QStringList item;
    auto finish = [&] {
        out << (item.size() == 3 && item[1] == u"." ? item[0] + u'.' + item[2] : QString());
        item.clear();
    };
    for (qsizetype i = 1; i < f; ++i) {
        if (w[i] == u",")
            finish();
        else if (!(i == 1 && w[i] == u"ALL"))
            item << w[i];
    }
    finish();
    return out;
}

// The qualified names of the statement's columns (see selectedItems), made once per text; none
// when the items do not match the columns one to one.
QStringList qualifiedNames(StatementCache& cache, const QString& sql, int columns)
{
    const QStringList* known = cache.selected(sql);
    if (!known) {
        cache.keepSelected(sql, selectedItems(sql));
        known = cache.selected(sql);
    }
    return known->size() == columns ? *known : QStringList();
}
}  // namespace

namespace {

const Translation& shapeOf(StatementCache& cache, const QString& sql, QueryShape& shape)
{
    if (const QueryShape* known = cache.shape(sql)) {
        shape = *known;
        return shape.tr;
    }
    shape.tr = cache.translation(sql);
    {
        Statement probe(cache, shape.tr.sql);
        shape.table = editableTable(probe.get(), shape.tr.sql);
    }
    // The rowid rides along as a hidden first column of an editable set, so each row can be
    // written back.
    shape.runSql = shape.table.isEmpty()
        ? shape.tr.sql
        : shape.tr.sql.left(6) + QStringLiteral(" rowid AS \"%1\",").arg(kRowid) + shape.tr.sql.mid(6);
    cache.keepShape(sql, shape);
    return shape.tr;
}

}  // namespace

Recordset Database::query(const QString& sql, const Params& params)
{
    try {
        QueryShape shape;
        shapeOf(cache(), sql, shape);
        Statement st(cache(), shape.runSql);
        Recordset rs;
        rs.m_db = this;
        rs.m_table = shape.table;
        const int first = rs.m_table.isEmpty() ? 0 : 1;
        st.bind(shape.tr, params);
        if (!sqlite3_stmt_readonly(st.get()))
            guardWrite();
        // The columns are read after the first step: a statement kept from before a change of the
        // table (a field added by the other program) is prepared again by that step.
        bool more = st.step();
        sqlite3_stmt* s = st.get();
        const int n = st.columnCount();
        std::vector<ColumnKind> kinds;
        for (int c = first; c < n; ++c) {
            rs.m_names << QString::fromUtf8(sqlite3_column_name(s, c));
            const char* decl = sqlite3_column_decltype(s, c);
            rs.m_declTypes.push_back(decl ? QString::fromUtf8(decl) : QString());
            const char* origin = sqlite3_column_origin_name(s, c);
            rs.m_origins << (origin ? QString::fromUtf8(origin) : QString());
            kinds.push_back(columnKind(s, c));
        }
        rs.m_qualified = qualifiedNames(cache(), shape.tr.sql, n - first);
        for (; more; more = st.step()) {
            std::vector<QVariant> row;
            row.reserve(size_t(n - first));
            for (int c = first; c < n; ++c)
                row.push_back(columnValue(s, c, kinds[size_t(c - first)]));
            rs.m_rows.push_back(std::move(row));
            if (first)
                rs.m_rowids.push_back(sqlite3_column_int64(s, 0));
        }
        rs.m_deleted.assign(rs.m_rows.size(), false);
        return rs;
    } catch (...) {
        afterError();
        throw;
    }
}

Cursor Database::cursor(const QString& sql, const Params& params)
{
    try {
        const Translation tr = cache().translation(sql);
        Cursor c;
        c.m_db = this;
        c.m_st = std::make_unique<Statement>(cache(), tr.sql);
        c.m_st->bind(tr, params);
        // Columns after the first step, which prepares a statement kept from before a change of
        // the table again; the end of the rows leaves them readable.
        sqlite3_stmt* s = c.m_st->get();
        c.m_onRow = c.m_st->step();
        const int n = c.m_st->columnCount();
        for (int i = 0; i < n; ++i) {
            c.m_names << QString::fromUtf8(sqlite3_column_name(s, i));
            c.m_kinds.push_back(columnKind(s, i));
        }
        c.m_qualified = qualifiedNames(cache(), tr.sql, n);
        if (!c.m_onRow)
            c.m_st.reset();
        return c;
    } catch (...) {
        afterError();
        throw;
    }
}

Cursor::Cursor() = default;
Cursor::Cursor(Cursor&& other) noexcept = default;
Cursor& Cursor::operator=(Cursor&& other) noexcept = default;
Cursor::~Cursor() = default;

void Cursor::step()
{
    m_onRow = false;
    if (!m_st)
        return;
    try {
        m_onRow = m_st->step();
    } catch (...) {
        m_st.reset();
        m_db->afterError();
        throw;
    }
    if (!m_onRow)
        m_st.reset();  // the end: the statement goes back reset
}

void Cursor::moveNext()
{
    if (!m_onRow)
        throw DbError(Condition::Other, QStringLiteral("No current record."));
    step();
}

void Cursor::finish()
{
    m_onRow = false;
    m_st.reset();
}

int Cursor::indexOf(const QString& name) const { return fieldIndex(m_names, m_qualified, name); }

QVariant Cursor::value(const QString& name) const
{
    const int i = indexOf(name);
    if (i < 0)
        raiseMissingField(name);
    return value(i);
}

QVariant Cursor::value(int column) const
{
    if (column < 0 || column >= m_names.size())
        throw DbError(Condition::MissingField,
                      QStringLiteral("Item not found in this collection: column %1.").arg(column));
    if (!m_onRow)
        throw DbError(Condition::Other, QStringLiteral("No current record."));
    return columnValue(m_st->get(), column, m_kinds[size_t(column)]);
}

bool Cursor::flag(const QString& name) const
{
    const QVariant v = value(name);
    return v.isValid() && !v.isNull() && v.toBool();
}

}  // namespace platform::db
