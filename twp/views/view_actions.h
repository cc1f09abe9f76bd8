#pragma once
// What the buttons of the message list windows do to the queue: Requeue, Cancel, and the reading
// behind Copy and Edit. One bound statement per message, addressed by its id; a condition on the
// row's state keeps a row that has left the window's state since the list was read as it is.
//
//   Requeue (Bad, Sent, History)  only sent rows (delivered or failed): a pending or scheduled
//                                 row stays as it is, since the engine may be sending it. The row
//                                 becomes a new, unscheduled message requested now with a fresh
//                                 transaction number; every other field stays.
//   Cancel (Pending, Scheduled)   only unsent rows: stored as failed, at the present time.
//   Copy                          reads the row (Bad: failed; Pending, Scheduled: unsent; Sent:
//                                 sent; History: any).
//   Edit (Scheduled)              reads and deletes the row in one immediate transaction, only
//                                 while it still waits (not scheduled, sent or failed).
#include "twp/views/view_kinds.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace platform::db {
class Database;
}
namespace core {
class ComposeModel;
struct RecipientListItem;
}

namespace views {

struct MessageCopy {
    QString recipient;
    QString pin;
    QString message;
    QDateTime requested;
    QDateTime repeat_stop;
    int repeat_interval = 0;
};

// Each returns the number of rows it changed.
int requeue_messages(platform::db::Database& db, const std::vector<qint64>& ids,
                     const std::function<long()>& draw_unique, const std::function<QDateTime()>& now);
int cancel_messages(platform::db::Database& db, const std::vector<qint64>& ids, const std::function<QDateTime()>& now);

// The row as Copy reads it in the window; nullopt when it has left the window's state or is gone.
std::optional<MessageCopy> read_message_copy(platform::db::Database& db, ViewKind kind, qint64 id);
// Edit: the waiting row read and deleted at once; nullopt (nothing deleted) when it no longer
// waits.
std::optional<MessageCopy> take_waiting_message(platform::db::Database& db, qint64 id);

// Puts a copied message into the compose model: the lists refilled from the directory entries
// given (picked emptied), every entry of the message's recipient (compared case-blind) moved to
// picked, an ad-hoc entry with the message's pin as its address, and the message's times as the
// held schedule (deferred, repeating and set, whatever the interval). False, with the lists
// refilled and nothing picked, when the directory is empty: the caller then copies nothing.
bool fill_compose(core::ComposeModel& compose, std::vector<core::RecipientListItem> entries, const MessageCopy& copy);

}  // namespace views
