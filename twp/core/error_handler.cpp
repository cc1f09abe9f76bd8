#include "twp/core/error_handler.h"

#include "common/db_retry.h"
#include "platform/seams/prompt.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/wait.h"

#include <QRandomGenerator>

namespace TWNet {

const QString app_title = QStringLiteral("TidewellPro");

namespace {

// The number is written as the classic runtime formats a non-negative number: one blank for the
// sign, then the digits.
QString signedNumber(int n) { return (n >= 0 ? QStringLiteral(" ") : QString()) + QString::number(n); }

ReportErrorPolicy g_policy;

[[noreturn]] void halt(const QString& text)
{
    tw::msgbox(text, tw::Buttons::Ok, app_title + QStringLiteral(" Fatal Error"), tw::Icon::Critical);
    tw::end_program(1);
}

void pause()
{
    // A uniform pause in [0.5, 1.5) s lets the other program release its locks; events keep flowing.
    const double seconds = QRandomGenerator::global()->generateDouble() + 0.5;
    tw::waiter().processEvents();
    tw::sleep_ms(qRound64(seconds * 1000.0));
    tw::waiter().processEvents();
}

}  // namespace

bool is_retryable_db_error(int number) { return tw::is_retryable_db_error(number); }

QString fatal_text(const QString& procedure, const tw::TwError& e, bool excessiveFileErrors)
{
    const int n = e.number();
    const QString tail = signedNumber(n) + QLatin1Char(' ') + e.description() + QStringLiteral(" in ") + procedure;
    if (n >= 3000 && n <= 3799)
        return QStringLiteral("Fatal database error: ") + tail + QStringLiteral(" Program Halted");
    if (excessiveFileErrors)
        return QStringLiteral("Excessive file errors: ") + tail;
    return QStringLiteral("Error #") + tail;
}

void report_error(const QString& procedure, const tw::TwError& e, tw::RetryState& s)
{
    s.retryCount += 1;
    const int n = e.number();
    if (n >= 3000 && n <= 3799) {
        long r = s.round;
        if (!is_retryable_db_error(n)) {
            s.retryCount = 100;
            s.round = 100;
            r = 100;
        }
        if (s.retryCount > 5) {
            s.round = r + 1;
            s.retryCount = 0;
        }
        if (s.round > 2)
            halt(fatal_text(procedure, e, false));
    } else if (n >= 52 && n <= 76) {
        if (s.retryCount > 40) {
            s.round += 1;
            s.retryCount = 0;
            if (s.round > 40)
                halt(fatal_text(procedure, e, true));
        }
    } else {
        halt(fatal_text(procedure, e, false));
    }
    pause();
}

void ReportErrorPolicy::report(const QString& procedure, const tw::TwError& error, tw::RetryState& state)
{
    report_error(procedure, error, state);
}

void ReportErrorPolicy::warn(const QString& procedure, const QString& text)
{
    tw::ErrorPolicy::warn(procedure, text);
    tw::msgbox(text, tw::Buttons::Ok, app_title + QStringLiteral(" Warning"), tw::Icon::Warning);
}

void install_error_handler() { tw::setErrorPolicy(&g_policy); }

}  // namespace TWNet
