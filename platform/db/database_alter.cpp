// Changes to an existing table that SQLite's ALTER TABLE cannot make, and whole-file copies.
#include "platform/db/database.h"

#include "platform/db/db_file.h"
#include "platform/db/sql_values.h"
#include "platform/db/sqlite_error.h"
#include "platform/db/statement.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::db {

namespace {

// Drops fields by the cheapest way SQLite accepts, and copies whole databases with its backup
// interface. dropField chooses between a plain ALTER TABLE and rebuildTable, which addField also
// uses for a new auto number. The rebuild fills a scratch table, drops the old one, takes over its
// name and runs the stored text of the indexes that still apply, all before one commit. backupTo
// and restoreFrom run the same page copy in opposite directions.
struct IndexText {
    QString name;
    QString sql;  // as the file holds it (CREATE INDEX ...)
    QStringList fields;
};

// One step carries a statement without result rows to its end. Nothing is bound, so names must
// already be quoted in the text.
void run(sqlite3* db, const QString& sql, const QString& path)
{
    Statement st(db, sql, path);
    st.step();
}

// The table's indexes that were made by a statement (SQLite's own automatic ones have none).
std::vector<IndexText> indexesOf(sqlite3* db, const QString& table, const QString& path)
{
    std::vector<IndexText> out;
    {
        Statement st(db,
                     QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 "
                                    "COLLATE NOCASE AND sql IS NOT NULL"),
                     path);
        st.bind(1, table);
        while (st.step())
            out.push_back({columnValue(st.get(), 0).toString(), columnValue(st.get(), 1).toString(), {}});
    }
    for (IndexText& i : out) {
        Statement st(db, QStringLiteral("SELECT name FROM pragma_index_info(?1)"), path);
        st.bind(1, i.name);
        while (st.step())
            i.fields << columnValue(st.get(), 0).toString();
    }
    return out;
}

// Whether the index needs the field: one of its keys, or named in its condition.
bool indexUses(const IndexText& i, const QString& field)
{
    if (i.fields.contains(field, Qt::CaseInsensitive))
        return true;
    const int where = i.sql.indexOf(QLatin1String(" WHERE "), 0, Qt::CaseInsensitive);
    if (where < 0)
        return false;
    // The characters around the name must not belong to a longer one: for the field size, WHERE
    // size > 0 matches but WHERE tw_size > 0 does not, as the underscore counts as part of a name.
    const QRegularExpression word(
        QStringLiteral("(^|[^A-Za-z0-9_])\"?%1\"?([^A-Za-z0-9_]|$)").arg(QRegularExpression::escape(field)),
        QRegularExpression::CaseInsensitiveOption);
    return word.match(i.sql.mid(where)).hasMatch();
}

// An auto number is the table's primary key in SQLite, which DROP COLUMN refuses, so dropField
// treats it like an indexed field.
bool isKeyField(const std::vector<FieldInfo>& fields, const QString& field)
{
    for (const FieldInfo& f : fields)
        if (f.name.compare(field, Qt::CaseInsensitive) == 0)
            return f.type == FieldType::AutoLong;
    return false;
}

}  // namespace

// SQLite refuses DROP COLUMN for a field that is a key or that an index or its condition names.
// Those go through rebuildTable, which leaves out the indexes that needed the field.
void Database::dropField(const QString& table, const QString& field)
{
    guardWrite();
    const std::vector<FieldInfo> current = fields(table);
    bool found = false;
    for (const FieldInfo& f : current)
        found = found || f.name.compare(field, Qt::CaseInsensitive) == 0;
    if (!found)
        raiseMissingField(field);
    bool indexed = isKeyField(current, field);
    for (const IndexText& i : indexesOf(m_db, table, m_path))
        indexed = indexed || indexUses(i, field);
    try {
        if (!indexed) {
            run(m_db, QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(quoteName(table), quoteName(field)), m_path);
            return;
        }
        rebuildTable(table, [&](const std::vector<FieldInfo>& now) {
            std::vector<FieldDef> kept;
            for (const FieldInfo& f : now)
                if (f.name.compare(field, Qt::CaseInsensitive) != 0)
                    kept.push_back({f.name, f.type, f.size});
            return kept;
        });
    } catch (...) {
        afterError();
        throw;
    }
}

