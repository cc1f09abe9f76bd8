#pragma once
// The engine's poll timer. All the engine's work happens in its ticks: the first comes 1 s after
// start-up enables the timer, each later one 3 s after the previous tick ended; the timer is off
// while a tick runs, so ticks never overlap. The waits between ticks go through the wait seam
// (events keep flowing, and tests pass the time on a fake clock).
//
// One tick, in order: the main-window test (none: the engine unloads and
// ends, nothing else runs); settings reload; log level; serial port kept in step with
// connector.port; once a day the log trim or archive and the purge of old messages; one delivery
// pass.
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace twpdial::frmRHSched {

struct RepeatTimer {
    bool enabled = false;
    qint64 interval = 1000;  // ms; every tick sets 3000
};

RepeatTimer& repeat_timer();

// One tick. False when the main window was gone and the engine has unloaded: the program
// is to end.
bool repeat_timer_Timer();

// Waits out the timer's interval and ticks, for as long as the timer is enabled after a tick.
void run_poll_loop();

}  // namespace twpdial::frmRHSched

namespace twpdial {

// The purge's statement (its one parameter: the cutoff) for an age in days; an empty statement when
// the age is below 1 (such a value would delete messages not yet due or sent; the settings dialog
// never stores one, but a missing row reads as 0).
QString purge_statement(qint64 purgeAfterDays);
QDateTime purge_cutoff(const QDateTime& now, qint64 purgeAfterDays);

// connector.port read as a serial port number: true with *port 0..64 (0: none), false for a
// value outside that range (the dispatcher then passes the modem carriers over, with a log line).
bool port_setting_valid(const QVariant& value, long* port);

}  // namespace twpdial
