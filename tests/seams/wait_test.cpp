#include "platform/seams/clock.h"
#include "platform/seams/wait.h"

#include <QAbstractEventDispatcher>
#include <QTimer>
#include <gtest/gtest.h>

#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(Waits, EventLoopWaitKeepsItsOwnDeadlineWhenAnotherWaitNestsInside)
{
    platform::EventLoopWaiter w;
    const qint64 start = platform::clock().monotonicMs();
    qint64 innerEnd = 0;
    // A handler that runs during the outer wait starts a longer wait of its own; the outer wait
    // must not end before its own 40 ms, and must end soon after the inner one returns.
    QTimer::singleShot(5, [&] {
        w.sleepMs(80);
        innerEnd = platform::clock().monotonicMs();
    });
    w.sleepMs(40);
    const qint64 outer = platform::clock().monotonicMs() - start;
    EXPECT_GE(outer, 40);
    EXPECT_GT(innerEnd, 0);
    EXPECT_GE(innerEnd - start, 80);
}

TEST(Waits, WaitUntilReturnsAsSoonAsTheConditionHolds)
{
    platform::EventLoopWaiter w;
    bool flag = false;
    QTimer::singleShot(5, [&] { flag = true; });
    const qint64 start = platform::clock().monotonicMs();
    EXPECT_TRUE(w.waitUntil([&] { return flag; }, 5000));
    EXPECT_LT(platform::clock().monotonicMs() - start, 2000);
}

TEST(Waits, APlainWaitWakesForItsDeadlineOnly)
{
    // An idle program spends its life in these waits: one that woke every few milliseconds to
    // look at the clock would keep a core busy for nothing.
    platform::EventLoopWaiter w;
    int wakeUps = 0;
    // The connection ends with this test's locals.
    QObject scope;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &scope,
                     [&] { ++wakeUps; });
    const qint64 start = platform::clock().monotonicMs();
    w.sleepMs(200);
    EXPECT_GE(platform::clock().monotonicMs() - start, 200);
    EXPECT_LE(wakeUps, 6);
}

TEST(Waits, AWaitForAnEventEndsWhenAQueuedCallMakesItsConditionHold)
{
    // A queued call is delivered by the turn that then blocks: the condition is looked at
    // before it does, or the wait would sleep to its deadline with the condition holding.
    platform::EventLoopWaiter w;
    bool flag = false;
    QObject target;
    QTimer::singleShot(5, &target, [&] {
        QMetaObject::invokeMethod(
            &target, [&] { flag = true; }, Qt::QueuedConnection);
    });
    const qint64 start = platform::clock().monotonicMs();
    EXPECT_TRUE(w.waitForEvent([&] { return flag; }, 5000));
    EXPECT_LT(platform::clock().monotonicMs() - start, 2000);
}

TEST(Waits, AWaitRunsInAWorkerThreadThatNeverRanAnEventLoop)
{
    // Work handed to a plain thread (behind a busy window) may wait too.
    platform::EventLoopWaiter w;
    bool held = false;
    qint64 slept = 0;
    std::thread worker([&] {
        const qint64 start = platform::clock().monotonicMs();
        w.sleepMs(20);
        slept = platform::clock().monotonicMs() - start;
        held = w.waitUntil([&] { return platform::clock().monotonicMs() - start >= 30; }, 5000);
    });
    worker.join();
    EXPECT_GE(slept, 20);
    EXPECT_TRUE(held);
}

TEST(Waits, AConditionThatNoEventAnnouncesIsStillSeen)
{
    // Another process's file, a child's state: nothing wakes the loop when they change.
    platform::EventLoopWaiter w;
    const qint64 start = platform::clock().monotonicMs();
    EXPECT_TRUE(w.waitUntil([&] { return platform::clock().monotonicMs() - start >= 30; }, 5000));
    EXPECT_LT(platform::clock().monotonicMs() - start, 2000);
}

TEST(Waits, AWaitForADescriptorEndsWhenItIsReadyAndAHangUpIsNotReady)
{
    platform::EventLoopWaiter w;
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    EXPECT_FALSE(platform::fdReady(fds[0], platform::FdEvent::Readable));
    EXPECT_TRUE(platform::fdReady(fds[1], platform::FdEvent::Writable));

    QTimer::singleShot(5, [&] { ASSERT_EQ(::write(fds[1], "x", 1), 1); });
    const qint64 start = platform::clock().monotonicMs();
    EXPECT_TRUE(w.waitForFd(fds[0], platform::FdEvent::Readable, 5000));
    EXPECT_LT(platform::clock().monotonicMs() - start, 2000);

    // The writer gone and nothing left to read: the descriptor reports a hang-up for ever, which
    // must neither end the wait as data nor keep it spinning; its time runs out.
    char c;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    ::close(fds[1]);
    EXPECT_FALSE(platform::fdReady(fds[0], platform::FdEvent::Readable));
    int wakeUps = 0;
    QObject scope;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &scope,
                     [&] { ++wakeUps; });
    EXPECT_FALSE(w.waitForFd(fds[0], platform::FdEvent::Readable, 100));
    EXPECT_LE(wakeUps, 8);
    ::close(fds[0]);
}

TEST(Waits, FastWaiterPassesTimeOnTheFakeClock)
{
    platform::FakeClock fake;
    platform::FastWaiter w(fake, 1000);
    const QDateTime before = fake.now();
    w.sleepMs(60000);
    EXPECT_EQ(before.secsTo(fake.now()), 60);
    EXPECT_EQ(w.totalWaitedMs(), 60000);
    int calls = 0;
    EXPECT_FALSE(w.waitUntil([&] { return ++calls > 1000; }, 5000));
}

}  // namespace
