#pragma once
// The rows of tw_messages a report lists, handed back in the order the report lists them, without
// a statement that sorts the whole period. No index of the history orders it by the report's
// fields, so such a statement sorts every row of the period before it gives the first one: over a
// large history the window stands still for seconds and the sort holds the rows meanwhile.
//
// Instead the first pass reads the table a slice of rowids at a time and puts each row's sort key
// and rowid into a private temporary database (a file of SQLite's own, deleted when the spool
// ends) whose table is kept in that order, so there is no sort at the end either: a slice's keys
// are written once its read went through, so a slice cut at its time cap leaves nothing to take
// back. The second pass hands the rows back a slice of keys at a time, each read again from
// tw_messages. Both passes end every slice by time (core::SlicePace), with no statement open
// between the first pass's slices, and neither writes to the database itself. A row deleted
// between the passes, or that no longer matches the condition, is left out.
//
// The first pass reads most of the history's pages, and on a machine whose disk is busy with other
// work one read of a page not in memory can take a second: it runs on a thread of its own while
// the calling thread waits answering (the windows answer and Stop is heard every few
// milliseconds). A connection is used by one thread at a time, so the spool reads the file, and
// keeps its private database, through a connection of its own that no other code uses; the second
// pass, on the calling thread once the first has ended, reads through it as well.
//
// The order is the one "order by <fields>" gives over the rows as the table holds them: the fields
// compared as stored, a missing value first, rows that tie in the order they were written (rowid).
// With a group field the rows are split by its value, compared without regard to case as the
// directory's names are, and only the values asked for are kept; each group is read back alone.
#include "platform/db/database.h"
#include "twp/core/slice_pace.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace reports {

struct BuildContext;

class OrderedSpool {
public:
    struct Rows {
        QString where;  // the rows of tw_messages the report lists (dialect SQL, ? marks)
        platform::db::Params params;  // bound to where's marks
        QStringList order;  // fields of tw_messages, first sort key first
        QString group;  // a text field that splits the rows; empty: all rows are one group
        QStringList keys;  // with a group field: its values whose rows are kept
    };

    // sliceRows: a fixed slice size for both passes (tests); 0 sizes the slices by time.
    OrderedSpool(platform::db::Database& db, Rows rows, qint64 sliceRows = 0);
    ~OrderedSpool();
    OrderedSpool(const OrderedSpool&) = delete;
    OrderedSpool& operator=(const OrderedSpool&) = delete;

    // The first pass, on a thread of its own. tick(share) runs on the calling thread with how far
    // it is (0 to 1) between slices, and every kWaitStep while a slice is under way; when it
    // answers false the pass ends at the end of the slice under way (meanwhile the events run,
    // the user's input held) and fill answers false. What the pass raised is raised here.
    bool fill(const std::function<bool(double)>& tick);
    // How many rows the first pass kept.
    qint64 size() const { return m_size; }

    // The second pass over the rows of the group whose value is `key` (compared without regard to
    // case), or over all rows without a group field.
    void open(const QString& key = {});
    // To the next row; false when the group has none left.
    bool next();
    // The row next() went to: the fields of tw_messages by name.
    const platform::db::Cursor& row() const { return *m_cursor; }
    // The share of the kept rows handed out so far (0 to 1).
    double read_share() const;

private:
    // The first pass's slices, one after another; between(share) runs between two of them and
    // answers false to end the pass there.
    bool fill_slices(const std::function<bool(double)>& between);
    void open_slice();
    void end_slice(bool whole);
    QString read_sql(bool after) const;

    std::unique_ptr<platform::db::Database> m_db;  // the spool's own connection to the file
    Rows m_rows;
    qint64 m_fixed;
    qint64 m_size = 0;
    qint64 m_handed = 0;
    core::SlicePace m_readPace;
    // The group read, and where its last slice ended (the key columns of its last row).
    std::optional<qint64> m_group;
    platform::db::Params m_last;
    bool m_groupDone = true;
    std::optional<platform::db::Cursor> m_cursor;
    qint64 m_sliceRead = 0;
    qint64 m_sliceLimit = 0;
    bool m_onFirst = false;
};

// Where a spool's connection, and with it its private database, is let go (its file closed, which
// after a report over millions of rows takes the system a good part of a second): at once when
// this is empty; the report window hands that to a thread of its own (the connection is the
// spool's alone).
using SpoolRelease = std::function<void(const std::function<void()>& detach)>;
SpoolRelease& spool_release();

// A report's spool filled as the report's first part: its progress told, with Stop, through the
// report's pace. False when the report was stopped.
bool spool_filled(BuildContext& ctx, OrderedSpool& spool);
// How far a report is that has handed on the share of its spool's rows the spool says.
double report_share(const OrderedSpool& spool);

}  // namespace reports
