#pragma once
// The step between intake and delivery: every Scheduled row of tw_messages whose requested time has
// come becomes work for the engine.
//   - a row for one recipient is released (made Pending) with the recipient's carrier and address,
//     unless its (transaction, recipient) pair was released a moment ago (RecentTransactions), in
//     which case it is deleted;
//   - a row for a group is replaced by one row per member of the directory (for an on-call group,
//     per on-call row whose weekly window covers the present moment), which carry its
//     transaction number; it is closed as Sent with number 0, or as Bad when nobody was reached;
//     the member rows are due at once and taken up by the next pass of the same call, so groups
//     within groups are expanded level by level;
//   - a repeating row first queues its next occurrence;
//   - a row whose recipient is not in the directory is marked Bad.
//
// A group that contains itself, directly or through other groups, is expanded once per
// transaction (and requested time) within a call: a row that comes back round the cycle is closed
// as Sent without writing members again, so a call always ends and never multiplies rows.
//
// Each pass writes in one database transaction. Window events run only between passes, never while
// the transaction is open, so other work of the main window cannot write inside it. Nor does a call
// write inside other work's transaction: made while one is open on the connection (a heartbeat
// that came while an import let events run), it does nothing and leaves the rows to a later call,
// since a release rolled back with that work would still count as released a moment ago and its
// row be deleted as a duplicate.
#include "twp/scheduler/recent_transactions.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

namespace platform::db {
class Database;
}

namespace scheduler {

struct ScheduleResult {
    bool ran = false;  // false: nothing was done (a call was running, or a transaction was open)
    int passes = 0;  // passes that found due rows
    int released = 0;  // rows made Pending
    int duplicates = 0;  // rows deleted as already released
    int failed = 0;  // rows marked Bad: recipient not in the directory, group without members
    int groups = 0;  // group rows expanded and closed
    int cycles_cut = 0;  // group rows closed without expansion (their group was expanded already)
    int member_rows = 0;  // member rows written
    int next_occurrences = 0;  // next occurrences of repeating rows written

    // The heartbeat's next tick comes at once (100 ms) when member rows were written.
    bool shorten_heartbeat() const { return member_rows > 0; }
};

class Scheduler {
public:
    Scheduler(platform::db::Database& db, RecentTransactions& recent);

    // One call: passes until a pass meets no group row. A call made while another runs, or while a
    // transaction is open on the connection, returns at once. Database errors go to the error policy as "Procedure: schedule_messages" and the pass is
    // made again.
    ScheduleResult schedule_messages();

    bool schedule_busy() const { return m_busy; }

    // A directory entry as the scheduler reads it.
    struct Recipient {
        QString name;
        QString id;
        QString carrier;
        bool group = false;
        bool ad_hoc = false;
        bool on_call = false;
    };

    // The entries the call has looked up, by name as the database compares names (nothing: not in
    // the directory). Read afresh at every call.
    using Directory = QHash<QString, std::optional<Recipient>>;

private:
    class Pass;
    bool runPass(ScheduleResult& total);

    platform::db::Database& m_db;
    RecentTransactions& m_recent;
    bool m_busy = false;
    QSet<QString> m_expanded;  // groups expanded in this call: folded name, transaction, requested time
    Directory m_directory;
};

}  // namespace scheduler
