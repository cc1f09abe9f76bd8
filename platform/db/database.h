#pragma once
// The database layer: one SQLite file per database, opened by both programs at once.
//
// It speaks the SQL the rest of the code writes in the classic desktop-database dialect and
// translates it: a PARAMETERS clause with [1]..[n] (or named) placeholders, #m/d/yyyy h:m:s# date
// literals, & concatenation and Chr(n), True/False, * and ? wildcards in LIKE patterns, TOP n,
// and the usual functions (UCase, LCase, Len, Left, Mid, Right, Trim, IIf, Nz, Now, Date...).
// Values from outside reach a statement only as bound parameters.
//
// Types follow the TableDef: Text(n) refuses a longer text (FieldTooSmall), Boolean stores -1/0 and
// never reads Null, Date is stored as 'YYYY-MM-DD HH:MM:SS' text and read as QDateTime, auto numbers
// count up from 1. Text compares without regard to case.
//
// Record sets are snapshots: the rows are read when the set opens and no statement stays open
// afterwards (an open statement would pin an old snapshot of the file across a wait). A set on one
// table is editable: edit()/setValue()/update(), addNew(), remove(). A cursor hands the rows of a
// query out as they are read, for a caller that walks them once and waits for nothing meanwhile.
//
// Each connection keeps its statements prepared and their translations made, once per text; a
// statement is reset as soon as the call that used it is done.
#include "platform/db/db_error.h"
#include "platform/db/table_def.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

struct sqlite3;

namespace platform::db {

using Params = QVariantList;

class Database;
class Statement;
class StatementCache;
enum class ColumnKind;

class Recordset {
public:
    Recordset() = default;

    bool eof() const { return m_pos >= int(m_rows.size()); }
    int recordCount() const { return int(m_rows.size()); }
    void moveFirst() { m_pos = 0; }
    void moveNext() { ++m_pos; }
    void moveTo(int row) { m_pos = row; }
    int position() const { return m_pos; }

    const QStringList& fieldNames() const { return m_names; }
    bool hasField(const QString& name) const { return indexOf(name) >= 0; }
    // Value of the current row; a missing field raises MissingField, reading off the rows raises
    // Other ("No current record."). Names match without regard to case; a field selected as
    // m.tw_name also answers to "m.tw_name". Null is an invalid QVariant, except in Booleans, which
    // read false. Date fields read as QDateTime, numbers as qlonglong or double.
    QVariant value(const QString& name) const;
    QVariant value(int column) const;
    QString text(const QString& name) const { return value(name).toString(); }
    qint64 number(const QString& name) const { return value(name).toLongLong(); }
    bool flag(const QString& name) const;
    QDateTime date(const QString& name) const { return value(name).toDateTime(); }
    bool isNull(const QString& name) const { return !value(name).isValid() || value(name).isNull(); }

    // Editing (sets on a single table only; others raise Other). Values set during an edit read
    // back at once; update() writes them and rereads the row.
    bool editable() const { return !m_table.isEmpty(); }
    void edit();  // start editing the current row
    void addNew();  // start a new row (not added to this set)
    void setValue(const QString& name, const QVariant& v);
    void update();  // write the edit or the new row
    // Deletes the current row. It stays in the set as a deleted row (reading it raises Other,
    // "Record is deleted."), so moveNext() still goes on to the row after it.
    void remove();
    qint64 lastInsertId() const { return m_lastInsert; }

private:
    friend class Database;
    int indexOf(const QString& name) const;
    int checkedIndex(const QString& name) const;  // raises MissingField
    void checkCurrent() const;  // raises "No current record." off the rows
    void reloadRow(int row);

