#pragma once
// The message being composed in the main window, beside its text: the two pick lists, the schedule
// chosen for it and the preset used last. The main window owns one and hands it to the windows that
// work on the same message (the schedule dialog, the preset windows, a queue view's Copy), so none
// of them reaches for a program-wide variable.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

namespace core {

class RecipientListModel;

// When the message goes out: now, once later, or repeating at an interval until a stop time.
struct ScheduleState {
    QDateTime start;  // requested start (whole minutes when the dialog set it)
    QDateTime stop;  // no occurrence after this
    std::int32_t interval = 0;  // minutes between occurrences
    bool deferred = false;  // the start counts (else Send writes the present time)
    bool repeating = false;  // the interval counts
    bool set = false;  // a schedule is held: the dialog opens with it
    QDateTime start_shown;  // what the dialog's start pickers show when it opens

    // What Send writes into each of its rows, given the present time.
    QDateTime requested_time(const QDateTime& now) const { return deferred ? start : now; }
    QDateTime repeat_stop(const QDateTime& now) const { return (deferred || repeating) ? stop : now; }
    std::int32_t repeat_interval() const { return repeating ? interval : 0; }

    // After a Send: the flags go; start, stop and interval stay but no longer count.
    void clear_after_send() { deferred = repeating = set = false; }
};

class ComposeModel {
public:
    // On the program's two lists (picked_list(), unpicked_list()).
    ComposeModel();
    ComposeModel(RecipientListModel& unpicked, RecipientListModel& picked);

    RecipientListModel& unpicked() const { return *m_unpicked; }  // "Recipients"
    RecipientListModel& picked() const { return *m_picked; }  // "Selected Recipients"

    // Filled by the schedule dialog or a queue view's Copy, written and cleared by Send.
    ScheduleState schedule;
    // The preset put into the message last, by a quick button or Ctrl+digit (1..100; 0: none yet).
    int last_preset = 0;

    // What the preset windows ask of the main window (unset outside it): put preset n (1..100)
    // into the message with its recipient picked alone, and show the descriptions of presets 1..5
    // on the quick buttons.
    std::function<void(int)> insert_preset;
    std::function<void()> caption_quick_buttons;

private:
    RecipientListModel* m_unpicked;
    RecipientListModel* m_picked;
};

}  // namespace core
