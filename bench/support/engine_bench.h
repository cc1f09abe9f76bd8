#pragma once
// What the delivery benches share: an engine in this process over fresh databases, and a queue of
// due messages to one recipient, so each bench only adds its carrier and its peer.
#include "platform/db/database.h"
#include "tests/support/lib/engine_db.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/engine_state.h"

#include <QDateTime>
#include <QDir>
#include <QString>

namespace bench {

// A fresh engine state, with no setting held, whose databases and log are in the two folders.
inline void pointEngineAt(const QString& global, const QString& user)
{
    twpdial::mdlRHSched::reset_state();
    twpdial::mdlRHSched::settings_store() = {};
    auto& s = twpdial::mdlRHSched::state();
    s.global_db_folder = global;
    s.user_db_folder = user;
    twpdial::engineLog().setFolder(global);
    twpdial::engineLog().clearLevel();
}

// Creates both databases in the two folders and points the engine's state and log at them;
// returns a connection of the bench's own to the global database, with the sender set.
inline auto prepareEngine(const QString& global, const QString& user)
{
    QDir().mkpath(global);
    QDir().mkpath(user);
    twtest::createEngineDatabases(global, user);
    pointEngineAt(global, user);
    auto db = platform::db::Database::open(global + QStringLiteral("twp.mdb"));
    twpdial::mdlRHSched::state().global_db = platform::db::Database::open(global + QStringLiteral("twp.mdb"));
    twtest::setSetting(*db, QStringLiteral("connector"), QStringLiteral("sender"), QStringLiteral("Bench"));
    return db;
}

// count messages to the recipient "ann" by the carrier, all due now, oldest first.
inline void queueDue(platform::db::Database& db, const QString& carrier, const QString& text, int count)
{
    for (int i = 0; i < count; ++i)
        db.execute(QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] DateTime; INSERT INTO tw_messages "
                                  "(tw_recipient, tw_carrier, tw_message, tw_retries, tw_date_time_requested, "
                                  "tw_last_try, tw_sent, tw_error, tw_scheduled) VALUES ('ann', [1], [2], 0, [3], [3], "
                                  "false, false, true)"),
                   {carrier, text, QDateTime::currentDateTime().addDays(-1).addSecs(i)});
}

}  // namespace bench
