/*
 * Decides, for each trapped error, between a pause with a return to the caller and a fatal message
 * that ends the program. Installing the policy routes errors through report_error, which tells
 * database, file and other errors apart by number. The counters live in the caller's RetryState,
 * so a series of failures adds up across calls.
 */
#include "twp/core/error_handler.h"

#include "common/db_retry.h"
#include "platform/seams/prompt.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/wait.h"

#include <QRandomGenerator>

namespace core {

const QString app_title = QStringLiteral("TidewellPro");

namespace {

// The number is written as the classic runtime formats a non-negative number: one blank for the
// sign, then the digits.
QString signedNumber(int n) { return (n >= 0 ? QStringLiteral(" ") : QString()) + QString::number(n); }

ReportErrorPolicy g_policy;

[[noreturn]] void halt(const QString& text)
{
    platform::msgbox(text, platform::Buttons::Ok, app_title + QStringLiteral(" Fatal Error"), platform::Icon::Critical);
    platform::end_program(1);
}

void pause()
{
    // A uniform pause in [0.5, 1.5) s lets the other program release its locks; events keep flowing.
    const double seconds = QRandomGenerator::global()->generateDouble() + 0.5;
    platform::waiter().processEvents();
    platform::sleep_ms(qRound64(seconds * 1000.0));
    platform::waiter().processEvents();
}

}  // namespace

bool is_retryable_db_error(int number) { return common::is_retryable_db_error(number); }

// The flag matters only outside 3000 to 3799. The number brings its own leading blank, so error 13
// reads "Error # 13 ...".
QString fatal_text(const QString& procedure, const platform::TwError& e, bool excessiveFileErrors)
{
    const int n = e.number();
    const QString tail = signedNumber(n) + QLatin1Char(' ') + e.description() + QStringLiteral(" in ") + procedure;
    if (n >= 3000 && n <= 3799)
        return QStringLiteral("Fatal database error: ") + tail + QStringLiteral(" Program Halted");
    if (excessiveFileErrors)
        return QStringLiteral("Excessive file errors: ") + tail;
    return QStringLiteral("Error #") + tail;
}

void report_error(const QString& procedure, const platform::TwError& e, platform::RetryState& s)
{
    s.retryCount += 1;
    const int n = e.number();
    if (n >= 3000 && n <= 3799) {
        long r = s.round;
        // Raising both counters past their limits sends a non-retryable error through the checks
        // below to halt on its first report.
        if (!is_retryable_db_error(n)) {
            s.retryCount = 100;
            s.round = 100;
            r = 100;
        }
        // From zeroed counters, every sixth error closes a round, so 17 errors are paused and the
        // 18th halts.
        if (s.retryCount > 5) {
            s.round = r + 1;
            s.retryCount = 0;
        }
        if (s.round > 2)
            halt(fatal_text(procedure, e, false));
    } else if (n >= 52 && n <= 76) {
        // File errors get far more patience: 41 rounds of 41 errors, so from zero the 1681st
        // halts.
        if (s.retryCount > 40) {
            s.round += 1;
            s.retryCount = 0;
            if (s.round > 40)
                halt(fatal_text(procedure, e, true));
        }
    } else {
        halt(fatal_text(procedure, e, false));
    }
    // Reached only when the error may be retried, since halt does not return.
    pause();
}

void ReportErrorPolicy::report(const QString& procedure, const platform::TwError& error, platform::RetryState& state)
{
    report_error(procedure, error, state);
}

void ReportErrorPolicy::warn(const QString& procedure, const QString& text)
{
    platform::ErrorPolicy::warn(procedure, text);
    platform::msgbox(text, platform::Buttons::Ok, app_title + QStringLiteral(" Warning"), platform::Icon::Warning);
}

void install_error_handler() { platform::setErrorPolicy(&g_policy); }

}  // namespace core
