#pragma once
// The error rule of the settings and preset stores: a step that fails is skipped, not reported,
// except for the conditions that clear by themselves (a database locked by the other program,
// a passing I/O error), which go to the central error handler to be retried after its pause.
#include "platform/seams/error_trap.h"
#include "common/db_retry.h"

namespace core {

// Runs step (which must be safe to rerun) until it succeeds, the handler gives up (and ends the
// program), or it fails with an error that is not retried: then false.
template <class F> bool run_skipping_failures(const QString& procedure, F&& step)
{
    return platform::trapped(procedure, [&]() -> bool {
        try {
            step();
            return true;
        } catch (const platform::TwError& e) {
            if (common::is_retryable_db_error(e.number()))
                throw;
            return false;
        }
    });
}

}  // namespace core
