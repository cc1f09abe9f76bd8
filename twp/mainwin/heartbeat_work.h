#pragma once
// The queue work of one heartbeat, in its order: take in drop files, registry messages and the
// send requests received as window messages, age the recent-transaction list, run the scheduler.
// The main window owns one of these for its life (the recent-transaction list and the drop files'
// observations carry over from one heartbeat to the next), passes the records it receives to
// windows.ReceiveWM, and recounts with counters after the work.
//
// Transaction numbers are drawn from the shared counter on the connection the rows are written on
// (core::draw_unique), so that a write rolled back takes its draws with it.
#include "twp/core/db_access.h"
#include "twp/mainwin/counters.h"
#include "twp/intake/drop_file_intake.h"
#include "twp/scheduler/recent_transactions.h"
#include "twp/intake/registry_intake.h"
#include "twp/scheduler/scheduler.h"
#include "twp/intake/window_message_intake.h"

#include <functional>
#include <memory>

namespace mainwin {

// A problem said once: in the activity monitor at once, and through the error policy's warning (a
// box in the main program) once the running tick is over, so the heartbeat goes on while it waits.
void tell_problem(const QString& procedure, const QString& text);
// A machine hive that cannot be read takes no message in: told once, with what it means.
void report_registry_problem(const QString& problem);
// Likewise a key of the machine hive too deep to be read; the rest of the hive works as ever.
void report_registry_refused_keys(const QString& refused);

// Why drop files were made ".bad", and why queued ones cannot be deleted: a line each in the
// activity monitor (the log has them already).
void report_bad_drop_files(const QStringList& lines);

// How long a statement of the queue work waits for another program's write transaction before it
// leaves its work to the next beat: the window's thread waits meanwhile.
constexpr int kHeartbeatBusyMs = 50;

// While one lives, the queue work on db tries briefly: a statement waits at most kHeartbeatBusyMs
// for another program's write, and a database that stays locked ends the work through
// left_to_next_beat() instead of the error policy's retries (each would hold the window for the
// busy time-out). Work done inside a wait of the queue work (another window's, a record received)
// keeps the program's error policy.
class BriefTries {
public:
    explicit BriefTries(platform::db::Database& db);
    ~BriefTries();
    BriefTries(const BriefTries&) = delete;
    BriefTries& operator=(const BriefTries&) = delete;

    // Runs work; true when a locked database left it to the next beat.
    bool left_to_next_beat(const std::function<void()>& work);

    class Policy;
    class Waits;

private:
    platform::db::Database& m_db;
    int m_busy_ms;
    std::unique_ptr<Waits> m_waits;
    std::unique_ptr<Policy> m_policy;
};

class HeartbeatWork {
public:
    // drop_folders: the program folder, then the global database folder.
    HeartbeatWork(platform::db::Database& db, const QStringList& drop_folders,
                  platform::reg::Registry& reg = platform::reg::registry())
        : HeartbeatWork(
            db, [&db] { return core::draw_unique(db); }, drop_folders, reg)
    {
    }
    HeartbeatWork(platform::db::Database& db, const core::DrawUnique& draw, const QStringList& drop_folders,
                  platform::reg::Registry& reg = platform::reg::registry())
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
    scheduler::ScheduleResult run()
    {
        if (m_db.inTransaction())
            return {};
        scheduler::ScheduleResult scheduled;
        BriefTries brief(m_db);
        brief.left_to_next_beat([&] {
            const intake::DropFileIntake::Result dropped = files.check_for_files();
            report_bad_drop_files(dropped.whyBad + dropped.problems);
            const intake::RegistryIntake::Result taken = registry.check_registry();
            if (!taken.newProblem.isEmpty())
                report_registry_problem(taken.newProblem);
            if (!taken.newRefusedKeys.isEmpty())
                report_registry_refused_keys(taken.newRefusedKeys);
            windows.check_wm_list();
            recent.inc_trans_life();
            scheduled = scheduler.schedule_messages();
        });
        return scheduled;
    }

    intake::DropFileIntake files;
    intake::RegistryIntake registry;
    intake::WindowMessageIntake windows;
    scheduler::RecentTransactions recent;
    scheduler::Scheduler scheduler;
    Counters counters;

private:
    platform::db::Database& m_db;
};

}  // namespace mainwin
