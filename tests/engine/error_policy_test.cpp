#include "twpdial/engine/error_policy.h"

#include "common/serial_errors.h"
#include "tests/engine/engine_fixture.h"

#include <vector>

namespace {

using enginetest::EngineFixture;
using Routine = twpdial::EngineErrorPolicy::Routine;

class ErrorPolicy : public EngineFixture {
protected:
    struct Outcome {
        int attempts = 0;
        bool halted = false;
        int exitCode = 0;
        std::vector<int> warnedAtError;  // the failures after which a new log line appeared
    };

    // Runs a step of a window or module procedure that fails `failures` times with `number`.
    Outcome run(Routine routine, int number, int failures, const QString& proc = QStringLiteral("Procedure: Send"))
    {
        Outcome out;
        qsizetype seen = logLines().size();
        const auto step = [&] {
            const qsizetype now = logLines().size();
            if (now > seen)
                out.warnedAtError.push_back(out.attempts);
            seen = now;
            if (++out.attempts <= failures)
                throw platform::TwError(number, QStringLiteral("Some description"));
        };
        try {
            if (routine == Routine::Window)
                twpdial::frmRHSched::trapped(proc, step);
            else
                twpdial::mdlRHSched::trapped(proc, step);
        } catch (const platform::ProgramExit& e) {
            out.halted = true;
            out.exitCode = e.code;
        }
        return out;
    }
};

TEST_F(ErrorPolicy, RetrySeriesWarningLinesAndHaltPerClassAndRoutine)
{
    struct Case {
        Routine routine;
        int number;
        std::vector<int> warnings;  // at these failures a warning line is written
        int haltAt;  // the failure that halts
        const char* warning;  // the message of the warning lines
        const char* haltLine;  // the message of the halt line
    };
    std::vector<int> fileWarnings;
    for (int i = 41; i <= 1640; i += 41)
        fileWarnings.push_back(i);
    const Case cases[] = {
        {Routine::Window,
         3260,
         {6},
         12,
         "  Warning. Unable to access database:3260 Procedure: Send. Retrying...",
         "  Program Halted. Database error: 3260 Some description in Procedure: Send"},
        {Routine::Module,
         3260,
         {6},
         12,
         "  Warning. Unable to access database: Procedure: Send. Retrying...",
         "  Program Halted. Database error: 3260 Some description in Procedure: Send"},
        {Routine::Window,
         3043,
         {6},
         12,
         "  Warning. Unable to access database:3043 Procedure: Send. Retrying...",
         "  Program Halted. Database error: 3043 Some description in Procedure: Send"},
        {Routine::Window,
         3021,
         {},
         1,
         nullptr,
         "  Program Halted. Database error: 3021 Some description in Procedure: Send"},
        {Routine::Module,
         3001,
         {},
         1,
         nullptr,
         "  Program Halted. Database error: 3001 Some description in Procedure: Send"},
        {Routine::Window, 53, fileWarnings, 1681,
         "  Warning. Unable to access file/directory: Procedure: Send. Retrying...",
         "  Program Halted. File/Directory error: 53 Some description in Procedure: Send"},
        {Routine::Window,
         common::serial::OpenFailed,
         {3, 6},
         9,
         "  Warning. Unable to access modem: Procedure: Send. Retrying...",
         "  Program Halted. modem error: 8001 Some description in Procedure: Send"},
        {Routine::Module,
         common::serial::Last,
         {4, 8, 12},
         16,
         "  Warning. Unable to access modem: Procedure: Send. Retrying...",
         "  Program Halted. modem error: 8020 Some description in Procedure: Send"},
        {Routine::Window, 8021, {}, 1, nullptr, "  Program Halted. Error# 8021 Some description in Procedure: Send"},
        {Routine::Window, 9, {}, 1, nullptr, "  Program Halted. Error# 9 Some description in Procedure: Send"},
        {Routine::Module, 13, {}, 1, nullptr, "  Program Halted. Error# 13 Some description in Procedure: Send"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.routine == Routine::Window ? "window " : "module ") << c.number);
        QFile::remove(logPath());
        monitor.lines.clear();

        // One failure fewer than the halting one: the step goes through at its next attempt.
        const Outcome survived = run(c.routine, c.number, c.haltAt - 1);
        EXPECT_FALSE(survived.halted);
        EXPECT_EQ(survived.attempts, c.haltAt);
        EXPECT_EQ(survived.warnedAtError, c.warnings);

        QFile::remove(logPath());
        const Outcome halted = run(c.routine, c.number, c.haltAt);
        EXPECT_TRUE(halted.halted);
        EXPECT_EQ(halted.exitCode, 1);
        EXPECT_EQ(halted.attempts, c.haltAt);
        const QStringList lines = logLines();
        ASSERT_EQ(lines.size(), qsizetype(c.warnings.size() + 1));
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            EXPECT_EQ(messageOf(lines[i]).prepend(QStringLiteral("  ")), QLatin1String(c.warning));
        EXPECT_EQ(messageOf(lines.last()).prepend(QStringLiteral("  ")), QLatin1String(c.haltLine));
        // Every line starts with the date and time as the log writer writes them.
        EXPECT_TRUE(lines.last().startsWith(twpdial::logTimestamp(clock.now()).left(6)));

        // Only a window routine's modem halt speaks to the monitor.
        const bool tellsMonitor = c.routine == Routine::Window && c.number >= 8000 && c.number <= 8020;
        EXPECT_EQ(monitor.lines.size(), tellsMonitor ? 2 : 0);
    }
}

