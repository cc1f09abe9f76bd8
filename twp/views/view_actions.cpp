/*
 * Changes rows of the message queue and carries a single row over into the compose model. Requeue
 * and cancel run one conditional UPDATE per id and add up the rows changed. Copy and edit share
 * one SELECT, to which each appends its own state condition, and give back a MessageCopy that
 * fill_compose can turn into picked recipients and a schedule. The database work runs inside
 * platform::trapped, under the name of the procedure it stands for.
 */
#include "twp/views/view_actions.h"

#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "twp/core/compose_model.h"
#include "twp/core/recipient_list.h"

namespace views {

namespace {

// Ends with the id test so that callers can append further AND conditions; the id stays the only
// bound value.
const QString kCopyFields = QStringLiteral(
    "SELECT tw_recipient, tw_pin, tw_message, tw_date_time_requested, tw_repeat_stop, tw_repeat_interval "
    "FROM tw_messages WHERE (tw_message_id = ?)");

// Each condition starts with a blank because it is joined straight onto kCopyFields. The history
// adds nothing, so there the id alone decides.
QString copy_condition(ViewKind kind)
{
    switch (kind) {
    case ViewKind::Bad: return QStringLiteral(" AND (tw_error <> 0)");
    case ViewKind::Sent: return QStringLiteral(" AND (tw_sent <> 0)");
    // Both kinds test only tw_sent, so a row that went from scheduled to pending after the list
    // was read can still be copied.
    case ViewKind::Pending:
    case ViewKind::Scheduled: return QStringLiteral(" AND (tw_sent = 0)");
    case ViewKind::History: return {};
    }
    return {};
}

QString copy_procedure(ViewKind kind)
{
    switch (kind) {
    case ViewKind::Scheduled: return QStringLiteral("Procedure: sched_form btnCopy");
    default: return QStringLiteral("Procedure: %1 btnEdit").arg(QLatin1String(view_spec(kind).name));
    }
}

// The recordset must stand on a row: both callers test eof first.
MessageCopy copy_of(const platform::db::Recordset& rs)
{
    MessageCopy c;
    c.recipient = rs.text(QStringLiteral("tw_recipient"));
    c.pin = rs.text(QStringLiteral("tw_pin"));
    c.message = rs.text(QStringLiteral("tw_message"));
    c.requested = rs.date(QStringLiteral("tw_date_time_requested"));
    c.repeat_stop = rs.date(QStringLiteral("tw_repeat_stop"));
    c.repeat_interval = int(rs.number(QStringLiteral("tw_repeat_interval")));
    return c;
}

}  // namespace

int requeue_messages(platform::db::Database& db, const std::vector<qint64>& ids,
                     const std::function<long()>& draw_unique, const std::function<QDateTime()>& now)
{
    int changed = 0;
    for (qint64 id : ids) {
        // Each row its own number, so the scheduler takes two rows of one recipient apart.
        const long transaction = draw_unique();
        // The number is drawn before the statement runs, so an id whose row is not sent uses one
        // up without a change. Two sent rows and one unsent row give a result of 2.
        changed += platform::trapped(QStringLiteral("Procedure: requeue"), [&] {
            return db.execute(QStringLiteral("UPDATE tw_messages SET tw_scheduled = 0, tw_sent = 0, tw_error = 0, "
                                             "tw_date_time_requested = ?, tw_transaction = ? "
                                             "WHERE (tw_message_id = ?) AND (tw_sent <> 0)"),
                              {now(), qlonglong(transaction), id});
        });
    }
    return changed;
}

int cancel_messages(platform::db::Database& db, const std::vector<qint64>& ids, const std::function<QDateTime()>& now)
{
    int changed = 0;
    for (qint64 id : ids)
        changed += platform::trapped(QStringLiteral("Procedure: cancel"), [&] {
            // A cancelled row counts as sent and failed at once. A second cancel therefore passes
            // over it and keeps its first time, while requeue_messages, which asks for tw_sent <>
            // 0, can bring it back.
            return db.execute(QStringLiteral("UPDATE tw_messages SET tw_scheduled = -1, tw_sent = -1, tw_error = -1, "
                                             "tw_date_time_sent = ? WHERE (tw_message_id = ?) AND (tw_sent = 0)"),
                              {now(), id});
        });
    return changed;
}

std::optional<MessageCopy> read_message_copy(platform::db::Database& db, ViewKind kind, qint64 id)
{
    return platform::trapped(copy_procedure(kind), [&]() -> std::optional<MessageCopy> {
        const platform::db::Recordset rs = db.query(kCopyFields + copy_condition(kind), {id});
        if (rs.eof())
            return std::nullopt;
        return copy_of(rs);
    });
}

std::optional<MessageCopy> take_waiting_message(platform::db::Database& db, qint64 id)
{
    return platform::trapped(QStringLiteral("Procedure: sched_form btnEdit"), [&]() -> std::optional<MessageCopy> {
        platform::db::Transaction tx(db);
        // The same condition guards both the read and the DELETE, so what is deleted is still a
        // waiting row.
        const QString waiting = QStringLiteral(" AND (tw_scheduled = 0) AND (tw_sent = 0) AND (tw_error = 0)");
        const platform::db::Recordset rs = db.query(kCopyFields + waiting, {id});
        if (rs.eof())
            return std::nullopt;
        // The fields are taken out before the DELETE, and the commit comes last: leaving earlier,
        // by the empty result or an exception, never reaches it.
        MessageCopy c = copy_of(rs);
        db.execute(QStringLiteral("DELETE FROM tw_messages WHERE (tw_message_id = ?)") + waiting, {id});
        tx.commit();
        return c;
    });
}

bool fill_compose(core::ComposeModel& compose, std::vector<core::RecipientListItem> entries, const MessageCopy& copy)
{
    compose.picked().clear();
    compose.unpicked().set_items(entries);
    if (entries.empty())
        return false;
    const QString wanted = copy.recipient.trimmed();
    // Runs from the last row to the first because matches are removed on the way: the rows still
    // to be visited keep their numbers. With matches at rows 2 and 5, row 5 goes to picked first.
    for (int row = compose.unpicked().count() - 1; row >= 0; --row) {
        core::RecipientListItem item = compose.unpicked().item(row);
        if (item.short_name.trimmed().compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        compose.unpicked().remove(row);
        // An ad-hoc entry goes with the address the message was sent to, so Send queues to it.
        compose.picked().add(item.adhoc && !item.group ? core::make_adhoc_pick(item, copy.pin) : item);
    }
    // Reached also when no entry matched the recipient: picked is then empty, but the schedule is
    // filled and the result is still true.
    core::ScheduleState& s = compose.schedule;
    s.start = copy.requested;
    s.stop = copy.repeat_stop;
    s.interval = copy.repeat_interval;
    s.deferred = s.repeating = s.set = true;
    s.start_shown = copy.requested;
    return true;
}

}  // namespace views