    Database* m_db = nullptr;
    QString m_table;
    QStringList m_names;
    QStringList m_qualified;  // "m.tw_priority" for a column selected as m.tw_priority
    QStringList m_origins;  // the table's field behind each column (editable sets)
    std::vector<QString> m_declTypes;  // declared type of each column (BOOLEAN, DATETIME...)
    std::vector<std::vector<QVariant>> m_rows;
    std::vector<qint64> m_rowids;
    std::vector<bool> m_deleted;
    int m_pos = 0;
    enum class Mode { None, Edit, AddNew } m_mode = Mode::None;
    std::vector<std::pair<QString, QVariant>> m_pending;
    qint64 m_lastInsert = 0;
};

// Rows handed out as they are read, front to back, for a caller that walks them once: nothing is
// kept but the current row. The statement stays open (holding the file's read snapshot) until the
// last row has been passed, finish() or the end of the cursor, so finish it before any wait or call
// to a sender, and before writing to the table it reads. A cursor must not outlive its Database.
// Values read as in a Recordset.
class Cursor {
public:
    Cursor(Cursor&& other) noexcept;
    Cursor& operator=(Cursor&& other) noexcept;
    ~Cursor();

    bool eof() const { return !m_onRow; }
    void moveNext();
    // Ends the read now; eof() from here on.
    void finish();

    const QStringList& fieldNames() const { return m_names; }
    bool hasField(const QString& name) const { return indexOf(name) >= 0; }
    QVariant value(const QString& name) const;
    QVariant value(int column) const;
    QString text(const QString& name) const { return value(name).toString(); }
    qint64 number(const QString& name) const { return value(name).toLongLong(); }
    bool flag(const QString& name) const;
    QDateTime date(const QString& name) const { return value(name).toDateTime(); }
    bool isNull(const QString& name) const { return !value(name).isValid() || value(name).isNull(); }

private:
    friend class Database;
    Cursor();
    int indexOf(const QString& name) const;
    void step();

    Database* m_db = nullptr;
    std::unique_ptr<Statement> m_st;
    QStringList m_names;
    QStringList m_qualified;
    std::vector<ColumnKind> m_kinds;
    bool m_onRow = false;
};

class Database {
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing file for shared reading and writing. A file with a password refuses any
    // other password (WrongPassword); a file without one accepts any. A missing or foreign file
    // raises NotADatabase (or DiskIO when it cannot be read at all).
    //
    // Journal::Wal switches the file to WAL, which two programs need to share it (a lasting change
    // of the file). Journal::AsFound leaves the journal mode as the file has it, so that opening
    // changes nothing: for a file of another program, or one that is not yet known to be ours to
    // change (useWal() can follow).
    enum class Journal { Wal, AsFound };
    static std::unique_ptr<Database> open(const QString& path, const QString& password = {},
                                          Journal journal = Journal::Wal);

    // Builds a new file from the tables given, then runs fill(db) (default rows), all in a temporary
    // file beside path that is renamed into place only when complete. The new file has no password.
    static void create(const QString& path, const std::vector<TableDef>& tables,
                       const std::function<void(Database&)>& fill = {});

    // Copies src into dst compacted (VACUUM INTO). Refuses (Locked) while another process holds
    // src open; needs src's password when it has one. With replaceSource the compacted file
    // takes src's place before the exclusive lock is given up, so no other process can open the
    // old file and write to it in between (a write the replacement would throw away); dst is then
    // a copy of it, left for the caller and not flushed to disk (the database is).
    enum class Replace { No, Source };
    static void compact(const QString& src, const QString& dst, const QString& password = {},
                        Replace replace = Replace::No);

    // Removes what a creation, compaction or copy killed half-way left in folder (a file as large
    // as the database, see platform::folders::removeLeftovers); one that still runs is left alone.
    static void removeLeftovers(const QString& folder);

    // A second connection to the same file for one long read on another thread (the connection
    // is that thread's alone, as every connection is its opener's): it reads a snapshot of its
    // own, so the file may be written meanwhile, and refuses writes. The password was checked
    // when this one opened.
    std::unique_ptr<Database> reader() const;

    // Switches the file to WAL when it is not in it yet (see open()).
    void useWal();

    // For a connection closed just before its file is compacted: the close leaves what the WAL
    // holds where it is instead of writing it into the file and waiting for the disk, since the
    // compaction reads it from there and writes it back while the new file is built.
    void leaveWalOnClose();

    // Sets or clears (empty) the password of an open file.
    void setPassword(const QString& password);
    bool hasPassword() const;