// shape gets the present fields and returns the wanted ones, paired by name without regard to
// case, so a renamed field would count as a new one. It runs before the transaction starts and may
// throw to refuse the change. Callers have to call guardWrite first.
void Database::rebuildTable(const QString& table,
                            const std::function<std::vector<FieldDef>(const std::vector<FieldInfo>&)>& shape)
{
    const std::vector<FieldInfo> before = fields(table);
    const std::vector<FieldDef> after = shape(before);
    // Read now because DROP TABLE takes the indexes and their stored text with it.
    const std::vector<IndexText> indexes = indexesOf(m_db, table, m_path);
    // A caller may write ORDERS for a table stored as Orders; using the stored spelling keeps the
    // rename from changing it.
    QString realName = table;
    {
        Statement st(m_db,
                     QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"),
                     m_path);
        st.bind(1, table);
        if (st.step())
            realName = columnValue(st.get(), 0).toString();
    }
    const QString scratch = QStringLiteral("tw_rebuild_") + realName;

    QStringList cols, copiedTo, copiedFrom;
    QString autoField;
    bool keptAuto = false;
    for (const FieldDef& f : after) {
        cols << columnDeclaration(f);
        bool existed = false;
        for (const FieldInfo& b : before)
            existed = existed || b.name.compare(f.name, Qt::CaseInsensitive) == 0;
        if (existed) {
            keptAuto = keptAuto || f.type == FieldType::AutoLong;
            copiedTo << quoteName(f.name);
            copiedFrom << quoteName(f.name);
        } else if (f.type == FieldType::AutoLong) {
            autoField = f.name;
        }
    }
    // A new auto number is the row's own number in SQLite; giving each row its old one keeps the
    // order and numbers the rows from 1 as an auto number counts them.
    if (!autoField.isEmpty()) {
        // For a new auto number id on a table with the one field name, the copy inserts (name, id)
        // from name, rowid: row 7 gets id 7.
        copiedTo << quoteName(autoField);
        copiedFrom << QStringLiteral("rowid");
    } else if (!keptAuto) {
        // A kept auto number is the row's number already.
        copiedTo.prepend(QStringLiteral("rowid"));
        // This also covers dropping the auto number itself: the rows keep their numbers though no
        // field shows them.
        copiedFrom.prepend(QStringLiteral("rowid"));
    }

    Transaction tx(*this, Transaction::JoinCaller);
    try {
        run(m_db, QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteName(scratch), cols.join(QStringLiteral(", "))),
            m_path);
        if (!copiedTo.isEmpty())
            run(m_db,
                QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 ORDER BY rowid")
                    .arg(quoteName(scratch), copiedTo.join(QStringLiteral(", ")), copiedFrom.join(QStringLiteral(", ")),
                         quoteName(realName)),
                m_path);
        // The old table has to go first: its name must be free for the rename, and its index names
        // for the stored statements.
        run(m_db, QStringLiteral("DROP TABLE %1").arg(quoteName(realName)), m_path);
        run(m_db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteName(scratch), quoteName(realName)), m_path);
        for (const IndexText& i : indexes) {
            bool complete = true;
            for (const QString& f : i.fields) {
                bool present = false;
                for (const FieldDef& a : after)
                    present = present || a.name.compare(f, Qt::CaseInsensitive) == 0;
                complete = complete && present;
            }
            // A condition can name a field that is not a key, which the check above misses: an
            // index on name WHERE size > 0 is not made again once size is gone.
            bool conditionKept = true;
            for (const FieldInfo& b : before) {
                bool present = false;
                for (const FieldDef& a : after)
                    present = present || a.name.compare(b.name, Qt::CaseInsensitive) == 0;
                if (!present && indexUses(i, b.name))
                    conditionKept = false;
            }
            if (complete && conditionKept)
                run(m_db, i.sql, m_path);
        }
    } catch (...) {
        afterError();
        throw;
    }
    tx.commit();
}

void Database::backupTo(const QString& target)
{
    // Built under a name of its own, held while it is built (a copy killed half-way is the next
    // clean-up's), and under its name only when whole.
    QString tmp;
    const int held = createBuildFile(target, "backup", tmp);
    const auto release = qScopeGuard([held] { ::close(held); });
    sqlite3* dst = nullptr;
    try {
        dst = openConnection(tmp, false);
        sqlite3_backup* b = sqlite3_backup_init(dst, "main", m_db, "main");
        int rc = b ? sqlite3_backup_step(b, -1) : sqlite3_errcode(dst);
        if (b) {
            // Needed after a failed step too, to release the backup before dst is closed. Its
            // result replaces only SQLITE_DONE: after a step that met SQLITE_BUSY it can be
            // SQLITE_OK, which would hide the failure.
            const int done = sqlite3_backup_finish(b);
            if (rc == SQLITE_DONE)
                rc = done;
        }
        if (rc != SQLITE_OK && rc != SQLITE_DONE)
            throw sqliteError(dst, rc, target);
        sqlite3_close(dst);
        // Cleared so that the handler does not close it a second time when the flush or the rename
        // fails.
        dst = nullptr;
        syncFile(tmp);
        if (!renameFile(tmp, target, false))
            throw DbError(Condition::DiskIO,
                          QStringLiteral("Disk or network error: cannot rename '%1' to '%2' (%3).")
                              .arg(tmp, target, QString::fromLocal8Bit(std::strerror(errno))));
    } catch (...) {
        if (dst)
            sqlite3_close(dst);
        removeDatabaseFiles(tmp);
        throw;
    }
}

void Database::restoreFrom(const QString& source)
{
    if (m_txDepth > 0)
        throw DbError(Condition::Other, QStringLiteral("A file cannot be put back inside a transaction."));
    m_wal.reset();  // asked again after the content changed
    sqlite3* src = openConnection(source, false);
    // Here the open database is the destination, so errors are read from m_db and src can be
    // closed before the throw.
    sqlite3_backup* b = sqlite3_backup_init(m_db, "main", src, "main");
    int rc = b ? sqlite3_backup_step(b, -1) : sqlite3_errcode(m_db);
    if (b) {
        const int done = sqlite3_backup_finish(b);
        if (rc == SQLITE_DONE)
            rc = done;
    }
    sqlite3_close(src);
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        throw sqliteError(m_db, rc, m_path);
}

}  // namespace platform::db
