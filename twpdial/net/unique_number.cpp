#include "twpdial/net/unique_number.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/error_policy.h"
#include "twpdial/engine/message_format.h"

namespace twpdial {

namespace {
constexpr qint64 kUniqueMax = 2000000000;
// Runs are drawn at least this long and handed out from memory, so most mails cost no draw.
constexpr qint64 kStock = 64;

// Numbers drawn and not yet handed out, of one database file.
struct Stock {
    QString path;
    qint64 next = 0;
    qint64 end = 0;  // one past the last
};

// Advances the counter by count in one transaction; the first number of the run.
qint32 draw(platform::db::Database& db, qint64 count)
{
    platform::db::Transaction tx(db);
    const QVariant id = db.scalar(QStringLiteral("SELECT min(rowid) FROM tw_counters"));
    if (!id.isValid() || id.isNull())
        throw platform::db::DbError(platform::db::Condition::Other, QStringLiteral("No current record."));
    const qint64 current =
        db.scalar(QStringLiteral("SELECT tw_unique FROM tw_counters WHERE rowid = ?"), {id}).toLongLong();
    const qint64 first = (current + count > kUniqueMax || current < 0) ? 1 : current + 1;
    db.execute(QStringLiteral("UPDATE tw_counters SET tw_unique = ? WHERE rowid = ?"), {first + count - 1, id});
    tx.commit();
    return qint32(first);
}

}  // namespace

qint32 get_unique()
{
    return twpdial::mdlRHSched::trapped(QStringLiteral("Procedure: get_unique"),
                                        [] { return draw(twpdial::mdlRHSched::global_db(), 1); });
}

qint32 get_unique_block(qint32 count)
{
    const qint64 n = qBound(qint64(1), qint64(count), qint64(kMaxPackets));
    static Stock stock;
    return twpdial::mdlRHSched::trapped(QStringLiteral("Procedure: get_unique"), [&] {
        platform::db::Database& db = twpdial::mdlRHSched::global_db();
        if (stock.path != db.path() || stock.end - stock.next < n) {
            const qint64 length = qMax(n, kStock);
            qint32 first = 0;
            db.writeWithoutDiskWait([&] { first = draw(db, length); });
            stock = {db.path(), first, first + length};
        }
        const qint64 first = stock.next;
        stock.next += n;
        return qint32(first);
    });
}

}  // namespace twpdial
