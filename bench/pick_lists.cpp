// Filling the recipient pick list from a large directory, and one Send to many picked entries
// (one transaction), the two steps of the main window that grow with the directory.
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
    const int recipients = argc > 1 ? std::atoi(argv[1]) : 5000;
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

    QElapsedTimer t;
    t.start();
    core::show_users();
    std::printf("show_users: %d entries in %.1f ms\n", core::unpicked_list().count(), t.nsecsElapsed() / 1e6);

    t.restart();
    mainwin::queue_send(db, core::unpicked_list().items(), "Benchmark message", {}, 15, [] { return 1L; });
    std::printf("send: %d rows in %.1f ms\n", core::unpicked_list().count(), t.nsecsElapsed() / 1e6);
    core::reset_state();
    return 0;
}
