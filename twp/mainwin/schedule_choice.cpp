/*
 * Turns a held schedule into what the dialog shows, and the dialog's input back into a schedule.
 * Both directions work on the caller's ScheduleState: opening may set its shown start, and
 * applying rewrites it. The interval is held as one number of minutes and split into days, hours
 * and minutes only for display.
 */
#include "twp/mainwin/schedule_choice.h"

#include "common/setting_values.h"

#include <cmath>

namespace mainwin {

const QString kStopBeforeStartText = QStringLiteral("The Stop Date/Time Must be After the Send Date/Time");
const QString kStopBeforeStartTitle = QStringLiteral("INVALID STOP DATE/TIME");

namespace {

// The box's value after the box rule, as a number.
int box_value(const QString& text, int max)
{
    const double v = std::floor(common::read_number_lenient(text));
    // Written as a negated test so that NaN, which fails every comparison, also ends here as 0.
    if (!(v > 0))  // negative, zero, or not a number at all
        return 0;
    // Compared while still a double, because converting a value beyond int's range would be
    // undefined. With max 23, "2.9" gives 2 and "99" gives 23.
    if (v > max)
        return max;
    return int(v);
}

}  // namespace

QDateTime whole_minutes(const QDateTime& t)
{
    if (!t.isValid())
        return t;
    QDateTime r = t;
    r.setTime(QTime(t.time().hour(), t.time().minute(), 0));
    return r;
}

ScheduleView open_schedule(core::ScheduleState& state, const QDateTime& opened_at)
{
    if (!state.set)
        state.start_shown = opened_at;
    ScheduleView v;
    v.start = state.start_shown;
    if (state.set && state.repeating) {
        v.repeat = true;
        v.stop = state.stop;
        const std::int32_t interval = state.interval;
        const std::int32_t days = interval / 1440;
        // An interval of 1565 shows as 1 day, 2 hours (125 / 60) and 5 minutes.
        const std::int32_t hours = (interval - days * 1440) / 60;
        const std::int32_t minutes = interval - days * 1440 - hours * 60;
        v.days = QString::number(days);
        v.hours = QString::number(hours);
        v.minutes = QString::number(minutes);
    } else {
        v.stop = state.start_shown;
    }
    return v;
}

QString repeat_box_rule(const QString& text, int max) { return QString::number(box_value(text, max)); }

ScheduleApply apply_schedule(const ScheduleInput& input, const QDateTime& opened_at, core::ScheduleState& state)
{
    state.repeating = false;
    state.deferred = false;
    state.start = whole_minutes(input.start);
    state.stop = whole_minutes(input.stop);
    // The start has just lost its seconds, so it can equal opened_at only if that is a whole
    // minute too. When they are equal, the repeat boxes and the stop are not looked at.
    if (state.start != opened_at) {
        state.deferred = true;
        const int days = box_value(input.days, kMaxRepeatDays);
        const int hours = box_value(input.hours, kMaxRepeatHours);
        const int minutes = box_value(input.minutes, kMaxRepeatMinutes);
        if (input.repeat && days + hours + minutes > 0) {
            if (state.stop <= state.start)
                return ScheduleApply::StopNotAfterStart;
            state.repeating = true;
            state.interval = minutes + hours * 60 + days * 24 * 60;
        }
    }
    state.set = true;
    state.start_shown = state.start;
    return ScheduleApply::Applied;
}

}  // namespace mainwin