TEST_F(ErrorPolicy, WindowModemHaltTellsTheMonitorFirstThenWaitsASecond)
{
    QStringList logAtMonitorTime;
    struct Probe : twpdial::MonitorSink {
        std::function<void(const QString&)> f;
        void monitorLine(const QString& l) override { f(l); }
    } probe;
    probe.f = [&](const QString& l) {
        monitor.lines << l;
        logAtMonitorTime = logLines();
    };
    twpdial::engineLog().setMonitor(&probe);

    const qint64 before = waiter.totalWaitedMs();
    const Outcome out = run(Routine::Window, common::serial::WriteFailed, 9, QStringLiteral("Procedure: sendtomodem"));
    EXPECT_TRUE(out.halted);
    EXPECT_EQ(monitor.lines,
              (QStringList{QStringLiteral("Tidewell Pro was unable to to talk to your modem"),
                           QStringLiteral("Please check your modem port setting (Tools->Setup->Modem)")}));
    // The halt line came after the monitor lines, with the second's wait between.
    ASSERT_EQ(logAtMonitorTime.size(), 2);  // the two warnings only
    EXPECT_TRUE(logLines().last().contains(QLatin1String("Program Halted. modem error: 8005")));
    // Eight pauses of 1 to 2 s before the halt, and the one second before it.
    const qint64 waited = waiter.totalWaitedMs() - before;
    EXPECT_GE(waited, 8 * 1000 + 1000);
    EXPECT_LE(waited, 8 * 2000 + 1000);
}

TEST_F(ErrorPolicy, PausesLastOneToTwoSecondsAndNeverReachTheMonitor)
{
    const Outcome out = run(Routine::Module, 3260, 10);
    EXPECT_FALSE(out.halted);
    EXPECT_GE(waiter.totalWaitedMs(), 10 * 1000);
    EXPECT_LE(waiter.totalWaitedMs(), 10 * 2000);
    EXPECT_EQ(logLines().size(), 1);  // the warning, written at level 0 too
    EXPECT_TRUE(monitor.lines.isEmpty());
}

TEST_F(ErrorPolicy, HaltReleasesTheWindowsResourcesOnly)
{
    int released = 0;
    twpdial::frmRHSched::errorPolicy().setReleaseOnHalt([&] {
        ++released;
        throw std::runtime_error("not open");
    });
    twpdial::mdlRHSched::errorPolicy().setReleaseOnHalt([&] { ++released; });
    EXPECT_TRUE(run(Routine::Module, 13, 1).halted);
    EXPECT_EQ(released, 0);
    EXPECT_TRUE(run(Routine::Window, 13, 1).halted);  // a failing release is passed over
    EXPECT_EQ(released, 1);
    twpdial::frmRHSched::errorPolicy().setReleaseOnHalt({});
    twpdial::mdlRHSched::errorPolicy().setReleaseOnHalt({});
}

