#pragma once
// The four queue counters of the main window's status bar and the cancel-all of pending work.
//
//   "Sched:"  rows not scheduled, not sent, not failed (whatever their transaction number)
//   "Pend:"   rows scheduled, not sent, not failed, numbered above the start-up mark
//   "Sent:"   rows sent, not failed                            } only rows whose transaction number
//   "Bad:"    rows failed                                      } was drawn after the start-up mark:
//                                                                this run's traffic
// This run's numbers run from the mark up to the counter's present value, across its return to 1
// above 2,000,000,000; after that return the pending rows numbered up to the counter count too.
// Rows addressed to "twpscreen" are never counted.
//
// A change of the Bad count (either way) can bring the main window to the front with the failure
// warning, when display.warning_popup is set and the warning is not suppressed for this count.
#include <QDateTime>
#include <QString>
#include <optional>

namespace platform::db {
class Database;
}

namespace mainwin {

struct CounterValues {
    long scheduled = 0;
    long pending = 0;
    long sent = 0;
    long bad = 0;
    bool operator==(const CounterValues&) const = default;
};

// The status bar panels 2 to 5 and what the window does around a count.
class CounterPanels {
public:
    virtual ~CounterPanels() = default;
    // The count panel 2..5 shows; none before its first count.
    virtual std::optional<long> shown_count(int panel) const = 0;
    virtual void show_count(int panel, long count) = 0;
    // Presses the Refresh button of each open queue view: bad, pending, scheduled, sent.
    virtual void refresh_open_views() = 0;
    // Brings the main window to the front (out of the notification area) and shows the failure
    // warning modally; returns once it is closed.
    virtual void show_failure_warning() = 0;
};

// Panels 2..5: "Sched:", "Pend:", "Sent:", "Bad:".
QString counter_label(int panel);
// "Bad: 3": the label, one blank and the count.
QString counter_text(int panel, long count);

class Counters {
public:
    explicit Counters(platform::db::Database& db);

    // The four counts now, with the run's start-up mark.
    CounterValues count(long startup_mark);

    // Recounts into the panels, refreshes the open views and, when the Bad count changed, shows the
    // warning (display.warning_popup set and not suppressed). Clears the suppression at its end.
    // Database errors go to the error policy as "Procedure: send_form update_counters".
    void update_counters(CounterPanels& panels, long startup_mark);

    // Deletes every unsent, non-repeating row requested before the present time: the pending rows
    // and the scheduled rows already due. Answers the rows deleted. (The question before it is the
    // window's.) Database errors go to the error policy as "Procedure: cancel_all_messages".
    int cancel_all_messages();

    // When set, the next count shows no failure warning; every count clears it.
    bool suppress_failure_warning = false;

private:
    platform::db::Database& m_db;
};

// The question of the toolbar's cancel-all, and its title.
extern const QString kCancelAllQuestion;
extern const QString kCancelAllTitle;

}  // namespace mainwin
