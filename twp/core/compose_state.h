#pragma once
// What the windows share about the message being composed in the main window: the schedule chosen
// for it (filled by the schedule dialog or a queue view's Copy, used and cleared by Send), the
// state of a pick in the recipient lists, the parameters of the info window and the address typed
// in the ad-hoc prompt.
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace TWNet {

// When the message goes out: now, once later, or repeating at an interval until a stop time.
struct ScheduleState {
    QDateTime start;                  // requested start (whole minutes when the dialog set it)
    QDateTime stop;                   // no occurrence after this
    std::int32_t interval = 0;        // minutes between occurrences
    bool deferred = false;            // the start counts (else Send writes the present time)
    bool repeating = false;           // the interval counts
    bool set = false;                 // a schedule is held: the dialog opens with it
    QDateTime start_shown;            // what the dialog's start pickers show when it opens

    // What Send writes into each of its rows, given the present time.
    QDateTime requested_time(const QDateTime& now) const { return deferred ? start : now; }
    QDateTime repeat_stop(const QDateTime& now) const { return (deferred || repeating) ? stop : now; }
    std::int32_t repeat_interval() const { return repeating ? interval : 0; }

    // After a Send: the flags go; start, stop and interval stay but no longer count.
    void clear_after_send() { deferred = repeating = set = false; }
};

struct ComposeState {
    ScheduleState schedule;

    bool pick_mouse_down = false;    // the left button went down on a pick list, click not handled
    bool info_filter_mode = false;   // the info window opens as the recipient filter
    QString info_name;               // short name the info window shows
    QString info_group_label;        // a group's display name without its mark; empty: a recipient
    QString adhoc_pin;               // what the last Apply of the ad-hoc prompt took; empty: nothing
};

ComposeState& compose();
void reset_compose();

}  // namespace TWNet
