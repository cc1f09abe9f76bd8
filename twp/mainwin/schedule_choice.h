#pragma once
// The rules of the schedule dialog without its widgets: what it shows when it opens, the limits of
// the three interval boxes, and what Apply makes of the pickers and boxes.
#include "twp/core/compose_model.h"

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace mainwin {

// The limits of the interval's parts.
constexpr int kMaxRepeatDays = 3650;
constexpr int kMaxRepeatHours = 23;
constexpr int kMaxRepeatMinutes = 59;

// What the dialog shows when it opens.
struct ScheduleView {
    QDateTime start;  // both start pickers
    QDateTime stop;  // both stop pickers
    bool repeat = false;  // chkRepeat ticked, and the repeat controls enabled
    QString days = QStringLiteral("0");
    QString hours = QStringLiteral("0");
    QString minutes = QStringLiteral("0");
};

// Opening the dialog at opened_at: with no schedule held the pickers start from opened_at, which
// also becomes state.start_shown.
ScheduleView open_schedule(core::ScheduleState& state, const QDateTime& opened_at);

// The box rule when a box loses the focus: the whole number not above the text's numeric value (a
// text that begins with no number counts as 0), a negative value 0, a value above max max.
QString repeat_box_rule(const QString& text, int max);

// What the user chose in the dialog.
struct ScheduleInput {
    QDateTime start;  // date of the start date picker with the time of the start time picker
    QDateTime stop;  // the same for the stop pickers
    bool repeat = false;
    QString days, hours, minutes;  // the boxes as they stand
};

enum class ScheduleApply {
    Applied,  // the state holds the choice; the dialog closes
    StopNotAfterStart  // "The Stop Date/Time Must be After the Send Date/Time": the dialog stays
};

// Apply. The start and the stop lose their seconds; a start other than opened_at makes the
// message deferred, and then a ticked repeat with a positive interval makes it repeat, provided
// the stop lies after the start. The boxes pass the box rule before they are read, so no interval
// outside the limits or of 0 or less ever reaches a row. A refused stop leaves start and stop
// replaced, the message deferred and not repeating, and set and start_shown as they were.
ScheduleApply apply_schedule(const ScheduleInput& input, const QDateTime& opened_at, core::ScheduleState& state);

// A date and time without its seconds.
QDateTime whole_minutes(const QDateTime& t);

// The texts of the dialog's message box.
extern const QString kStopBeforeStartText;  // "The Stop Date/Time Must be After the Send Date/Time"
extern const QString kStopBeforeStartTitle;  // "INVALID STOP DATE/TIME"

}  // namespace mainwin
