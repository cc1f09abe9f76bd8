#include "twp/core/error_handler.h"

#include "platform/seams/clock.h"
#include "platform/seams/prompt.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/wait.h"

#include <gtest/gtest.h>

namespace {

class ErrorHandler : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setClock(&clock);
        platform::setWaiter(&waiter);
        platform::setPrompter(&prompts);
        platform::setEndProgramThrows(true);
        core::install_error_handler();
    }
    void TearDown() override
    {
        platform::setErrorPolicy(nullptr);
        platform::setEndProgramThrows(false);
        platform::setPrompter(nullptr);
        platform::setWaiter(nullptr);
        platform::setClock(nullptr);
    }

    // Runs a trapped step that fails `failures` times with error `number`; returns how many
    // attempts ran, or -1 when the program was halted.
    int run(int number, int failures, QString proc = QStringLiteral("Procedure: get_unique"))
    {
        int attempts = 0;
        try {
            platform::trapped(proc, [&] {
                if (++attempts <= failures)
                    throw platform::TwError(number, QStringLiteral("Some description"));
            });
        } catch (const platform::ProgramExit&) {
            return -1;
        }
        return attempts;
    }

    platform::FakeClock clock;
    platform::FastWaiter waiter{clock, 500};
    platform::ScriptedPrompter prompts;
};

TEST_F(ErrorHandler, RetryLimitsPerErrorKind)
{
    struct Case {
        int number;
        int failures;
        bool halts;
        const char* startsWith;
    };
    const Case cases[] = {
        {3260, 17, false, nullptr},  // locked: 17 retries clear
        {3260, 18, true, "Fatal database error:  3260 "},  // the 18th report halts
        {3043, 5, false, nullptr},  // disk or network error
        {3061, 1, true, "Fatal database error:  3061 "},  // not in the list: at once
        {3163, 1, true, "Fatal database error:  3163 "},  // field too small
        {70, 1680, false, nullptr},  // file errors: 1,680 retries
        {70, 1681, true, "Excessive file errors:  70 "},
        {91, 1, true, "Error # 91 "},
    };
    for (const auto& c : cases) {
        prompts.clear();
        const int attempts = run(c.number, c.failures);
        SCOPED_TRACE(testing::Message() << c.number << " x" << c.failures);
        if (c.halts) {
            EXPECT_EQ(attempts, -1);
            ASSERT_EQ(prompts.shown().size(), 1u);
            EXPECT_TRUE(prompts.shown()[0].text.startsWith(QLatin1String(c.startsWith)))
                << prompts.shown()[0].text.toStdString();
            EXPECT_EQ(prompts.shown()[0].title, QStringLiteral("TidewellPro Fatal Error"));
        } else {
            EXPECT_EQ(attempts, c.failures + 1);
            EXPECT_TRUE(prompts.shown().empty());
        }
    }
}

TEST_F(ErrorHandler, FatalTextsEndAsTheUserSeesThem)
{
    EXPECT_EQ(core::fatal_text(QStringLiteral("Procedure: main"),
                               platform::TwError(3061, QStringLiteral("Too few parameters.")), false),
              QStringLiteral("Fatal database error:  3061 Too few parameters. in Procedure: main Program Halted"));
    EXPECT_EQ(core::fatal_text(QStringLiteral("Procedure: isfile"),
                               platform::TwError(70, QStringLiteral("Permission denied")), true),
              QStringLiteral("Excessive file errors:  70 Permission denied in Procedure: isfile"));
}

TEST_F(ErrorHandler, NestedCallKeepsItsOwnCountersAndDoesNotResetTheOuterOnes)
{
    // The outer step fails 10 times; each of its attempts runs an inner trapped call that fails
    // 10 times too. Shared counters would let the inner resets hide the outer series (or halt
    // early); per-call counters keep both within their limits.
    int outer = 0;
    EXPECT_NO_THROW(platform::trapped(QStringLiteral("Procedure: outer"), [&] {
        int inner = 0;
        platform::trapped(QStringLiteral("Procedure: inner"), [&] {
            if (++inner <= 10)
                throw platform::TwError(3260, QStringLiteral("locked"));
        });
        if (++outer <= 10)
            throw platform::TwError(3260, QStringLiteral("locked"));
    }));
    EXPECT_EQ(outer, 11);
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(ErrorHandler, PausesLastBetweenHalfASecondAndOneAndAHalf)
{
    run(3260, 10);
    EXPECT_GE(waiter.totalWaitedMs(), 10 * 500);
    EXPECT_LT(waiter.totalWaitedMs(), 10 * 1500);
}

}  // namespace
