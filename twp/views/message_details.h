#pragma once
// The text of the message details window: who a message is addressed to, who sent it, the
// carrier, priority and times, and the message itself, with the lines that suit the list window it
// was opened from. Built from the message's row and its recipient's row alone; the loader reads
// both by the message id, as bound SQL.
#include <QString>
#include <QVariant>
#include <optional>

namespace platform::db {
class Database;
}

namespace views {

// The list window asking: 1 Scheduled, 2 Pending, 3 Sent, 4 Bad, 5 History.
enum class DetailSource { Scheduled = 1, Pending = 2, Sent = 3, Bad = 4, History = 5 };

struct DetailMessage {
    QString recipient, pin, message, carrier, from;
    QVariant priority;  // Null: no priority
    QVariant requested;  // dates as stored, Null when absent
    QVariant sent;
    QVariant repeat_stop;
    QVariant last_try;
    qint64 repeat_interval = 0;  // minutes
    qint64 retries = 0;
    bool flag_sent = false, flag_error = false, flag_scheduled = false;
};

struct DetailRecipient {
    QString full_name;
    bool ad_hoc = false;
};

// " 5" for 5, "-5" for -5: the blank stands where a sign would.
QString number_text(qint64 n);
// "Repeat Interval:  1 Days,  1 Hours,  30 Minutes" from 1530 minutes.
QString repeat_interval_line(qint64 minutes);

// The lines joined by CR LF; the message text, exactly as stored, ends it.
QString details_text(DetailSource source, const DetailMessage& m, const std::optional<DetailRecipient>& r);

// The text for the message of this id, read afresh; "Message <id> is no longer in the database."
// when the row is gone.
QString load_details(platform::db::Database& db, DetailSource source, qint64 id);

}  // namespace views
