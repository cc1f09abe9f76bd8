#pragma once
// The two time rules of the scheduler: whether a weekly on-call window covers a moment, and the
// next occurrence of a repeating message.
#include "platform/seams/clock.h"

#include <QDateTime>
#include <QTime>
#include <optional>

namespace scheduler {

// Days as the on-call table numbers them: 1 = Sunday ... 7 = Saturday.
int week_day(const QDate& date);

// One row of a group's on-call table.
struct OnCallWindow {
    int start_day = 0;
    QTime start_time;
    int stop_day = 0;
    QTime stop_time;
};

// Whether the window covers day d (1..7) at time of day t:
//   same day, start before stop   on that day, strictly between start and stop
//   same day, start not before stop   every day, at or after start or at or before stop (equal
//                                      times: every moment)
//   start day before stop day    from after start on the start day to before stop on the stop day
//   start day after stop day     the same, running over the end of the week
bool on_call_covers(const OnCallWindow& w, int d, const QTime& t);

using platform::local_wall_time;

// The first occurrence after `requested` (a whole number of intervals later) that is not earlier
// than `now`; occurrences missed on the way are skipped. Intervals are counted on the wall clock,
// so a daily 08:00 repeat stays at 08:00 across a daylight-saving change. Nothing when the message does not repeat
// (interval 0 or less) or that occurrence is later than `stop` (or there is no stop time).
std::optional<QDateTime> next_occurrence(const QDateTime& requested, qint64 interval_minutes, const QDateTime& stop,
                                         const QDateTime& now);

}  // namespace scheduler
