#pragma once
// The records other programs send to the main window (platform/ipc): kind 2 is a line for the
// activity monitor, kind 3 a status text for the main window's label, or a send request: a text
// that starts with "sendpage " (any mix of capitals) followed by the recipient's short name, a
// blank, the sender (one word), a blank and the message.
//
// A record can arrive in the middle of a heartbeat, so a send request is only stored here; the
// next heartbeat's check_wm_list queues all stored requests in one database transaction. A request
// that cannot be split is dropped with a log line; one for a name that is not in the directory
// leaves a failed row, so the failure shows among the failed messages.
#include "twp/core/intake_row.h"

#include <QStringList>
#include <optional>

namespace intake {

// What the main window does with one record.
struct ReceivedRecord {
    enum class Action { MonitorLine, StatusText, Stored, Ignored };
    Action action = Action::Ignored;
    QString text;  // the monitor line or the label's new caption (empty: clear it)
    bool operator==(const ReceivedRecord&) const = default;
};

// recipient, sender and message of the text after "sendpage "; nothing when it cannot be split
// or the recipient or the message is empty. Nothing is trimmed or lower-cased.
std::optional<core::IntakeMessage> parse_send_request(const QString& request);

class WindowMessageIntake {
public:
    WindowMessageIntake(platform::db::Database& db, core::DrawUnique draw);

    // One record as it reaches the main window; a send request is stored for the next heartbeat.
    ReceivedRecord ReceiveWM(quint32 kind, const QString& text);

    // The stored requests (the text after "sendpage "), in the order received.
    const QStringList& reg_messages() const { return m_requests; }

    struct Result {
        int queued = 0;
        int failed = 0;  // recipient not in the directory: a failed row
        int dropped = 0;  // could not be split
    };
    // Queues the stored requests. Database errors go to the error policy as
    // "Procedure: check_wm_list" and the requests are queued again, from the first.
    Result check_wm_list();

private:
    Result queueOnce();

    platform::db::Database& m_db;
    core::DrawUnique m_draw;
    QStringList m_requests;
};

}  // namespace intake
