// Filling the recipient pick list from a large directory, and one Send to many picked entries
// (one transaction), the two steps of the main window that grow with the directory.
//
// Goals, for a directory of 10,000 entries: the list filled within 0.2 s (the window answers at
// once), the Send's rows written within 1 s.
#include "bench/support/goals.h"
#include "platform/db/database.h"
#include "twp/core/recipient_list.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"
#include "twp/mainwin/send_rows.h"
#include "twp/schema/create_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int recipients = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    const QString path = dir.filePath("twp.mdb");
    schema::CreateNewGlobalDatabase(path);
    core::state().global_db = platform::db::Database::open(path);
    platform::db::Database& db = core::global_db();
    {
        platform::db::Transaction tx(db);
        for (int i = 0; i < recipients; ++i)
            db.execute(
                "INSERT INTO tw_recipients (tw_name, tw_full_name, tw_group, tw_ad_hoc, tw_priority) "
                "VALUES (?, ?, ?, ?, ?)",
                {QString("r%1").arg(i), QString("Recipient %1").arg(recipients - i), i % 50 == 0, i % 70 == 0, i % 9});
        tx.commit();
    }

    constexpr double kFillGoalMs = 200;
    constexpr double kSendGoalMs = 1000;
    QElapsedTimer t;
    t.start();
    core::show_users();
    const double fillMs = t.nsecsElapsed() / 1e6;
    bench::judge(fillMs <= kFillGoalMs, "show_users: %d entries in %.1f ms (goal: at most %.0f ms)",
                 core::unpicked_list().count(), fillMs, kFillGoalMs);

    t.restart();
    mainwin::queue_send(db, core::unpicked_list().items(), "Benchmark message", {}, 15, [] { return 1L; });
    const double sendMs = t.nsecsElapsed() / 1e6;
    bench::judge(sendMs <= kSendGoalMs, "send: %d rows in %.1f ms (goal: at most %.0f ms)",
                 core::unpicked_list().count(), sendMs, kSendGoalMs);
    core::reset_state();
    return bench::verdict("pick lists");
}
