// Tables, fields and indexes of an open file.
#include "platform/db/database.h"

#include "platform/db/sql_values.h"
#include "platform/db/statement.h"

#include <sqlite3.h>

namespace platform::db {

// Reads the layout of an open file from SQLite's own catalogue and changes it with statements
// built from the table, field and index definitions. Nothing is cached here: each call asks the
// file again, so it sees changes made since the last one. The methods that write call guardWrite
// before they touch the file. createTable makes the table first and hands its indexes to
// createIndex, while addField alters the table in place or, for an auto number, has rebuildTable
// make it anew.
QStringList Database::tableNames() const
{
    // SQLite's own tables and the hidden MSys tables (the password) are not part of the layout.
    Statement st(m_db,
                 QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                                "ESCAPE '\\' AND name NOT LIKE 'MSys%' ORDER BY rowid"),
                 m_path);
    QStringList names;
    while (st.step())
        names << columnValue(st.get(), 0).toString();
    return names;
}

bool Database::hasTable(const QString& table) const
{
    Statement st(m_db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"),
                 m_path);
    st.bind(1, table);
    return st.step();
}

std::vector<FieldInfo> Database::fields(const QString& table) const
{
    Statement st(m_db, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1)"), m_path);
    st.bind(1, table);
    std::vector<FieldInfo> out;
    while (st.step()) {
        out.push_back(fieldFromDeclaration(columnValue(st.get(), 0).toString(), columnValue(st.get(), 1).toString(),
                                           columnValue(st.get(), 2).toInt() != 0));
    }
    if (out.empty())
        throw DbError(Condition::MissingTable, QStringLiteral("Cannot find the input table or query '%1'.").arg(table));
    return out;
}

void Database::createTable(const TableDef& t)
{
    guardWrite();
    QStringList cols;
    for (const FieldDef& f : t.fields)
        cols << columnDeclaration(f);
    {
        Statement st(m_db,
                     QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteName(t.name), cols.join(QStringLiteral(", "))),
                     m_path);
        st.step();
    }
    for (const IndexDef& i : t.indexes)
        createIndex(t.name, i);
}

void Database::createIndex(const QString& table, const IndexDef& index)
{
    guardWrite();
    // Index names are per table in the layout but per file in SQLite: a name that is taken already
    // gets the table's name in front.
    QString name = index.name;
    {
        Statement st(m_db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE"), m_path);
        // Looks at names of every kind, since tables and indexes share one set of names in SQLite.
        // If byName is taken, the index for Orders becomes Orders_byName.
        st.bind(1, name);
        if (st.step())
            name = table + u'_' + index.name;
    }
    QStringList cols;
    for (const QString& f : index.fields)
        cols << quoteName(f);
    // A primary index cannot be added to an existing SQLite table; it becomes a unique index.
    const bool unique = index.unique || index.primary;
    QString sql = QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                      .arg(unique ? QStringLiteral("UNIQUE ") : QString(), quoteName(name), quoteName(table),
                           cols.join(QStringLiteral(", ")));
    // The condition goes in as SQL text, unquoted. indexUses searches for this same word with its
    // spaces to find where the condition starts.
    if (!index.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + index.where;
    Statement st(m_db, sql, m_path);
    st.step();
}

// Unlike indexesOf, this includes SQLite's automatic indexes. The names are those in the file, so
// one that createIndex had to prefix shows its prefix.
QStringList Database::indexNames(const QString& table) const
{
    Statement st(m_db,
                 QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 COLLATE NOCASE"),
                 m_path);
    st.bind(1, table);
    QStringList names;
    while (st.step())
        names << columnValue(st.get(), 0).toString();
    return names;
}

void Database::addField(const QString& table, const FieldDef& f)
{
    guardWrite();
    // ADD COLUMN cannot add a primary key, which an auto number is, so the table is rebuilt with
    // the new field last. The checks in the callback run before rebuildTable starts its
    // transaction, so a refusal leaves the table untouched.
    if (f.type == FieldType::AutoLong) {
        rebuildTable(table, [&](const std::vector<FieldInfo>& now) {
            std::vector<FieldDef> out;
            for (const FieldInfo& c : now) {
                if (c.name.compare(f.name, Qt::CaseInsensitive) == 0)
                    throw DbError(Condition::Other,
                                  QStringLiteral("Field '%1' already exists in table '%2'.").arg(f.name, table));
                if (c.type == FieldType::AutoLong)
                    throw DbError(Condition::Other,
                                  QStringLiteral("Table '%1' already has an auto-number field.").arg(table));
                out.push_back({c.name, c.type, c.size});
            }
            out.push_back(f);
            return out;
        });
        return;
    }
    Statement st(m_db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoteName(table), columnDeclaration(f)),
                 m_path);
    st.step();
}

}  // namespace platform::db
