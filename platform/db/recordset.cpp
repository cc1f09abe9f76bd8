/*
 * Reads and edits the current record of a set of rows held in memory. edit() or addNew() opens an
 * edit, setValue() gathers values in m_pending, and update() writes them to the table as one
 * statement; remove() deletes the current row directly. m_rows, m_rowids and m_deleted are indexed
 * alike by m_pos, and the rowid ties a row in memory to its row in the table.
 */
#include "platform/db/database.h"

#include "platform/db/sql_values.h"
#include "platform/db/statement.h"

#include <sqlite3.h>

namespace platform::db {

namespace {
[[noreturn]] void raise(const QString& text) { throw DbError(Condition::Other, text); }
}  // namespace

int Recordset::indexOf(const QString& name) const { return fieldIndex(m_names, m_qualified, name); }

int Recordset::checkedIndex(const QString& name) const
{
    const int i = indexOf(name);
    if (i < 0)
        raiseMissingField(name);
    return i;
}

// An empty set fails the first test at any position, so the index into m_deleted below is in
// range.
void Recordset::checkCurrent() const
{
    if (m_pos < 0 || m_pos >= int(m_rows.size()))
        raise(QStringLiteral("No current record."));
    if (m_deleted[size_t(m_pos)])
        raise(QStringLiteral("Record is deleted."));
}

QVariant Recordset::value(const QString& name) const
{
    const int i = checkedIndex(name);
    return value(i);
}

QVariant Recordset::value(int column) const
{
    if (column < 0 || column >= m_names.size())
        throw DbError(Condition::MissingField,
                      QStringLiteral("Item not found in this collection: column %1.").arg(column));
    // A value set during an edit reads back before the update, as a dynaset shows it.
    if (m_mode != Mode::None) {
        for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it)
            if (it->first.compare(m_names[column], Qt::CaseInsensitive) == 0)
                return it->second;
        // A new record has no stored row to fall back on: a field not yet set reads as an invalid
        // value, or as false if it was declared BOOLEAN. During Edit the stored value is read
        // below.
        if (m_mode == Mode::AddNew)
            return m_declTypes[size_t(column)].startsWith(QLatin1String("BOOLEAN"), Qt::CaseInsensitive)
                ? QVariant(false)
                : QVariant();
    }
    checkCurrent();
    return m_rows[size_t(m_pos)][size_t(column)];
}

// Null and unset fields count as false; a stored -1 is true, because toBool() accepts any number
// but zero.
bool Recordset::flag(const QString& name) const
{
    const QVariant v = value(name);
    return v.isValid() && !v.isNull() && v.toBool();
}

void Recordset::edit()
{
    if (!editable())
        raise(QStringLiteral("Database or object is read-only."));
    checkCurrent();
    m_mode = Mode::Edit;
    // Starting again drops values set earlier but not written.
    m_pending.clear();
}

// Needs no current record, so it also works on an empty set, and it does not move the position.
void Recordset::addNew()
{
    if (!editable())
        raise(QStringLiteral("Database or object is read-only."));
    m_mode = Mode::AddNew;
    m_pending.clear();
}

void Recordset::setValue(const QString& name, const QVariant& v)
{
    if (m_mode == Mode::None)
        raise(QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    m_db->guardWrite();
    const int i = checkedIndex(name);
    // An empty origin marks a column with no table field behind it to write to.
    if (m_origins.value(i).isEmpty())
        raise(QStringLiteral("Field '%1' cannot be updated.").arg(name));
    // A field set twice keeps only its last value, so no column appears twice in the statement.
    for (auto& p : m_pending) {
        if (p.first.compare(m_names[i], Qt::CaseInsensitive) == 0) {
            p.second = v;
            return;
        }
    }
    m_pending.emplace_back(m_names[i], v);
}

void Recordset::update()
{
    if (m_mode == Mode::None)
        raise(QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    sqlite3* db = m_db->m_db;
    QStringList cols;
    // m_pending holds the names of the set, while the statement needs those of the table: for
    // "SELECT Name AS n" the pending n is written to Name.
    for (const auto& p : m_pending)
        cols << quoteName(m_origins[indexOf(p.first)]);
    try {
        if (m_mode == Mode::Edit) {
            checkCurrent();
            if (!m_pending.empty()) {
                QStringList sets;
                for (int i = 0; i < cols.size(); ++i)
                    sets << cols[i] + QStringLiteral(" = ?") + QString::number(i + 1);
                // The rowid takes the number after the last field: with two fields the values are
                // ?1 and ?2 and the rowid is ?3.
                Statement st(m_db->cache(),
                             QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                                 .arg(quoteName(m_table), sets.join(QStringLiteral(", ")))
                                 .arg(cols.size() + 1));
                for (int i = 0; i < cols.size(); ++i)
                    st.bind(i + 1, m_pending[size_t(i)].second);
                st.bind(cols.size() + 1, m_rowids[size_t(m_pos)]);
                st.step();
                // SQLite also counts a row whose values stay the same, so zero means that no row
                // with this rowid was found.
                if (sqlite3_changes(db) == 0)
                    raise(QStringLiteral("Record is deleted."));
                // Reads the row back, so the set shows what the table now holds.
                reloadRow(m_pos);
            }
        } else {
            QString sql;
            // SQLite does not accept an empty column list, so a record without values needs its
            // own form.
            if (m_pending.empty()) {
                sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteName(m_table));
            } else {
                QStringList marks;
                for (int i = 0; i < cols.size(); ++i)
                    marks << u'?' + QString::number(i + 1);
                sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(quoteName(m_table), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
            }
            Statement st(m_db->cache(), sql);
            for (int i = 0; i < cols.size(); ++i)
                st.bind(i + 1, m_pending[size_t(i)].second);
            st.step();
            // Read straight after the insert, because a later one on the same connection would
            // replace it. The new row is not added to m_rows.
            m_lastInsert = sqlite3_last_insert_rowid(db);
        }
    } catch (...) {
        // The resets after this block are skipped on failure, so the mode and the pending values
        // remain.
        m_db->afterError();
        throw;
    }
    m_mode = Mode::None;
    m_pending.clear();
}

void Recordset::remove()
{
    if (!editable())
        raise(QStringLiteral("Database or object is read-only."));
    checkCurrent();
    m_db->guardWrite();
    try {
        Statement st(m_db->cache(), QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(quoteName(m_table)));
        st.bind(1, m_rowids[size_t(m_pos)]);
        st.step();
    } catch (...) {
        m_db->afterError();
        throw;
    }
    // The row stays in the set, marked, so a loop's moveNext() still reaches the row after it.
    m_deleted[size_t(m_pos)] = true;
    // An edit begun on this row has nothing left to update, so it is dropped.
    m_mode = Mode::None;
    m_pending.clear();
}

// Selects the columns in the order of m_origins, so index c fits both the result and the row in
// memory. If the row is gone, the old values stay.
void Recordset::reloadRow(int row)
{
    QStringList cols;
    for (const QString& o : m_origins)
        cols << quoteName(o);
    Statement st(
        m_db->cache(),
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(cols.join(QStringLiteral(", ")), quoteName(m_table)));
    st.bind(1, m_rowids[size_t(row)]);
    if (!st.step())
        return;
    for (int c = 0; c < int(m_origins.size()); ++c)
        m_rows[size_t(row)][size_t(c)] = columnValue(st.get(), c);
}

}  // namespace platform::db
