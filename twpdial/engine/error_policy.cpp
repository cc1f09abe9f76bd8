#include "twpdial/engine/error_policy.h"

#include "common/db_retry.h"
#include "common/serial_errors.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/status_lines.h"

#include <QRandomGenerator>

namespace twpdial {

namespace {

struct Limits {
    long series;  // a series ends when the retry count exceeds this
    long rounds;  // the engine halts when the completed series exceed this
};

constexpr Limits kDatabase{5, 1};
constexpr Limits kFile{40, 40};
constexpr Limits kModemWindow{2, 2};
constexpr Limits kModemModule{3, 3};

}  // namespace

ErrorClass classify(int number)
{
    if (number >= 3000 && number <= 3799)
        return common::is_retryable_db_error(number) ? ErrorClass::DatabaseAccess : ErrorClass::OtherDatabase;
    if (number >= 52 && number <= 76)
        return ErrorClass::File;
    if (common::serial::isSerialError(number))
        return ErrorClass::Modem;
    return ErrorClass::Other;
}

void EngineErrorPolicy::report(const QString& callingsub, const platform::TwError& error, platform::RetryState& s)
{
    const int n = error.number();
    const QString number = QString::number(n);
    const QString tail = number + QLatin1Char(' ') + error.description() + QStringLiteral(" in ") + callingsub;
    const bool window = m_routine == Routine::Window;

    // True when this error ends a series of retries; the caller then halts or warns.
    const auto seriesEnds = [&s](const Limits& limits) {
        if (s.retryCount <= limits.series)
            return false;
        s.round += 1;
        s.retryCount = 0;
        return true;
    };

    s.retryCount += 1;
    switch (classify(n)) {
    case ErrorClass::OtherDatabase:
        s.retryCount = 100;
        s.round = 100;
        [[fallthrough]];
    case ErrorClass::DatabaseAccess:
        // SQLite reads the file afresh for every statement, so there is no read cache to refresh
        // before the retry; letting events run gives the other program its turn at the file.
        platform::do_events();
        if (seriesEnds(kDatabase)) {
            if (s.round > kDatabase.rounds)
                halt(QStringLiteral("Program Halted. Database error: ") + tail);
            warnInLog(window ? QStringLiteral("Warning. Unable to access database:") + number + QLatin1Char(' ')
                              + callingsub + QStringLiteral(". Retrying...")
                             : QStringLiteral("Warning. Unable to access database: ") + callingsub
                              + QStringLiteral(". Retrying..."));
        }
        break;
    case ErrorClass::File:
        if (seriesEnds(kFile)) {
            if (s.round > kFile.rounds)
                halt(QStringLiteral("Program Halted. File/Directory error: ") + tail);
            warnInLog(QStringLiteral("Warning. Unable to access file/directory: ") + callingsub
                      + QStringLiteral(". Retrying..."));
        }
        break;
    case ErrorClass::Modem: {
        const Limits limits = window ? kModemWindow : kModemModule;
        if (seriesEnds(limits)) {
            if (s.round > limits.rounds) {
                if (window)
                    tellMonitorModemFailed();
                halt(QStringLiteral("Program Halted. modem error: ") + tail);
            }
            warnInLog(QStringLiteral("Warning. Unable to access modem: ") + callingsub
                      + QStringLiteral(". Retrying..."));
        }
        break;
    }
    case ErrorClass::Other: halt(QStringLiteral("Program Halted. Error# ") + tail);
    }
    pause();
}

void EngineErrorPolicy::tellMonitorModemFailed()
{
    if (MonitorSink* sink = m_log.monitor()) {
        try {
            sink->monitorLine(QStringLiteral("Tidewell Pro was unable to to talk to your modem"));
            sink->monitorLine(QStringLiteral("Please check your modem port setting (Tools->Setup->Modem)"));
        } catch (const platform::ProgramExit&) {
            throw;
        } catch (...) {
            // The halt goes on without them.
        }
    }
    // Gives the main window a moment to show the lines before the engine disappears.
    platform::sleep_ms(1000);
}

void EngineErrorPolicy::warnInLog(const QString& line)
{
    try {
        // Escaped like every other line, so a description with a line break stays one line.
        m_log.appendLine(escapeLogText(line));
    } catch (const platform::TwError&) {
        // A log that cannot be written loses the line; the retry goes on.
    }
    platform::do_events();
}

void EngineErrorPolicy::halt(const QString& line)
{
    try {
        m_log.appendLine(escapeLogText(line));
        m_log.writeHeld();
    } catch (const platform::TwError&) {
        // The engine ends all the same.
    }
    platform::do_events();
    if (m_routine == Routine::Window && m_release) {
        try {
            m_release();
        } catch (const platform::ProgramExit&) {
            throw;
        } catch (...) {
        }
    }
    // The lines the main window has not taken yet (the modem lines above) go before the end.
    twpdial::flush_status_lines();
    platform::end_program(1);
}

void EngineErrorPolicy::pause()
{
    // 1 to 2 s, so that two programs waiting on the same lock do not retry in step.
    const double r = QRandomGenerator::global()->generateDouble();
    platform::sleep_ms(1000 + qint64(r * 1000.0));
}

}  // namespace twpdial

namespace twpdial::frmRHSched {

twpdial::EngineErrorPolicy& errorPolicy()
{
    static twpdial::EngineErrorPolicy policy(twpdial::EngineErrorPolicy::Routine::Window, twpdial::engineLog());
    return policy;
}

void errorsub(const QString& callingsub, const platform::TwError& error, platform::RetryState& state)
{
    errorPolicy().report(callingsub, error, state);
}

}  // namespace twpdial::frmRHSched

namespace twpdial::mdlRHSched {

twpdial::EngineErrorPolicy& errorPolicy()
{
    static twpdial::EngineErrorPolicy policy(twpdial::EngineErrorPolicy::Routine::Module, twpdial::engineLog());
    return policy;
}

void errorsub(const QString& callingsub, const platform::TwError& error, platform::RetryState& state)
{
    errorPolicy().report(callingsub, error, state);
}

void install_error_policy() { platform::setErrorPolicy(&errorPolicy()); }

}  // namespace twpdial::mdlRHSched
