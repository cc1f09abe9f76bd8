/*
 * Turns one stored message into the labelled lines of the details window. load_details reads the
 * message row, uses its recipient name to look up the recipient row, and passes both to
 * details_text, which does no database work and picks the middle lines by the list the window was
 * opened from. Values that may be absent travel as QVariant, so that details_text can still tell
 * Null from a real value.
 */
#include "twp/views/message_details.h"

#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "twp/views/view_rows.h"

#include <QStringList>

namespace views {

QString number_text(qint64 n) { return n < 0 ? QString::number(n) : QLatin1Char(' ') + QString::number(n); }

// Splits by whole days, then hours, then the rest: 2945 minutes are 2 days (2880), 1 hour and 5
// minutes. C++ division truncates toward zero, so a negative interval carries its sign into each
// nonzero part: -90 gives 0 days, -1 hours and -30 minutes.
QString repeat_interval_line(qint64 minutes)
{
    const qint64 days = minutes / 1440;
    const qint64 hours = (minutes % 1440) / 60;
    const qint64 rest = minutes % 60;
    return QStringLiteral("Repeat Interval: ") + number_text(days) + QStringLiteral(" Days, ") + number_text(hours)
        + QStringLiteral(" Hours, ") + number_text(rest) + QStringLiteral(" Minutes");
}

QString details_text(DetailSource source, const DetailMessage& m, const std::optional<DetailRecipient>& r)
{
    QStringList lines;
    // With a recipient row the full name is shown, followed by the pin only for an ad hoc
    // recipient. Without one the pin alone stands in for the name.
    if (r)
        lines << QStringLiteral("To: ") + r->full_name + (r->ad_hoc ? QLatin1Char(' ') + m.pin : QString());
    else
        lines << QStringLiteral("To: ") + m.pin;
    lines << QStringLiteral("Sender: ") + m.from;
    lines << QStringLiteral("Carrier: ") + m.carrier;
    // A row the scheduler derived carries no priority: the line then shows none.
    lines << QStringLiteral("Priority: ")
            + (m.priority.isNull() || !m.priority.isValid() ? QString() : number_text(m.priority.toLongLong()));
    lines << QStringLiteral("Requested: ") + date_text(m.requested);
    switch (source) {
    case DetailSource::Scheduled:
        lines << repeat_interval_line(m.repeat_interval);
        lines << QStringLiteral("Repeat Stop: ") + date_text(m.repeat_stop);
        break;
    case DetailSource::Pending:
        lines << QStringLiteral("Retries: ") + number_text(m.retries);
        lines << QStringLiteral("Last Try: ") + date_text(m.last_try);
        break;
    case DetailSource::Sent: lines << QStringLiteral("Sent: ") + date_text(m.sent); break;
    // A failed message has its time in the same field as a sent one; only the label differs.
    case DetailSource::Bad: lines << QStringLiteral("Failed: ") + date_text(m.sent); break;
    case DetailSource::History:
        // The history can hold messages without a sent time, so that line is left out rather than
        // shown blank, while the status line is always there.
        if (m.sent.isValid() && !m.sent.isNull())
            lines << QStringLiteral("Sent: ") + date_text(m.sent);
        lines << QStringLiteral("Status: ") + status_word(m.flag_sent, m.flag_error, m.flag_scheduled);
        break;
    }
    lines << QStringLiteral("Message:");
    lines << m.message;
    return lines.join(QStringLiteral("\r\n"));
}

QString load_details(platform::db::Database& db, DetailSource source, qint64 id)
{
    return platform::trapped(QStringLiteral("Procedure: frmMessageDetail Load"), [&]() -> QString {
        const platform::db::Recordset rs = db.query(
            QStringLiteral("SELECT tw_recipient, tw_pin, tw_message, tw_carrier, tw_date_time_requested, "
                           "tw_date_time_sent, tw_from, tw_repeat_interval, tw_repeat_stop, tw_retries, tw_last_try, "
                           "tw_scheduled, tw_sent, tw_error, tw_priority FROM tw_messages WHERE tw_message_id = ?"),
            {id});
        // The row can vanish between the listing and this read, so this is answered as ordinary
        // text before any column is touched.
        if (rs.eof())
            return QStringLiteral("Message %1 is no longer in the database.").arg(id);
        DetailMessage m;
        m.recipient = rs.text(QStringLiteral("tw_recipient"));
        m.pin = rs.text(QStringLiteral("tw_pin"));
        m.message = rs.text(QStringLiteral("tw_message"));
        m.carrier = rs.text(QStringLiteral("tw_carrier"));
        m.from = rs.text(QStringLiteral("tw_from"));
        // The priority and the dates are taken as raw values to keep Null apart from zero or an
        // empty text; the interval and the retries below are plain numbers.
        m.priority = rs.value(QStringLiteral("tw_priority"));
        m.requested = rs.value(QStringLiteral("tw_date_time_requested"));
        m.sent = rs.value(QStringLiteral("tw_date_time_sent"));
        m.repeat_stop = rs.value(QStringLiteral("tw_repeat_stop"));
        m.last_try = rs.value(QStringLiteral("tw_last_try"));
        m.repeat_interval = rs.number(QStringLiteral("tw_repeat_interval"));
        m.retries = rs.number(QStringLiteral("tw_retries"));
        m.flag_sent = rs.flag(QStringLiteral("tw_sent"));
        m.flag_error = rs.flag(QStringLiteral("tw_error"));
        m.flag_scheduled = rs.flag(QStringLiteral("tw_scheduled"));

        std::optional<DetailRecipient> r;
        // The message stores the recipient's tw_name, which is the key here. When no row matches,
        // r stays empty and details_text falls back to the pin.
        const platform::db::Recordset rr = db.query(
            QStringLiteral("SELECT tw_full_name, tw_ad_hoc FROM tw_recipients WHERE tw_name = ?"), {m.recipient});
        if (!rr.eof())
            r = DetailRecipient{rr.text(QStringLiteral("tw_full_name")), rr.flag(QStringLiteral("tw_ad_hoc"))};
        return details_text(source, m, r);
    });
}

}  // namespace views
