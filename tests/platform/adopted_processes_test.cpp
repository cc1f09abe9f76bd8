// What a test may end of the processes its programs leave: a program started detached (as the main
// program starts its engine) becomes the test process's own child, is ended with whatever it
// started, and nothing else is touched: not another detached program, not a child the test runs
// itself.
#include "platform/process/processes.h"
#include "platform/seams/wait.h"
#include "tests/support/lib/adopted_processes.h"
#include "tests/support/lib/temp_folders.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using platform::proc::processes;

bool adopted(qint64 pid)
{
    const std::vector<twtest::AdoptedProcess> all = twtest::adoptedProcesses();
    return std::any_of(all.begin(), all.end(),
                       [&](const twtest::AdoptedProcess& p) { return p.pid == pid && !p.ended; });
}

TEST(AdoptedProcesses, ADetachedProgramIsEndedWithWhatItStartedAndNothingElse)
{
    twtest::TempFolders folders;
    platform::EventLoopWaiter realTime;
    // A detached program that has started one of its own (left to this process once it ends), a
    // second detached program, and a child this test runs itself.
    const QString pidFile = folders.path("started.pid");
    qint64 first = 0, second = 0;
    ASSERT_TRUE(processes().startDetached("/bin/sh", {"-c", "sleep 600 & echo $! > \"$0\"; exec sleep 601", pidFile},
                                          folders.root(), &first));
    ASSERT_TRUE(processes().startDetached("/bin/sleep", {"602"}, folders.root(), &second));
    QProcess own;
    own.start("/bin/sleep", {"603"});
    ASSERT_TRUE(own.waitForStarted(10000));
    ASSERT_TRUE(realTime.waitUntil([&] { return QFile(pidFile).size() > 1; }, 20000));
    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const qint64 grandchild = f.readAll().trimmed().toLongLong();
    ASSERT_GT(grandchild, 0);

    EXPECT_TRUE(adopted(first));
    EXPECT_TRUE(adopted(second));
    EXPECT_FALSE(adopted(grandchild));  // its parent lives: not ours yet
    EXPECT_FALSE(adopted(own.processId()));

    EXPECT_EQ(twtest::endAdopted([&](const twtest::AdoptedProcess& p) { return p.pid == first; }), 2);
    EXPECT_FALSE(processes().isAlive(first));
    EXPECT_FALSE(processes().isAlive(grandchild));
    EXPECT_TRUE(processes().isAlive(second));

    twtest::endAllAdopted();
    EXPECT_FALSE(processes().isAlive(second));
    EXPECT_EQ(own.state(), QProcess::Running);  // the test's own child is the test's to end
    own.kill();
    EXPECT_TRUE(own.waitForFinished(10000));
}

}  // namespace
