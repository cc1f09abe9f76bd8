#include "twp/reports/message_fields.h"

#include "platform/db/database.h"
#include "twp/core/text_procs.h"

namespace reports {

MessageFields MessageFields::read(const platform::db::Cursor& c)
{
    MessageFields m;
    m.recipient = c.text(QStringLiteral("tw_recipient"));
    m.pin = c.value(QStringLiteral("tw_pin"));
    m.message = c.value(QStringLiteral("tw_message"));
    m.carrier = c.value(QStringLiteral("tw_carrier"));
    m.requested = c.value(QStringLiteral("tw_date_time_requested"));
    m.sent = c.value(QStringLiteral("tw_date_time_sent"));
    m.error = c.flag(QStringLiteral("tw_error"));
    m.interval = c.value(QStringLiteral("tw_repeat_interval")).toDouble();
    m.stop = c.value(QStringLiteral("tw_repeat_stop"));
    return m;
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
    const QString name = full.isValid() ? full.toString() : shortName;
    m_cache.insert(key, name);
    return name;
}

QSet<QString> directory_names(platform::db::Database& db)
{
    QSet<QString> names;
    for (platform::db::Cursor c = db.cursor(QStringLiteral("select tw_name from tw_recipients")); !c.eof();
         c.moveNext())
        names.insert(c.text(QStringLiteral("tw_name")).toLower());
    return names;
}

QString filter_sql(Filter f, const QString& prefix)
{
    if (f == Filter::Good)
        return QStringLiteral(" and (%1tw_error = false)").arg(prefix);
    if (f == Filter::Bad)
        return QStringLiteral(" and (%1tw_error = true)").arg(prefix);
    return {};
}

QString range_sql(const QString& prefix)
{
    return QStringLiteral("(%1tw_date_time_requested >= ?) and (%1tw_date_time_requested <= ?)").arg(prefix);
}

}  // namespace reports
