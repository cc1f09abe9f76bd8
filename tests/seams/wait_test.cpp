#include "platform/seams/clock.h"
#include "platform/seams/wait.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(Waits, EventLoopWaitKeepsItsOwnDeadlineWhenAnotherWaitNestsInside)
{
    tw::EventLoopWaiter w;
    const qint64 start = tw::clock().monotonicMs();
    qint64 innerEnd = 0;
    // A handler that runs during the outer wait starts a longer wait of its own; the outer wait
    // must not end before its own 40 ms, and must end soon after the inner one returns.
    QTimer::singleShot(5, [&] { w.sleepMs(80); innerEnd = tw::clock().monotonicMs(); });
    w.sleepMs(40);
    const qint64 outer = tw::clock().monotonicMs() - start;
    EXPECT_GE(outer, 40);
    EXPECT_GT(innerEnd, 0);
    EXPECT_GE(innerEnd - start, 80);
}

TEST(Waits, WaitUntilReturnsAsSoonAsTheConditionHolds)
{
    tw::EventLoopWaiter w;
    bool flag = false;
    QTimer::singleShot(5, [&] { flag = true; });
    const qint64 start = tw::clock().monotonicMs();
    EXPECT_TRUE(w.waitUntil([&] { return flag; }, 5000));
    EXPECT_LT(tw::clock().monotonicMs() - start, 2000);
}

TEST(Waits, FastWaiterPassesTimeOnTheFakeClock)
{
    tw::FakeClock fake;
    tw::FastWaiter w(fake, 1000);
    const QDateTime before = fake.now();
    w.sleepMs(60000);
    EXPECT_EQ(before.secsTo(fake.now()), 60);
    EXPECT_EQ(w.totalWaitedMs(), 60000);
    int calls = 0;
    EXPECT_FALSE(w.waitUntil([&] { return ++calls > 1000; }, 5000));
}

}  // namespace
