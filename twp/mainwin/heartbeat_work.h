#pragma once
// The queue work of one heartbeat, in its order: take in drop files, registry messages and the
// send requests received as window messages, age the recent-transaction list, run the scheduler.
// The main window owns one of these for its life (the recent-transaction list and the drop files'
// observations carry over from one heartbeat to the next), passes the records it receives to
// windows.ReceiveWM, and recounts with counters after the work.
//
// Transaction numbers are drawn from the shared counter on the connection the rows are written on
// (TWNet::draw_unique), so that a write rolled back takes its draws with it.
#include "twp/core/db_access.h"
#include "twp/mainwin/counters.h"
#include "twp/intake/drop_file_intake.h"
#include "twp/scheduler/recent_transactions.h"
#include "twp/intake/registry_intake.h"
#include "twp/scheduler/scheduler.h"
#include "twp/intake/window_message_intake.h"

namespace mainwin {

// A problem said once: in the activity monitor and through the error policy's warning (a box in
// the main program).
void tell_problem(const QString& procedure, const QString& text);
// A machine hive that cannot be read takes no message in: told once, with what it means.
void report_registry_problem(const QString& problem);
// Likewise a key of the machine hive too deep to be read; the rest of the hive works as ever.
void report_registry_refused_keys(const QString& refused);

// Why drop files were made ".bad", and why queued ones cannot be deleted: a line each in the
// activity monitor (the log has them already).
void report_bad_drop_files(const QStringList& lines);

class HeartbeatWork {
public:
    // drop_folders: the program folder, then the global database folder.
    HeartbeatWork(twdb::Database& db, const QStringList& drop_folders, twreg::Registry& reg = twreg::registry())
        : HeartbeatWork(db, [&db] { return TWNet::draw_unique(db); }, drop_folders, reg)
    {
    }
    HeartbeatWork(twdb::Database& db, const DrawUnique& draw, const QStringList& drop_folders,
                  twreg::Registry& reg = twreg::registry())
        : files(db, draw, drop_folders), registry(db, draw, reg), windows(db, draw), scheduler(db, recent),
          counters(db), m_db(db)
    {
    }

    // Steps 6 to 10 of the tick. The answer says whether the next tick should come at once.
    //
    // A tick can come while other work lets events run inside a transaction it holds open on the
    // connection (an import, row by row). The queue work then waits for a later tick: written
    // into that transaction, its rows would go with the other work's rollback, after the drop
    // files and registry messages they came from were deleted.
    ScheduleResult run()
    {
        if (m_db.inTransaction())
            return {};
        const DropFileIntake::Result dropped = files.check_for_files();
        report_bad_drop_files(dropped.whyBad + dropped.problems);
        const RegistryIntake::Result taken = registry.check_registry();
        if (!taken.newProblem.isEmpty())
            report_registry_problem(taken.newProblem);
        if (!taken.newRefusedKeys.isEmpty())
            report_registry_refused_keys(taken.newRefusedKeys);
        windows.check_wm_list();
        recent.inc_trans_life();
        return scheduler.schedule_messages();
    }

    DropFileIntake files;
    RegistryIntake registry;
    WindowMessageIntake windows;
    RecentTransactions recent;
    Scheduler scheduler;
    Counters counters;

private:
    twdb::Database& m_db;
};

}  // namespace mainwin
