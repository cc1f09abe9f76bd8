/*
 * Takes a Send from the typed text to its database rows. The text is normalised and trimmed once,
 * then put in a batch with the transaction number, the last-try time and the schedule, from which
 * each picked entry gets its own row. The number is drawn before the rows' transaction opens, and
 * all the rows are committed together or not at all.
 */
#include "twp/mainwin/send_rows.h"

#include "platform/db/database.h"
#include "platform/seams/clock.h"
#include "platform/seams/error_trap.h"

namespace mainwin {

SendRefusal check_send(int picked_count, const QString& message)
{
    if (picked_count <= 0)
        return SendRefusal::NoRecipient;
    if (core::trim_blanks(message).isEmpty())
        return SendRefusal::NoMessage;
    return SendRefusal::None;
}

QString stored_message_text(const QString& typed)
{
    QString text = typed;
    // Pairs are reduced first; otherwise the CR and the LF of one break would each become a break
    // of their own. Text already in stored form comes out unchanged, so converting twice does no
    // harm.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

int stored_message_length(const QString& typed) { return int(stored_message_text(typed).size()); }

int chars_over_limit(const QString& inserted, int excess)
{
    int cut = 0;
    // Walks back from the end, charging a break its stored two characters. For "hi" plus a line
    // break and an excess of 3, the break leaves 1 and the "i" leaves 0, so the cut is 2. Zero or
    // negative excess cuts nothing.
    for (qsizetype i = inserted.size() - 1; i >= 0 && excess > 0; --i, ++cut)
        excess -= (inserted[i] == u'\n' || inserted[i] == u'\r') ? 2 : 1;
    return cut;
}

QString prepare_message_text(const QString& message)
{
    QString text = core::trim_blanks(stored_message_text(message));
    if (text.size() > kMaxMessageChars)
        text = core::trim_blanks(text.left(kMaxMessageChars));
    return text;
}

SendRow make_send_row(const core::RecipientListItem& entry, const SendBatch& batch, const QDateTime& now)
{
    SendRow row;
    row.recipient = entry.short_name.toLower().trimmed();
    // An entry without a pin gives a null string here, which write_send_rows replaces with an
    // empty one before binding.
    row.pin = entry.pin ? entry.pin->trimmed() : QString();
    row.message = batch.message;
    row.requested = batch.schedule.requested_time(now);
    row.repeat_stop = batch.schedule.repeat_stop(now);
    row.repeat_interval = batch.schedule.repeat_interval();
    row.last_try = batch.last_try;
    row.transaction = batch.transaction;
    row.priority = entry.send_priority();
    return row;
}

void write_send_rows(platform::db::Database& db, const std::vector<core::RecipientListItem>& entries,
                     const SendBatch& batch)
{
    static const QString insert = QStringLiteral(
        "INSERT INTO tw_messages (tw_recipient, tw_pin, tw_message, tw_carrier, "
        "tw_date_time_requested, tw_from, tw_sent, tw_error, tw_scheduled, tw_repeat_stop, "
        "tw_repeat_interval, tw_retries, tw_last_try, tw_transaction, tw_priority) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const QString empty = QStringLiteral("");
    platform::db::Transaction tx(db);
    for (const core::RecipientListItem& entry : entries) {
        const SendRow r = make_send_row(entry, batch, platform::clock().now());
        // The values are matched to the columns by position alone, so this list and the insert's
        // column list must change together.
        db.execute(insert,
                   {r.recipient, r.pin.isNull() ? empty : r.pin, r.message, empty, r.requested, empty, false, false,
                    false, r.repeat_stop, r.repeat_interval, 0, r.last_try, r.transaction, r.priority});
    }
    tx.commit();
}

std::int32_t queue_send(platform::db::Database& db, const std::vector<core::RecipientListItem>& entries,
                        const QString& message, const core::ScheduleState& schedule,
                        std::int32_t retry_interval_seconds, const std::function<long()>& draw_unique)
{
    const QString procedure = QStringLiteral("Procedure: send_form send");
    SendBatch batch;
    batch.message = prepare_message_text(message);
    batch.schedule = schedule;
    // Trapped apart from the write, so that a rerun of the write keeps the number already drawn.
    batch.transaction = std::int32_t(platform::trapped(procedure, [&] { return draw_unique(); }));
    // Widened before the sign is changed, so that negating cannot overflow. An interval of 60
    // dates the last try one minute back.
    batch.last_try = platform::clock().now().addSecs(-qint64(retry_interval_seconds));
    platform::trapped(procedure, [&] { write_send_rows(db, entries, batch); });
    return batch.transaction;
}

}  // namespace mainwin
