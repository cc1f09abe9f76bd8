#pragma once
// The error rule of the settings and preset stores: a step that fails is skipped, not reported,
// except for the conditions that clear by themselves (a database locked by the other program,
// a passing I/O error), which go to the central error handler to be retried after its pause.
#include "platform/seams/error_trap.h"
#include "common/db_retry.h"

namespace TWNet {

// Runs step (which must be safe to rerun) until it succeeds, the handler gives up (and ends the
// program), or it fails with an error that is not retried: then false.
template <class F>
bool run_skipping_failures(const QString& procedure, F&& step)
{
    return tw::trapped(procedure, [&]() -> bool {
        try {
            step();
            return true;
        } catch (const tw::TwError& e) {
            if (tw::is_retryable_db_error(e.number()))
                throw;
            return false;
        }
    });
}

}  // namespace TWNet