    const QString& path() const { return m_path; }

    // How long a statement waits for another connection's write before it raises Locked
    // (kBusyTimeoutMs unless changed).
    static constexpr int kBusyTimeoutMs = 5000;
    void setBusyTimeout(int ms);
    int busyTimeout() const { return m_busyTimeoutMs; }

    // Params bind in order: to the entries of the PARAMETERS clause (converted to their declared
    // types: long, text, bit, datetime...), or, without one, to plain ? placeholders. A bool binds as
    // -1/0, a QDateTime/QDate/QTime as the stored date text, an invalid QVariant as Null, and a text
    // bound right after LIKE has its * and ? wildcards translated. A count that does not match
    // raises Other. One statement per call: text after it raises Other.
    //
    // Runs one statement; returns the rows it changed.
    int execute(const QString& sql, const Params& params = {});
    // Opens a snapshot record set.
    Recordset query(const QString& sql, const Params& params = {});
    // Opens a cursor on the first row (read only).
    Cursor cursor(const QString& sql, const Params& params = {});
    // First column of the first row, or an invalid QVariant when there is none.
    QVariant scalar(const QString& sql, const Params& params = {});
    qint64 lastInsertId() const;

    // Writes in one transaction: BEGIN IMMEDIATE, so two processes never deadlock on an upgrade
    // from a read lock.
    //
    // A transaction belongs to the code that began it, and so does every write on the connection
    // while it is open. Work that lets events run inside its transaction (an import row by row)
    // would otherwise lend it to whatever a handler writes meanwhile, and its rollback would undo
    // that too. The owner is told from such a handler by how deep each lies in event pumps
    // (platform::pumpLevel): a handler runs inside the owner's wait. So, while a transaction is open:
    // - begin() raises Other (a programming fault), leaving the open one as it was;
    // - a write from a handler that runs inside the owner's wait (execute, a record set's update
    //   or deletion, a change of the layout) raises Other and changes nothing, and so does a
    //   join() from there;
    // - a step written to be part of its caller's transaction (a table rebuilt inside an upgrade
    //   step, a number drawn with the rows that carry it) says so with join(): it joins the open
    //   transaction as a savepoint, or begins its own when none is open. commit() of a joined step
    //   releases its savepoint and leaves the commit to its caller; rollback() of a joined step
    //   undoes that step alone, and the caller goes on in its transaction;
    // - when a failure (a full disk, an I/O error) made SQLite roll the whole transaction back,
    //   every further write and the owner's commit raise Other until the owner's rollback: the
    //   owner's later writes never run in autocommit, apart from what was lost.
    void begin();
    void join();
    void commit();
    void rollback();
    bool inTransaction() const { return m_txDepth > 0; }

    // Runs reads that see one state of the file, which they take and let go once (in WAL every
    // statement outside a transaction takes and drops the file's read lock on its own). Reads
    // only, and nothing in them waits: the state stays taken until they return. Inside a
    // transaction they simply run.
    void readTogether(const std::function<void()>& reads);

    // Runs writes whose loss in a power failure costs nothing without waiting for the disk at
    // their commit. In WAL the log keeps commits in order, and the next commit that does wait (of
    // this connection or another) or the next checkpoint makes them durable with it: a power
    // failure can lose them only with the commits after them that did not wait either, never
    // apart from a commit that did. Inside a transaction, or outside WAL, they run as any write.
    void writeWithoutDiskWait(const std::function<void()>& writes);
    // Writes whose commit must outlive a kill of the program at once, as every commit in WAL
    // does, but may reach the disk a little later: they commit without waiting, and wait for the
    // disk (with every commit before) only when this connection's last such wait is intervalMs or
    // more before nowMs (a monotonic time). The others wait at the next syncDelayedWrites, so a
    // power failure can lose only those of the last intervalMs. Outside WAL they run as any write.
    void writeSyncedAtMostEvery(qint64 intervalMs, qint64 nowMs, const std::function<void()>& writes);
    // Waits for the disk to hold the writes of writeSyncedAtMostEvery not waited for yet (one
    // sync of the write-ahead log, which holds every commit before them too); nothing when there
    // are none.
    void syncDelayedWrites();

