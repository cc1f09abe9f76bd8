#pragma once
// The engine's error routine, in two variants: twpdial::frmRHSched::errorsub for the procedures of the
// engine (dispatcher, poll timer, senders, log writer, modem dialogue) and
// twpdial::mdlRHSched::errorsub for the engine module's (start-up, registry, database open, and the shared
// utility procedures, which report to the process's policy).
//
// Each error is classed by its number and either retried after a pause of 1 to 2 s (events keep
// flowing) or the engine writes a halt line to its log and ends at once:
//
//   class            numbers                          series ends after   halts after series
//   database access  the locked/busy/disk/network list      5 retries         1
//   other database   every other 3000..3799           halts at once
//   file             52..76                                40 retries        40
//   modem            8000..8020 (common/serial_errors.h)   2 retries (window) / 3 (module), same
//   other            anything else                    halts at once
//
// At the end of each series but the last a warning line goes to the log ("  Warning. Unable to
// access database: ... Retrying..."). These lines reach the log file at every level and never the
// monitor; only the window routine, when it halts on a modem error, sends two monitor lines first.
//
// The counters live in the platform::RetryState of the failing call (platform::trapped), so a retried step
// that itself runs trapped procedures (the log writer, for one) neither restarts nor stretches the
// series of the call around it.
#include "platform/seams/error_trap.h"

#include <functional>

namespace twpdial {

class EngineLog;

class EngineErrorPolicy : public platform::ErrorPolicy {
public:
    enum class Routine { Window, Module };

    EngineErrorPolicy(Routine routine, EngineLog& log) : m_routine(routine), m_log(log) {}

    void report(const QString& callingsub, const platform::TwError& error, platform::RetryState& state) override;

    // What the window routine releases before the program ends on a halt (the open record sets and
    // the global database); failures inside it are passed over.
    void setReleaseOnHalt(std::function<void()> release) { m_release = std::move(release); }

private:
    [[noreturn]] void halt(const QString& line);
    void warnInLog(const QString& line);
    void pause();
    void tellMonitorModemFailed();

    Routine m_routine;
    EngineLog& m_log;
    std::function<void()> m_release;
};

// The classes of error numbers.
enum class ErrorClass { DatabaseAccess, OtherDatabase, File, Modem, Other };
ErrorClass classify(int number);

}  // namespace twpdial

namespace twpdial::frmRHSched {

// The window routine over the engine's log.
twpdial::EngineErrorPolicy& errorPolicy();

// Reports one error of a window procedure; returns to retry the failed step, or ends the program.
void errorsub(const QString& callingsub, const platform::TwError& error, platform::RetryState& state);

// Runs a step of a window procedure under the window routine; callingsub is "Procedure: " and the
// procedure's name.
template <class F> auto trapped(const QString& callingsub, F&& step) -> decltype(step())
{
    return platform::trapped(errorPolicy(), callingsub, std::forward<F>(step));
}

}  // namespace twpdial::frmRHSched

namespace twpdial::mdlRHSched {

// The module routine over the engine's log.
twpdial::EngineErrorPolicy& errorPolicy();

void errorsub(const QString& callingsub, const platform::TwError& error, platform::RetryState& state);

template <class F> auto trapped(const QString& callingsub, F&& step) -> decltype(step())
{
    return platform::trapped(errorPolicy(), callingsub, std::forward<F>(step));
}

// Makes the module routine the process's error policy, so the shared utility procedures (which
// trap through platform::trapped without naming a policy) report to it. Start-up calls it first.
void install_error_policy();

}  // namespace twpdial::mdlRHSched
