#include "twpdial/engine/delivery_queue.h"

#include "platform/db/database.h"
#include "platform/ipc/main_window_client.h"
#include "platform/seams/clock.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/error_policy.h"

#include <limits>

namespace twpdial {

namespace {

template <class Row> QString textOf(const Row& rs, const char* field)
{
    const QVariant v = rs.value(QLatin1String(field));
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

template <class Row> qint64 numberOf(const Row& rs, const char* field)
{
    return rs.value(QLatin1String(field)).toLongLong();
}

template <class Row> bool flagOf(const Row& rs, const char* field) { return rs.flag(QLatin1String(field)); }

const QString kPendingOfCarrier = QStringLiteral("(tw_carrier = [1]) and (tw_sent = false) and (tw_scheduled = true)");

// The queue's order. Among messages last tried at the same moment (a carrier's pending messages
// deferred together, stamps to the second) the one tried fewer times goes first: the message just
// refused never comes before one the carrier has not been offered yet.
const QString kQueueOrder = QStringLiteral(
    " order by tw_priority asc, tw_last_try asc, tw_retries asc, tw_recipient asc");

template <class Row> QueuedMessage queuedOf(const Row& rs)
{
    QueuedMessage m;
    m.id = numberOf(rs, "tw_message_id");
    m.recipient = textOf(rs, "tw_recipient");
    m.pin = textOf(rs, "tw_pin");
    m.message = textOf(rs, "tw_message");
    m.from = textOf(rs, "tw_from");
    m.retries = numberOf(rs, "tw_retries");
    m.requested = rs.date(QStringLiteral("tw_date_time_requested"));
    return m;
}

template <class Row> RecipientRow recipientOf(const Row& rs)
{
    RecipientRow r;
    r.name = textOf(rs, "tw_name");
    r.full_name = textOf(rs, "tw_full_name");
    r.id = textOf(rs, "tw_id");
    r.carrier = textOf(rs, "tw_carrier");
    r.maxchars = numberOf(rs, "tw_maxchars");
    r.alpha = flagOf(rs, "tw_alpha");
    r.ad_hoc = flagOf(rs, "tw_ad_hoc");
    r.drop_control = flagOf(rs, "tw_drop_control");
    r.remove_from = flagOf(rs, "tw_remove_from");
    r.send_subject = flagOf(rs, "tw_SendSubject");
    r.extra1 = textOf(rs, "tw_extra1");
    r.extra2 = textOf(rs, "tw_extra2");
    return r;
}

}  // namespace

QueuedMessage QueuedMessage::fromRecord(const platform::db::Cursor& rs) { return queuedOf(rs); }
RecipientRow RecipientRow::fromRecord(const platform::db::Cursor& rs) { return recipientOf(rs); }

DeliveryQueue::DeliveryQueue(const PassContext& pass, const QString& procedure)
    : m_pass(&pass), m_carrier(pass.carrier_name), m_procedure(QStringLiteral("Procedure: ") + procedure)
{
}

template <class Read>
auto DeliveryQueue::firstRow(const QString& sql, const QVariantList& params, Read read)
    -> std::optional<std::invoke_result_t<Read, const platform::db::Cursor&>>
{
    // Only the first row is read, and the cursor is done before anything waits.
    const platform::db::Cursor rs = m_pass->database().cursor(sql, params);
    if (rs.eof())
        return std::nullopt;
    return read(rs);
}

template <class Read>
auto DeliveryQueue::queryOne(const QString& sql, const QVariantList& params, Read read)
    -> std::optional<std::invoke_result_t<Read, const platform::db::Cursor&>>
{
    using Row = std::invoke_result_t<Read, const platform::db::Cursor&>;
    return twpdial::frmRHSched::trapped(m_procedure,
                                        [&]() -> std::optional<Row> { return firstRow(sql, params, read); });
}

void DeliveryQueue::beforeWrite()
{
    // A write may wait for the database, and it ends a message or begins one: what the engine
    // held back goes first.
    write_held_output();
}

qint64 DeliveryQueue::connectorLong(const QString& name)
{
    return twpdial::mdlRHSched::get_setting_long(QStringLiteral("connector"), name);
}

QDateTime DeliveryQueue::dueCutoff()
{
    const qint64 interval = connectorLong(QStringLiteral("retry_interval"));
    return platform::clock().now().addSecs(-interval);
}

std::optional<QueuedMessage> DeliveryQueue::readNextDue(const QDateTime& cutoff)
{
    // Only the first row is taken: the sort keeps that one alone instead of every pending row.
    return firstRow(QStringLiteral("PARAMETERS [1] Text, [2] DateTime; select top 1 * from tw_messages where ")
                        + kPendingOfCarrier + QStringLiteral(" and (tw_last_try < [2])") + kQueueOrder,
                    {m_carrier, cutoff}, [](const platform::db::Cursor& rs) { return QueuedMessage::fromRecord(rs); });
}

std::optional<RecipientRow> DeliveryQueue::readRecipient(const QString& name)
{
    return firstRow(QStringLiteral("PARAMETERS [1] Text; select * from tw_recipients where (tw_name = [1])"), {name},
                    [](const platform::db::Cursor& rs) { return RecipientRow::fromRecord(rs); });
}

std::optional<QueuedMessage> DeliveryQueue::nextDue()
{
    const QDateTime cutoff = dueCutoff();
    return twpdial::frmRHSched::trapped(m_procedure, [&] { return readNextDue(cutoff); });
}

std::optional<RecipientRow> DeliveryQueue::recipient(const QString& name)
{
    return twpdial::frmRHSched::trapped(m_procedure, [&] { return readRecipient(name); });
}

std::optional<DeliveryQueue::DueMessage> DeliveryQueue::nextDueWithRecipient()
{
    const QDateTime cutoff = dueCutoff();
    return twpdial::frmRHSched::trapped(m_procedure, [&] {
        std::optional<DueMessage> due;
        m_pass->database().readTogether([&] {
            if (std::optional<QueuedMessage> m = readNextDue(cutoff))
                due = DueMessage{*m, readRecipient(m->recipient)};
        });
        return due;
    });
}

std::optional<QString> DeliveryQueue::recipientFullName(const QString& name)
{
    return queryOne(QStringLiteral("PARAMETERS [1] Text; select tw_full_name from tw_recipients where (tw_name = [1])"),
                    {name}, [](const platform::db::Cursor& rs) { return textOf(rs, "tw_full_name"); });
}

void DeliveryQueue::storeSender(qint64 messageId, const QString& senderName)
{
    // A message begins: the main window gets what was held back for it before (the connection's
    // status), ahead of this message's own records.
    platform::ipc::client().sendHeldPosts();
    m_stamp = Stamp{messageId, senderName.left(kFromFieldSize)};
}

QVariant DeliveryQueue::takeStamp(qint64 messageId)
{
    if (!m_stamp || m_stamp->messageId != messageId)
        return {};
    const QString from = m_stamp->from;
    m_stamp.reset();
    return from;
}

// In the outcome statements below the last parameter is the message's stamp: Null keeps tw_from
// as it is.

void DeliveryQueue::markSent(qint64 messageId)
{
    beforeWrite();
    const QVariant from = takeStamp(messageId);
    // The mark must outlive a kill of the engine right after the server took the message, or it
    // is sent again: a commit in the write-ahead log does, whether or not it waited for the disk.
    // Waiting for the disk at every mark (against a power failure) cost a sync a message; one
    // sync a kSentMarkSyncMs, and one at the pass's end, covers every mark made since the last.
    twpdial::frmRHSched::trapped(m_procedure, [&] {
        platform::db::Database& db = m_pass->database();
        // The error flag is cleared by a statement of its own that finds nothing to do for almost
        // every message: set in the mark, its index would be written again at every mark, one
        // more page in the log a message.
        db.writeSyncedAtMostEvery(kSentMarkSyncMs, platform::clock().monotonicMs(), [&] {
            platform::db::Transaction tx(db, platform::db::Transaction::JoinCaller);
            db.execute(QStringLiteral("PARAMETERS [1] DateTime, [2] Long, [3] Text; update tw_messages set tw_sent = "
                                      "true, tw_date_time_sent = [1], tw_retries = 0, tw_from = Nz([3], tw_from) "
                                      "where tw_message_id = [2]"),
                       {platform::clock().now(), messageId, from});
            db.execute(QStringLiteral("PARAMETERS [1] Long; update tw_messages set tw_error = false where "
                                      "tw_message_id = [1] and (tw_error is null or tw_error <> false)"),
                       {messageId});
            tx.commit();
        });
    });
}

void settle_sent_marks(platform::db::Database& db) { db.syncDelayedWrites(); }

void DeliveryQueue::markFailed(qint64 messageId)
{
    beforeWrite();
    const QVariant from = takeStamp(messageId);
    twpdial::frmRHSched::trapped(m_procedure, [&] {
        m_pass->database().execute(
            QStringLiteral("PARAMETERS [1] DateTime, [2] Long, [3] Text; update tw_messages set tw_sent = true, "
                           "tw_error = true, tw_retries = 0, tw_date_time_sent = [1], tw_from = Nz([3], tw_from) "
                           "where tw_message_id = [2]"),
            {platform::clock().now(), messageId, from});
    });
}

void DeliveryQueue::markAttempt(qint64 messageId, qint64 retries)
{
    beforeWrite();
    const QVariant from = takeStamp(messageId);
    twpdial::frmRHSched::trapped(m_procedure, [&] {
        m_pass->database().execute(
            QStringLiteral("PARAMETERS [1] Long, [2] DateTime, [3] Long, [4] Text; update tw_messages set tw_retries "
                           "= [1], tw_last_try = [2], tw_from = Nz([4], tw_from) where tw_message_id = [3]"),
            {clamp_retries(retries), platform::clock().now(), messageId, from});
    });
}

void DeliveryQueue::setRetries(qint64 messageId, qint64 retries)
{
    beforeWrite();
    const QVariant from = takeStamp(messageId);
    twpdial::frmRHSched::trapped(m_procedure, [&] {
        m_pass->database().execute(
            QStringLiteral("PARAMETERS [1] Long, [2] Long, [3] Text; update tw_messages set tw_retries = [1], tw_from "
                           "= Nz([3], tw_from) where tw_message_id = [2]"),
            {clamp_retries(retries), messageId, from});
    });
}

void DeliveryQueue::setCarrierRetries(qint64 retries)
{
    // Every delivered message sets the count back to 0: once it is 0 it is not written again
    // (only this run writes it while the run lasts).
    if (m_carrierRetries == clamp_retries(retries))
        return;
    beforeWrite();
    twpdial::frmRHSched::trapped(m_procedure, [&] {
        m_pass->database().execute(
            QStringLiteral(
                "PARAMETERS [1] Long, [2] Text; update tw_carriers set tw_retries = [1] where tw_name = [2]"),
            {clamp_retries(retries), m_carrier});
    });
    m_carrierRetries = clamp_retries(retries);
}

std::vector<PendingMessage> DeliveryQueue::pendingMessages()
{
    std::vector<PendingMessage> out = twpdial::frmRHSched::trapped(m_procedure, [&] {
        std::vector<PendingMessage> rows;
        platform::db::Cursor rs = m_pass->database().cursor(
            QStringLiteral("PARAMETERS [1] Text; select * from tw_messages where ") + kPendingOfCarrier + kQueueOrder,
            {m_carrier});
        for (; !rs.eof(); rs.moveNext())
            rows.push_back({numberOf(rs, "tw_message_id"), textOf(rs, "tw_recipient"), textOf(rs, "tw_pin"),
                            textOf(rs, "tw_message"), textOf(rs, "tw_from")});
        return rows;
    });
    return out;
}

void DeliveryQueue::storeInitString(const QString& initString)
{
    beforeWrite();
    twpdial::frmRHSched::trapped(m_procedure, [&] {
        m_pass->database().execute(
            QStringLiteral(
                "PARAMETERS [1] Text, [2] Text; update tw_carriers set tw_init_string = [1] where tw_name = [2]"),
            {initString, m_carrier});
    });
}

namespace {

void logLine(const char* type, const QString& line)
{
    twpdial::frmRHSched::LogIt(QLatin1String(type), QStringLiteral("monitor/disk"), QStringLiteral("general"), line);
}

}  // namespace

void DeliveryQueue::recordDelivered(const QueuedMessage& m, const QString& fallback, const QString& from,
                                    qint64 recipientMax)
{
    logLine("general",
            result_line(QStringLiteral("SUCCESSFUL"), m.pin, fallback, from,
                        m.message.left(qsizetype(qMax<qint64>(0, recipientMax)))));
    markSent(m.id);
    setCarrierRetries(0);
}

void DeliveryQueue::recordFinal(const QueuedMessage& m, const QString& fallback, const QString& from)
{
    logLine("general", result_line(QStringLiteral("FAILED"), m.pin, fallback, from, m.message));
    markFailed(m.id);
}

void DeliveryQueue::recordNoRecipient(const QueuedMessage& m)
{
    logLine("detail", QStringLiteral("No recipient record for message. Marking message as bad"));
    recordFinal(m, m.recipient, m.from);
}

void DeliveryQueue::carrierFailureStep(qint64& carrierRetries, bool deferPending,
                                       const std::function<void()>& afterFailedLine)
{
    if (carrierRetries + 1 <= connectorLong(QStringLiteral("retries"))) {
        ++carrierRetries;
        setCarrierRetries(carrierRetries);
        if (deferPending) {
            beforeWrite();
            twpdial::frmRHSched::trapped(m_procedure, [&] {
                m_pass->database().execute(
                    QStringLiteral("PARAMETERS [1] DateTime, [2] Text; update tw_messages set tw_last_try = [1] where "
                                   "(tw_carrier = [2]) and (tw_sent = false) and (tw_scheduled = true)"),
                    {platform::clock().now(), m_carrier});
            });
        }
        return;
    }
    logLine("detail", QStringLiteral("Carrier retry limit reached. Marking pending messages as bad"));
    carrierRetries = 0;
    setCarrierRetries(0);
    failPending(afterFailedLine);
}

void DeliveryQueue::failPending(const std::function<void()>& afterFailedLine)
{
    // Each listed message is failed by its own id, so a message queued after the list was read
    // is not failed without its line.
    for (const PendingMessage& p : pendingMessages()) {
        QString fallback = p.recipient;
        if (trim_blanks(p.pin).isEmpty())
            fallback = recipientFullName(p.recipient).value_or(p.recipient);
        logLine("general", result_line(QStringLiteral("FAILED"), p.pin, fallback, p.from, p.message));
        if (afterFailedLine)
            afterFailedLine();
        markFailed(p.id);
    }
}

QString result_line(const QString& word, const QString& pin, const QString& fallback, const QString& from,
                    const QString& text)
{
    QString line = word + QStringLiteral(" To:") + (trim_blanks(pin).isEmpty() ? fallback : pin);
    if (!trim_blanks(from).isEmpty())
        line += QStringLiteral(" Frm:") + from;
    return line + QStringLiteral(" Msg:") + text;
}

qint64 clamp_retries(qint64 n)
{
    return qBound(qint64(std::numeric_limits<qint16>::min()), n, qint64(std::numeric_limits<qint16>::max()));
}

}  // namespace twpdial
