/*
 * Turns intake messages into queue rows on the caller's connection. Looking up the recipient
 * decides whether write inserts a pending row or nothing; a caller can record the refusal with
 * write_failed. Both outcomes share one insert, and the times fixed at construction are the same
 * for all rows of a writer.
 */
#include "twp/core/intake_row.h"

#include "platform/db/database.h"
#include "twp/core/present_time.h"
#include "twp/core/settings_store.h"

namespace core {

IntakeRowWriter::IntakeRowWriter(platform::db::Database& db, DrawUnique draw, std::optional<long> retryInterval)
    : m_db(db), m_draw(std::move(draw)), m_now(present_time())
{
    if (!retryInterval)
        retryInterval = core::get_setting_long(QStringLiteral("connector"), QStringLiteral("retry_interval"));
    // With an interval of 60, a writer built at 12:00:00 stores 11:59:00 as the last try.
    m_lastTry = m_now.addSecs(-qint64(*retryInterval));
}

std::optional<QString> IntakeRowWriter::lookup(const QString& recipient)
{
    platform::db::Recordset rs = m_db.query(
        QStringLiteral("SELECT TOP 1 tw_carrier FROM tw_recipients WHERE tw_name = ?"), {recipient});
    if (rs.eof())
        return std::nullopt;
    return rs.text(QStringLiteral("tw_carrier"));
}

bool IntakeRowWriter::write(const IntakeMessage& m)
{
    const std::optional<QString> carrier = lookup(m.recipient);
    // Only a missing recipient stops here; an empty carrier text still counts as found.
    if (!carrier)
        return false;
    insert(m, *carrier, false);
    return true;
}

void IntakeRowWriter::write_failed(const IntakeMessage& m) { insert(m, QString(), true); }

void IntakeRowWriter::insert(const IntakeMessage& m, const QString& carrier, bool failed)
{
    const long transaction = m_draw();
    // Values bind by position, so their order must follow the column list. A pending row has a
    // null sent time.
    m_db.execute(QStringLiteral(
                     "INSERT INTO tw_messages (tw_recipient, tw_pin, tw_message, tw_carrier, tw_date_time_requested, "
                     "tw_date_time_sent, tw_from, tw_sent, tw_error, tw_scheduled, tw_repeat_interval, tw_repeat_stop, "
                     "tw_retries, tw_last_try, tw_transaction) "
                     "VALUES (?, '', ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 0, ?, ?)"),
                 {m.recipient.left(kRecipientWidth), m.text, carrier, m_now, failed ? QVariant(m_now) : QVariant(),
                  m.sender.left(kSenderWidth), failed, failed, failed, m_now, m_lastTry, qlonglong(transaction)});
}

}  // namespace core
