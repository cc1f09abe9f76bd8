#include "common/queue_indexes.h"

#include "platform/db/database.h"

namespace common {

namespace {
const QString kMessages = QStringLiteral("tw_messages");

// Extra indexes earlier versions added that one above replaces: an index of the queue without the
// tries, which left the engine sorting a carrier's whole queue for every message it took.
const QStringList kRetired{QStringLiteral("tw_queue_index")};
}  // namespace

const std::vector<platform::db::IndexDef>& queue_indexes()
{
    static const std::vector<platform::db::IndexDef> indexes{
        // The engine asks for the due rows of one carrier, scheduled, in the queue's order
        // (priority, last try, tries, recipient): the first row it wants is the first entry the
        // index holds for them, found without reading, let alone sorting, the carrier's queue.
        {QStringLiteral("tw_queue_order_index"),
         {QStringLiteral("tw_carrier"), QStringLiteral("tw_scheduled"), QStringLiteral("tw_priority"),
          QStringLiteral("tw_last_try"), QStringLiteral("tw_retries"), QStringLiteral("tw_recipient")},
         false,
         false,
         QStringLiteral("tw_sent = 0")},
        // The scheduler asks for the rows not yet scheduled that are due: an index of those rows
        // alone. Its first field is the one the query pins, so SQLite prefers it to the layout's
        // tw_scheduled index (whose other value holds the whole history) with or without
        // statistics, and never walks the history by the date.
        {QStringLiteral("tw_unscheduled_index"),
         {QStringLiteral("tw_scheduled"), QStringLiteral("tw_date_time_requested")},
         false,
         false,
         QStringLiteral("tw_scheduled = 0")},
        {QStringLiteral("tw_transaction_index"), {QStringLiteral("tw_transaction")}, false, false, {}},
        {QStringLiteral("tw_requested_index"), {QStringLiteral("tw_date_time_requested")}, false, false, {}},
    };
    return indexes;
}

void add_queue_indexes(platform::db::Database& db)
{
    try {
        if (!db.hasTable(kMessages))
            return;
        QStringList fields;
        for (const platform::db::FieldInfo& f : db.fields(kMessages))
            fields << f.name.toLower();
        const QStringList present = db.indexNames(kMessages);
        for (const platform::db::IndexDef& index : queue_indexes()) {
            if (present.contains(index.name, Qt::CaseInsensitive))
                continue;
            bool complete = true;
            for (const QString& f : index.fields)
                complete = complete && fields.contains(f.toLower());
            if (complete)
                db.createIndex(kMessages, index);
        }
        for (const QString& name : kRetired)
            if (present.contains(name, Qt::CaseInsensitive))
                db.execute(QStringLiteral("DROP INDEX IF EXISTS [%1]").arg(name));
    } catch (const platform::db::DbError&) {
        // Left to the next open (see above).
    }
}

}  // namespace common