TEST_F(ErrorPolicy, NestedTrappedCallsNeitherRestartNorStretchTheOuterSeries)
{
    // Each attempt of the outer step writes a log line (a trapped procedure) and runs an inner
    // trapped call that fails three times before it succeeds. With counters shared by all
    // procedures, each of those starts would reset the outer series and the outer step would
    // retry for ever; with the counters of the failing call, the outer series warns at its sixth
    // error and halts at its twelfth, and the inner retries never warn.
    int outer = 0;
    int warningsSeenAt6 = -1;
    bool halted = false;
    try {
        twpdial::frmRHSched::trapped(QStringLiteral("Procedure: Send"), [&] {
            twpdial::frmRHSched::LogIt(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"),
                                       QStringLiteral("attempt"));
            int inner = 0;
            twpdial::frmRHSched::trapped(QStringLiteral("Procedure: WaitForData"), [&] {
                if (++inner <= 3)
                    throw platform::TwError(3260, QStringLiteral("locked"));
            });
            ++outer;
            if (outer == 7)
                warningsSeenAt6 = int(logLines().filter(QStringLiteral("Warning.")).size());
            throw platform::TwError(3260, QStringLiteral("locked"));
        });
    } catch (const platform::ProgramExit&) {
        halted = true;
    }
    EXPECT_TRUE(halted);
    EXPECT_EQ(outer, 12);
    EXPECT_EQ(warningsSeenAt6, 1);
    const QStringList warnings = logLines().filter(QStringLiteral("Warning."));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QLatin1String("Procedure: Send")));
    EXPECT_TRUE(logLines().last().endsWith(QLatin1String("Database error: 3260 locked in Procedure: Send")));
}

TEST_F(ErrorPolicy, ModuleRoutineServesTheSharedProceduresOnceInstalled)
{
    twpdial::mdlRHSched::install_error_policy();
    int attempts = 0;
    EXPECT_THROW(platform::trapped(QStringLiteral("Procedure: get_unique"),
                                   [&] {
                                       ++attempts;
                                       throw platform::TwError(3260, QStringLiteral("locked"));
                                   }),
                 platform::ProgramExit);
    platform::setErrorPolicy(nullptr);
    EXPECT_EQ(attempts, 12);
    // The module's database warning: a blank after the colon and no number.
    EXPECT_EQ(messageOf(logLines().first()),
              QStringLiteral("Warning. Unable to access database: Procedure: get_unique. Retrying..."));
}

TEST_F(ErrorPolicy, AnUnwritableLogLosesTheLinesButNotTheDecision)
{
    ASSERT_TRUE(QDir().mkpath(logPath()));  // a folder where the log should be
    const Outcome retried = run(Routine::Window, 3260, 7);
    EXPECT_FALSE(retried.halted);
    EXPECT_EQ(retried.attempts, 8);
    EXPECT_TRUE(run(Routine::Window, 3260, 12).halted);
}

TEST(ErrorClasses, NumbersFallIntoTheirClasses)
{
    using twpdial::ErrorClass;
    struct Case {
        int number;
        ErrorClass cls;
    };
    const Case cases[] = {
        {3260, ErrorClass::DatabaseAccess},
        {3043, ErrorClass::DatabaseAccess},
        {3734, ErrorClass::DatabaseAccess},
        {3002, ErrorClass::DatabaseAccess},
        {3000, ErrorClass::OtherDatabase},
        {3799, ErrorClass::OtherDatabase},
        {3031, ErrorClass::OtherDatabase},
        {2999, ErrorClass::Other},
        {3800, ErrorClass::Other},
        {52, ErrorClass::File},
        {76, ErrorClass::File},
        {51, ErrorClass::Other},
        {77, ErrorClass::Other},
        {8000, ErrorClass::Modem},
        {8020, ErrorClass::Modem},
        {7999, ErrorClass::Other},
        {8021, ErrorClass::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(twpdial::classify(c.number), c.cls) << c.number;
    // The serial module's errors keep to the modem range.
    EXPECT_EQ(common::SerialError(common::serial::ReadFailed, QStringLiteral("x")).number(), 8004);
    EXPECT_EQ(common::SerialError(42, QStringLiteral("x")).number(), common::serial::PortError);
}

}  // namespace
