#pragma once
// What the main window's Send writes: one tw_messages row per entry of "Selected Recipients", all
// under one transaction number and with the schedule held for the message. Written in one database
// transaction with every value bound, so the scheduler never sees half a Send.
#include "twp/core/compose_model.h"
#include "twp/core/intake_row.h"
#include "twp/core/recipient_list.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform::db {
class Database;
}

namespace mainwin {

// The longest message text a row takes.
constexpr int kMaxMessageChars = 6000;

enum class SendRefusal { None, NoRecipient, NoMessage };

// Why a Send writes nothing: no entry picked (tested first), or a text of blanks only.
SendRefusal check_send(int picked_count, const QString& message);

// The message box's text as a row stores it: every line break as CR LF, as the other intake paths
// write theirs (the box itself holds LF only).
QString stored_message_text(const QString& typed);

// How many characters the box's text takes once stored: a line break counts two. The character
// counter shows it and the box's longest text is measured by it.
int stored_message_length(const QString& typed);

// How many characters at the end of `inserted` must go so that a box over its longest stored text
// by `excess` fits again (all of them when that is not enough).
int chars_over_limit(const QString& inserted, int excess);

// The text written: stored form, blanks trimmed (tabs and line breaks stay), cut to its first
// 6000 characters and trimmed again.
QString prepare_message_text(const QString& message);

// The fields of one row that Send writes (the others are fixed: no carrier and no sender, the three
// flags false, no retries).
struct SendRow {
    QString recipient;  // short name in lower case, trimmed
    QString pin;  // the typed address of an ad-hoc pick, trimmed; else empty
    QString message;
    QDateTime requested;
    QDateTime repeat_stop;
    std::int32_t repeat_interval = 0;
    QDateTime last_try;
    std::int32_t transaction = 0;
    std::int32_t priority = 0;

    friend bool operator==(const SendRow&, const SendRow&) = default;
};

// What every row of one Send shares.
struct SendBatch {
    QString message;  // already prepared
    std::int32_t transaction = 0;  // drawn once per Send
    QDateTime last_try;  // the present time less the retry interval, worked out once
    core::ScheduleState schedule;
};

// The row of one picked entry; `now` is the present time when the row is written.
SendRow make_send_row(const core::RecipientListItem& entry, const SendBatch& batch, const QDateTime& now);

// Writes one row per entry, in the entries' order, in one transaction; the present time is read
// from the clock for each row. Database errors propagate (the caller's trap reruns the whole
// write: nothing of a failed attempt stays).
void write_send_rows(platform::db::Database& db, const std::vector<core::RecipientListItem>& entries,
                     const SendBatch& batch);

// The whole write of one Send: the transaction number from draw_unique, the last-try time from
// the retry interval (seconds), the rows. Lock and I/O errors are retried through the central
// error handler ("Procedure: send_form send"). Answers the transaction number.
std::int32_t queue_send(platform::db::Database& db, const std::vector<core::RecipientListItem>& entries,
                        const QString& message, const core::ScheduleState& schedule,
                        std::int32_t retry_interval_seconds, const std::function<long()>& draw_unique);

}  // namespace mainwin
