/*
 * Drives the engine's work in ticks. run_poll_loop waits out the interval and calls
 * repeat_timer_Timer, which checks that the engine may go on, reloads the settings, applies them
 * to log and port, does the daily upkeep and starts a delivery pass with Send. The reload has to
 * come before the steps that read settings. A tick that returns false ends the loop.
 */
#include "twpdial/engine/poll_timer.h"

#include "common/modcomm.h"
#include "common/setting_values.h"
#include "platform/ipc/main_window_client.h"
#include "platform/seams/clock.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/error_policy.h"
#include "twpdial/engine/startup.h"

#include <QDateTime>

namespace twpdial {

QString purge_statement(qint64 purgeAfterDays)
{
    if (purgeAfterDays < 1)
        return {};
    // Selects by requested time alone, whatever state the message is in.
    return QStringLiteral("delete from tw_messages where tw_date_time_requested < ?");
}

// The time of day is kept: 30 days before 31 May 14:00 is 1 May 14:00.
QDateTime purge_cutoff(const QDateTime& now, qint64 purgeAfterDays) { return now.addDays(-purgeAfterDays); }

bool port_setting_valid(const QVariant& value, long* port)
{
    std::int32_t n = 0;
    try {
        n = common::setting_value_long(value);
    } catch (const platform::TwError&) {
        return false;  // beyond any whole number the engine counts with
    }
    // On failure *port is left untouched, and keepPortInStep relies on that.
    if (n < 0 || n > 64)
        return false;
    *port = n;
    return true;
}

}  // namespace twpdial

namespace twpdial::frmRHSched {

RepeatTimer& repeat_timer()
{
    static RepeatTimer t;
    return t;
}

namespace {

template <class F> auto step(F&& f) -> decltype(f())
{
    // Failures in a tick's steps are reported under the timer's name; the step's own result is
    // handed back to the caller.
    return trapped(QStringLiteral("Procedure: repeat_timer"), std::forward<F>(f));
}

void keepPortInStep()
{
    twpdial::mdlRHSched::State& s = twpdial::mdlRHSched::state();
    twpdial::PassContext& p = pass();
    // Stays 0 when the setting is refused, which then differs from a port in use and so gets it
    // closed below.
    long port = 0;
    const QVariant setting = twpdial::mdlRHSched::get_setting(QStringLiteral("connector"), QStringLiteral("port"));
    if (twpdial::port_setting_valid(setting, &port)) {
        s.bad_port_setting.clear();
    } else {
        // No port the modem senders could use: they are passed over (with a log line) until the
        // setting is put right; an open port is closed as for any other change.
        s.bad_port_setting = setting.toString();
    }
    s.comm_port = port;
    // The close needs the old number, so it comes before port_number is overwritten. The new port
    // is not opened here; that is left to the senders.
    if (s.comm_port != p.port_number) {
        if (p.port_open) {
            common::modCOMM::CommClose(p.port_number);
            p.port_open = false;
            platform::do_events();
        }
        p.port_number = int(s.comm_port);
    }
}

void dailyWork()
{
    twpdial::mdlRHSched::State& s = twpdial::mdlRHSched::state();
    const QDateTime now = platform::clock().now();
    const QDate today = now.date();
    if (s.last_daily_run && *s.last_daily_run == today)
        return;
    // Marked before the work starts, so a trim or purge that fails is not tried again on every
    // tick of the same day.
    s.last_daily_run = today;

    const bool archive = twpdial::mdlRHSched::get_setting_flag(QStringLiteral("logging"), QStringLiteral("archive"))
        != 0;
    const qint64 length = twpdial::mdlRHSched::get_setting_long(QStringLiteral("logging"), QStringLiteral("length"));
    trim_log(QStringLiteral("TWP.log"), archive, length);

    const qint64 days = twpdial::mdlRHSched::get_setting_long(QStringLiteral("database"),
                                                              QStringLiteral("purge_after"));
    const QString purge = twpdial::purge_statement(days);
    if (purge.isEmpty()) {
        LogIt(QStringLiteral("detail"), QStringLiteral("disk"), QStringLiteral("general"),
              QStringLiteral("Purge skipped: database.purge_after is below 1"));
    } else {
        step([&] { twpdial::mdlRHSched::global_db().execute(purge, {twpdial::purge_cutoff(now, days)}); });
    }
    platform::do_events();
}

}  // namespace

bool repeat_timer_Timer()
{
    RepeatTimer& timer = repeat_timer();
    timer.enabled = false;
    timer.interval = 3000;

    // Asked on each tick before Send, so an engine that lost its lock to another stops before it
    // delivers anything more. The lock is not looked at when the window is already gone.
    if (!step([] { return platform::ipc::mainWindowExists(); }) || !twpdial::mdlRHSched::keep_instance_lock()) {
        Form_Unload();
        return false;
    }
    step([] { twpdial::mdlRHSched::load_settings(); });
    step([] {
        twpdial::engineLog().setLevel(
            twpdial::mdlRHSched::get_setting_long(QStringLiteral("logging"), QStringLiteral("level")));
    });
    step([] { keepPortInStep(); });
    dailyWork();
    Send();
    // Reached only after the whole pass; the loop's condition depends on it, since the tick
    // switched the timer off on entry.
    timer.enabled = true;
    return true;
}

void run_poll_loop()
{
    RepeatTimer& timer = repeat_timer();
    while (timer.enabled) {
        // The interval is read afresh each round, so the first wait uses the starting value and
        // later ones what the tick has set.
        platform::sleep_ms(timer.interval);
        if (!repeat_timer_Timer())
            return;
    }
}

}  // namespace twpdial::frmRHSched
