#include "tests/support/main/seam_check.h"

#include "platform/seams/clock.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace twtest {

namespace {

struct Seams {
    const void* clock;
    const void* waiter;
    const void* prompter;
    const void* errorPolicy;
    bool endThrows;

    static Seams now()
    {
        return {&platform::clock(), platform::installedWaiter(), &platform::prompter(), &platform::errorPolicy(),
                platform::endProgramThrows()};
    }
};

class SeamCheck : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { m_before = Seams::now(); }

    // Runs after the fixture is gone, while failures still count for the test.
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        const Seams after = Seams::now();
        std::vector<std::string> left;
        if (after.clock != m_before.clock)
            left.push_back("the clock (platform::setClock)");
        if (after.waiter != m_before.waiter)
            left.push_back("the waiter (platform::setWaiter)");
        if (after.prompter != m_before.prompter)
            left.push_back("the prompter (platform::setPrompter)");
        if (after.errorPolicy != m_before.errorPolicy)
            left.push_back("the error policy (platform::setErrorPolicy)");
        if (after.endThrows != m_before.endThrows)
            left.push_back("how the program ends (platform::setEndProgramThrows)");
        for (const std::string& seam : left)
            ADD_FAILURE() << "the test left " << seam << " changed";
    }

    Seams m_before{};
};

}  // namespace

void installSeamCheck()
{
    // Appended after the printer: events at a test's end reach listeners in reverse order, so the
    // printer sees the failures added here.
    ::testing::UnitTest::GetInstance()->listeners().Append(new SeamCheck);
}

}  // namespace twtest
