/*
 * Turns rows of tw_messages into MessageFields and builds the pieces of SQL that select them.
 * stored_dates_sql() adds a second copy of each date column under a stored_ name, and
 * MessageReader finds those by name and reads every date through the pair. DisplayNames and
 * directory_names() match short names without regard to case by lowering them first.
 */
#include "twp/reports/message_fields.h"

#include "platform/db/database.h"
#include "twp/core/text_procs.h"

namespace reports {

namespace {

// The fields MessageReader reads, in the order of its columns: the date fields last, then the
// same again as their stored texts.
enum Field {
    Recipient,
    Pin,
    Message,
    Carrier,
    Error,
    Interval,
    Requested,
    Sent,
    Stop,
    StoredRequested,
    StoredSent,
    StoredStop,
    FieldCount
};
const char* const kFieldNames[FieldCount] = {"tw_recipient",
                                             "tw_pin",
                                             "tw_message",
                                             "tw_carrier",
                                             "tw_error",
                                             "tw_repeat_interval",
                                             "tw_date_time_requested",
                                             "tw_date_time_sent",
                                             "tw_repeat_stop",
                                             "stored_tw_date_time_requested",
                                             "stored_tw_date_time_sent",
                                             "stored_tw_repeat_stop"};
// The distance from a date to its stored text, here 9 - 6 = 3. The assertion stops the build if
// the two runs of fields fall out of step.
constexpr int kStoredOffset = StoredRequested - Requested;
static_assert(StoredStop - Stop == kStoredOffset && StoredSent - Sent == kStoredOffset);

}  // namespace

MessageFields MessageReader::read(const platform::db::Cursor& c)
{
    // Each read of a slice has a list of names of its own: the same list, the same columns.
    if (c.fieldNames().constData() != m_names.constData() || c.fieldNames().size() != m_names.size())
        find_columns(c);
    MessageFields m;
    m.recipient = c.value(m_columns[Recipient]).toString();
    m.pin = c.value(m_columns[Pin]);
    m.message = c.value(m_columns[Message]);
    m.carrier = c.value(m_columns[Carrier]);
    m.requested = date(c, Requested);
    m.sent = date(c, Sent);
    const QVariant error = c.value(m_columns[Error]);
    // A missing error flag counts as no error.
    m.error = error.isValid() && !error.isNull() && error.toBool();
    m.interval = c.value(m_columns[Interval]).toDouble();
    m.stop = date(c, Stop);
    return m;
}

void MessageReader::find_columns(const platform::db::Cursor& c)
{
    const QStringList& names = c.fieldNames();
    m_columns.assign(FieldCount, -1);
    for (int f = 0; f < FieldCount; ++f) {
        const QLatin1String name(kFieldNames[f]);
        // The first column of a name wins, should the read have it twice.
        for (int i = 0; i < names.size() && m_columns[f] < 0; ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                m_columns[f] = i;
        if (m_columns[f] < 0)
            c.value(name);  // raises the read's error for a missing field
    }
    // Set last, so a read that lacks a field is not remembered. The copy shares the list's storage
    // and keeps it alive, so its address cannot pass to another list and mislead the pointer
    // comparison in read().
    m_names = names;
}

QVariant MessageReader::date(const platform::db::Cursor& c, int field)
{
    // Only Requested, Sent and Stop have a stored partner. The plain column is passed as a
    // function, so it is read only if m_dates asks for it.
    return m_dates.read(c.value(m_columns[field + kStoredOffset]), [&] { return c.value(m_columns[field]); });
}

QString stored_dates_sql(const QString& table)
{
    QString sql;
    // The unary plus makes an expression of the column, which in SQLite has no declared type. Each
    // piece starts with a comma and so must follow another selected column.
    for (int f = StoredRequested; f <= StoredStop; ++f)
        sql += QStringLiteral(", +%1.%2 as %3")
                   .arg(table, QLatin1String(kFieldNames[f - kStoredOffset]), QLatin1String(kFieldNames[f]));
    return sql;
}

FileValue MessageFields::file_message() const
{
    return text_or_null(message, core::controls_to_spaces(message.toString()));
}

QString DisplayNames::display(const QString& shortName)
{
    const QString key = shortName.toLower();
    auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd())
        return *it;
    const QVariant full = m_db.scalar(QStringLiteral("select tw_full_name from tw_recipients where (tw_name = ?)"),
                                      {shortName});
    // Only an invalid result falls back to the short name. The fallback is cached as well, so an
    // unknown recipient costs one query.
    const QString name = full.isValid() ? full.toString() : shortName;
    m_cache.insert(key, name);
    return name;
}

QSet<QString> directory_names(platform::db::Database& db)
{
    // Callers must lower a name before looking it up here.
    QSet<QString> names;
    for (platform::db::Cursor c = db.cursor(QStringLiteral("select tw_name from tw_recipients")); !c.eof();
         c.moveNext())
        names.insert(c.text(QStringLiteral("tw_name")).toLower());
    return names;
}

QString filter_sql(Filter f, const QString& prefix)
{
    // The text starts with "and", so it has to follow another condition; any other filter adds
    // nothing.
    if (f == Filter::Good)
        return QStringLiteral(" and (%1tw_error = false)").arg(prefix);
    if (f == Filter::Bad)
        return QStringLiteral(" and (%1tw_error = true)").arg(prefix);
    return {};
}

QString range_sql(const QString& prefix)
{
    // Both ends are included. The caller binds the start first, then the end.
    return QStringLiteral("(%1tw_date_time_requested >= ?) and (%1tw_date_time_requested <= ?)").arg(prefix);
}

}  // namespace reports
