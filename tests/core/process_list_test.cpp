/*
 * Checks the process name lookup, first against a table the test fills by hand and then against
 * the machine's real processes. Each change to the table is followed by a new listing before the
 * lookup is asked again.
 */
#include "twp/core/process_list.h"

#include "platform/process/processes.h"

#include <gtest/gtest.h>

namespace {

class Table : public platform::proc::Processes {
public:
    std::vector<platform::proc::ProcessInfo> rows;
    std::vector<platform::proc::ProcessInfo> list() override { return rows; }
    bool startDetached(const QString&, const QStringList&, const QString&, qint64*) override { return false; }
    bool isAlive(qint64) override { return false; }
};

TEST(ProcessList, EngineIsFoundByItsExactNameOnly)
{
    Table t;
    platform::proc::setProcesses(&t);
    // Names proc0 to proc599 more than fill the 500 places, so twpdial in row 601 is out of reach
    // though it matches exactly.
    for (int i = 0; i < 600; ++i)
        t.rows.push_back({i + 1, QStringLiteral("proc%1").arg(i)});
    t.rows.push_back({9999, QStringLiteral("twpdial")});
    core::list_processes();
    EXPECT_EQ(core::process_names().size(), 500);  // the first 500 only
    EXPECT_FALSE(core::is_running("twpdial"));

    t.rows = {{1, "bash"}, {2, "twpdial-helper"}, {3, "mytwpdial"}};
    core::list_processes();
    EXPECT_FALSE(core::is_running("twpdial"));  // containing the text is not enough
    t.rows.push_back({4, "TWPDIAL"});
    core::list_processes();
    EXPECT_TRUE(core::is_running("twpdial"));
    t.rows.clear();
    core::list_processes();
    EXPECT_FALSE(core::is_running(""));
    // The table lives on this stack frame, so it must be unset before the test returns.
    platform::proc::setProcesses(nullptr);
}

TEST(ProcessList, FindsThisTestProgramAmongTheRealProcesses)
{
    core::list_processes();
    EXPECT_TRUE(core::is_running("tests_core"));
}

}  // namespace
