#pragma once
// Every procedure traps its own errors and hands them, with its name, to the program's error
// policy, which either returns (retry the failing step after a pause) or ends the program.
//
// The retry counters belong to the failing call (RetryState lives on the caller's stack), so a
// nested call that fails and retries never resets or stretches the limits of the call around it.
#include "platform/seams/program_exit.h"
#include "platform/seams/tw_error.h"

#include <QString>
#include <exception>
#include <utility>

namespace platform {

struct RetryState {
    long retryCount = 0;  // errors since the call began or since the last new series of retries
    long round = 0;  // series of retries begun during this call
};

class ErrorPolicy {
public:
    virtual ~ErrorPolicy() = default;
    // Returns when the failing step is to be retried (after its pause); otherwise ends the program
    // through platform::end_program and does not return.
    virtual void report(const QString& procedure, const TwError& error, RetryState& state) = 0;
    // A lasting problem the user must hear of that ends nothing (the caller says it once, not at
    // every try); this one writes it to stderr, the main program's shows it as well.
    virtual void warn(const QString& procedure, const QString& text);
};

ErrorPolicy& errorPolicy();
void setErrorPolicy(ErrorPolicy* p);  // nullptr: a policy that reports to stderr and ends at once

// A step that failed with something other than TwError (a logic fault) counts as a program error.
TwError asTwError(const std::exception& e);

// Runs step until it succeeds or the policy ends the program. The step must be safe to rerun.
// The policy is the given one (a program with more than one error routine names it), or the
// process's policy.
template <class F> auto trapped(ErrorPolicy& policy, const QString& procedure, F&& step) -> decltype(step())
{
    RetryState state;
    for (;;) {
        try {
            return step();
        } catch (const TwError& e) {
            policy.report(procedure, e, state);
        } catch (const ProgramExit&) {
            throw;  // a halt observed by a test passes through every trap
        } catch (const std::bad_alloc&) {
            policy.report(procedure, TwError(7, QStringLiteral("Out of memory")), state);
        } catch (const std::exception& e) {
            policy.report(procedure, asTwError(e), state);
        }
    }
}

template <class F> auto trapped(const QString& procedure, F&& step) -> decltype(step())
{
    return trapped(errorPolicy(), procedure, std::forward<F>(step));
}

}  // namespace platform
