#include "twp/scheduler/schedule_rules.h"

#include "platform/seams/clock.h"

namespace scheduler {

int week_day(const QDate& date)
{
    return date.dayOfWeek() % 7 + 1;  // Qt counts Monday = 1 ... Sunday = 7
}

bool on_call_covers(const OnCallWindow& w, int d, const QTime& t)
{
    const int sd = w.start_day, ed = w.stop_day;
    const QTime st = w.start_time.isValid() ? w.start_time : QTime(0, 0);
    const QTime et = w.stop_time.isValid() ? w.stop_time : QTime(0, 0);
    if (sd == ed) {
        if (st < et)
            return d == sd && t > st && t < et;
        return t <= et || t >= st;
    }
    const bool afterStart = d != sd || t > st;  // on the start day only after the start time
    const bool beforeStop = d != ed || t < et;  // on the stop day only before the stop time
    if (sd < ed)
        return d >= sd && d <= ed && afterStart && beforeStop;
    // Over the end of the week: every day but those strictly between the stop and the start day.
    return !(d > ed && d < sd) && afterStart && beforeStop;
}

namespace {
// The wall-clock reading of a local time, as a time without daylight saving to count on.
QDateTime wall(const QDateTime& t) { return QDateTime(t.date(), t.time(), Qt::UTC); }
}  // namespace

std::optional<QDateTime> next_occurrence(const QDateTime& requested, qint64 interval_minutes, const QDateTime& stop,
                                         const QDateTime& now)
{
    if (interval_minutes <= 0 || !requested.isValid() || !stop.isValid())
        return std::nullopt;
    const qint64 step = interval_minutes * 60;
    QDateTime next = wall(requested).addSecs(step);
    const QDateTime present = wall(now);
    if (next < present) {
        // As many whole steps as it takes to reach the present, at once rather than one by one.
        const qint64 behind = next.secsTo(present);
        next = next.addSecs((behind + step - 1) / step * step);
    }
    if (next > wall(stop))
        return std::nullopt;
    return platform::local_wall_time(next.date(), next.time());
}

}  // namespace scheduler
