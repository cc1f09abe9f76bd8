#pragma once
// The main program's error policy: database lock and I/O errors and file errors are retried
// silently after a random pause of 0.5 to 1.5 s, within limits; anything else, or a retry series
// that does not clear, shows one fatal message and ends the program.
#include "platform/seams/error_trap.h"

namespace core {

extern const QString app_title;  // "TidewellPro": the fatal messages' title starts with it

// True for the database error numbers that are retried (locked or busy files, tables and rows;
// files in use; disk and network read errors).
bool is_retryable_db_error(int number);

// The policy itself; installed by the start-up. Exposed for tests.
class ReportErrorPolicy : public platform::ErrorPolicy {
public:
    void report(const QString& procedure, const platform::TwError& error, platform::RetryState& state) override;
    // Writes the text to stderr and shows it in a warning box titled "TidewellPro Warning".
    void warn(const QString& procedure, const QString& text) override;
};

// Installs ReportErrorPolicy as the process's error policy.
void install_error_handler();

// Reports one error of a procedure whose counters are `state`: returns to retry, or ends the
// program after the fatal message.
void report_error(const QString& procedure, const platform::TwError& error, platform::RetryState& state);

// The text of a fatal message for an error that is not retried (exposed for tests).
QString fatal_text(const QString& procedure, const platform::TwError& error, bool excessiveFileErrors);

}  // namespace core
