#include "twp/core/process_list.h"

#include "platform/process/processes.h"

#include <gtest/gtest.h>

namespace {

class Table : public twproc::Processes {
public:
    std::vector<twproc::ProcessInfo> rows;
    std::vector<twproc::ProcessInfo> list() override { return rows; }
    bool startDetached(const QString&, const QStringList&, const QString&, qint64*) override { return false; }
    bool isAlive(qint64) override { return false; }
};

TEST(ProcessList, EngineIsFoundByItsExactNameOnly)
{
    Table t;
    twproc::setProcesses(&t);
    for (int i = 0; i < 600; ++i)
        t.rows.push_back({i + 1, QStringLiteral("proc%1").arg(i)});
    t.rows.push_back({9999, QStringLiteral("twpdial")});
    TWNet::list_processes();
    EXPECT_EQ(TWNet::process_names().size(), 500);  // the first 500 only
    EXPECT_FALSE(TWNet::is_running("twpdial"));

    t.rows = {{1, "bash"}, {2, "twpdial-helper"}, {3, "mytwpdial"}};
    TWNet::list_processes();
    EXPECT_FALSE(TWNet::is_running("twpdial"));  // containing the text is not enough
    t.rows.push_back({4, "TWPDIAL"});
    TWNet::list_processes();
    EXPECT_TRUE(TWNet::is_running("twpdial"));
    t.rows.clear();
    TWNet::list_processes();
    EXPECT_FALSE(TWNet::is_running(""));
    twproc::setProcesses(nullptr);
}

TEST(ProcessList, FindsThisTestProgramAmongTheRealProcesses)
{
    TWNet::list_processes();
    EXPECT_TRUE(TWNet::is_running("tests_core"));
}

}  // namespace