    // Layout of an open file.
    QStringList tableNames() const;
    bool hasTable(const QString& table) const;
    std::vector<FieldInfo> fields(const QString& table) const;
    void createTable(const TableDef& t);
    void createIndex(const QString& table, const IndexDef& index);
    // Names of the table's indexes as the file holds them.
    QStringList indexNames(const QString& table) const;
    // Appends a field after the table's last one. An auto number cannot be added by ALTER TABLE:
    // the table is rebuilt with it, and the existing rows are numbered 1, 2, ... in their order.
    void addField(const QString& table, const FieldDef& f);
    // Removes a field with its values. A field that is the table's key or part of an index (or of
    // an index's condition) goes by a rebuild: those indexes go with it, the others are made again.
    // A missing field raises MissingField.
    void dropField(const QString& table, const QString& field);
    // Rebuilds the table with the fields `shape` turns the current ones into: a new table is made,
    // the rows are copied (fields of the same name; a new auto number takes the row's number), the
    // old table dropped, the new one renamed in its place, and the indexes whose fields all remain
    // are made again. Runs in one transaction (joining the caller's).
    void rebuildTable(const QString& table,
                      const std::function<std::vector<FieldDef>(const std::vector<FieldInfo>&)>& shape);

    // Copies the whole file, as it stands committed, into a new file at target (replacing one
    // there) through SQLite's backup: built beside it with the mode of a new file of its folder
    // (the owner's alone, or the group's in a shared folder) and renamed into place when complete.
    void backupTo(const QString& target);
    // Puts the file back as the copy at source holds it (the whole content replaced). Not inside a
    // transaction.
    void restoreFrom(const QString& source);

    sqlite3* handle() const { return m_db; }

private:
    Database() = default;
    friend class Recordset;
    friend class Cursor;
    // vfs: SQLite's name of the VFS to use, the default one when null.
    static sqlite3* openConnection(const QString& path, bool create, const char* vfs = nullptr);
    QVariant scalarRaw(const QString& sqliteSql);
    void afterError();
    // Raises Other unless a write may run now (see begin()).
    void guardWrite() const;
    void runControl(const QString& sqliteSql);
    StatementCache& cache();

    sqlite3* m_db = nullptr;
    std::unique_ptr<StatementCache> m_cache;  // statements and translations made once per text
    QString m_path;
    int m_lockFd = -1;  // shared flock held while open, so compaction can tell it is in use
    int m_txDepth = 0;  // the owner's transaction and the joined steps inside it
    int m_ownerLevel = 0;  // platform::pumpLevel() where the transaction began
    bool m_txLost = false;  // SQLite rolled the transaction back on a failure
    bool m_delayedWrites = false;  // writes of writeSyncedAtMostEvery not on the disk yet
    std::optional<qint64> m_delayedSyncMs;  // when writeSyncedAtMostEvery last waited for the disk
    std::optional<bool> m_wal;  // the file is in WAL, once writeWithoutDiskWait has asked
    QString m_syncLevel;  // the connection's own PRAGMA synchronous, once writeWithoutDiskWait has asked
    int m_busyTimeoutMs = kBusyTimeoutMs;
};

// RAII transaction: commits when commit() is called, rolls back otherwise. JoinCaller joins the
// caller's transaction when one is open (Database::join()).
class Transaction {
public:
    enum Nesting { Own, JoinCaller };
    explicit Transaction(Database& db, Nesting nesting = Own) : m_db(db)
    {
        if (nesting == JoinCaller)
            m_db.join();
        else
            m_db.begin();
    }
    ~Transaction()
    {
        if (!m_done)
            try {
                m_db.rollback();
            } catch (...) {
            }
    }
    void commit()
    {
        m_db.commit();
        m_done = true;
    }

private:
    Database& m_db;
    bool m_done = false;
};

// Text form of dates in the file.
QString dateToStorage(const QDateTime& dt);
QDateTime dateFromStorage(const QString& s);

}  // namespace platform::db
