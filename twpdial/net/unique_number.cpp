#include "twpdial/net/unique_number.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/error_policy.h"

namespace twpdial {

namespace {
constexpr qint64 kUniqueMax = 2000000000;
}

qint32 get_unique()
{
    return mdlRHSched::trapped(QStringLiteral("Procedure: get_unique"), [] {
        twdb::Database& db = mdlRHSched::global_db();
        twdb::Transaction tx(db);
        const QVariant id = db.scalar(QStringLiteral("SELECT min(rowid) FROM tw_counters"));
        if (!id.isValid() || id.isNull())
            throw twdb::DbError(twdb::Condition::Other, QStringLiteral("No current record."));
        const qint64 current =
            db.scalar(QStringLiteral("SELECT tw_unique FROM tw_counters WHERE rowid = ?"), {id}).toLongLong();
        const qint64 next = (current + 1 > kUniqueMax || current < 0) ? 1 : current + 1;
        db.execute(QStringLiteral("UPDATE tw_counters SET tw_unique = ? WHERE rowid = ?"), {next, id});
        tx.commit();
        return qint32(next);
    });
}

}  // namespace twpdial
