#include "platform/seams/wait.h"

#include "platform/seams/clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace tw {

void EventLoopWaiter::sleepMs(qint64 ms)
{
    waitUntil([] { return false; }, ms);
}

bool EventLoopWaiter::waitUntil(const std::function<bool()>& done, qint64 ms)
{
    const qint64 deadline = clock().monotonicMs() + qMax<qint64>(0, ms);
    processEvents();
    if (done())
        return true;
    if (!QCoreApplication::instance()) {
        // No event loop (a plain tool or an early start): poll in short slices.
        while (clock().monotonicMs() < deadline) {
            QThread::msleep(quint64(qMin<qint64>(10, deadline - clock().monotonicMs())));
            if (done())
                return true;
        }
        return done();
    }
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    // Each wait checks its own deadline; a short tick lets done() be seen soon after events that
    // do not wake this loop directly.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || clock().monotonicMs() >= deadline)
            loop.quit();
        else
            tick.start(int(qBound<qint64>(1, deadline - clock().monotonicMs(), qint64(10))));
    });
    tick.start(int(qBound<qint64>(0, ms, qint64(10))));
    loop.exec();
    return done();
}

void EventLoopWaiter::processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void FastWaiter::sleepMs(qint64 ms)
{
    waitUntil([] { return false; }, ms);
}

bool FastWaiter::waitUntil(const std::function<bool()>& done, qint64 ms)
{
    const qint64 deadline = m_clock.monotonicMs() + qMax<qint64>(0, ms);
    processEvents();
    while (!done()) {
        const qint64 left = deadline - m_clock.monotonicMs();
        if (left <= 0)
            return false;
        const qint64 step = qMin(left, m_step);
        m_clock.advanceMs(step);
        m_total += step;
        // Give real peers (sockets, ptys, child processes) a moment to answer.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
        processEvents();
    }
    return true;
}

void FastWaiter::processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

namespace {
EventLoopWaiter g_loopWaiter;
Waiter* g_waiter = &g_loopWaiter;
}

Waiter& waiter() { return *g_waiter; }
void setWaiter(Waiter* w) { g_waiter = w ? w : &g_loopWaiter; }

}  // namespace tw
