#include "platform/seams/wait.h"

#include "platform/seams/clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <utility>
#include <vector>
#include <poll.h>

namespace platform {

namespace {

// A timer's interval is an int; longer waits re-arm until their deadline.
constexpr qint64 LongestTimerMs = 24LL * 3600 * 1000;
// The back-off of a waitUntil's look at conditions that no event announces.
constexpr qint64 FirstRecheckMs = 1;
constexpr qint64 LastRecheckMs = 50;

std::function<void()> g_beforeWait;
bool g_inBeforeWait = false;

// Runs the work due before the program blocks; only a wait whose condition does not hold at
// once blocks, so a wait that is over at once costs nothing.
void runBeforeWait()
{
    if (!g_beforeWait || g_inBeforeWait)
        return;
    g_inBeforeWait = true;
    struct Reset {
        ~Reset() { g_inBeforeWait = false; }
    } reset;
    g_beforeWait();
}

int g_inputHolds = 0;
// The event-loop levels at which waits of held work hand out events, innermost last.
std::vector<int> g_heldLoopLevels;
// Work asked for inside held work, run once the last hold has ended.
std::vector<std::function<void()>> g_afterHolds;

int loopLevel() { return QCoreApplication::instance() ? QThread::currentThread()->loopLevel() : 0; }

// Marks a wait's handing out of events while input is held: `nested` is 1 when the events come
// from an event loop the wait runs itself, 0 for a plain processEvents.
class HeldPump {
public:
    explicit HeldPump(int nested) : m_on(g_inputHolds > 0)
    {
        if (m_on)
            g_heldLoopLevels.push_back(loopLevel() + nested);
    }
    ~HeldPump()
    {
        if (m_on)
            g_heldLoopLevels.pop_back();
    }
    HeldPump(const HeldPump&) = delete;
    HeldPump& operator=(const HeldPump&) = delete;

private:
    bool m_on;
};

QEventLoop::ProcessEventsFlags eventFlags()
{
    return g_inputHolds > 0 ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
}

short pollEvents(FdEvent what) { return what == FdEvent::Readable ? POLLIN : POLLOUT; }

// poll() on one descriptor; the returned events, 0 when the time ran out, -1 on failure.
int pollOnce(int fd, FdEvent what, int timeoutMs)
{
    pollfd pfd{fd, pollEvents(what), 0};
    int n;
    do {
        n = ::poll(&pfd, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : (n == 0 ? 0 : pfd.revents);
}

}  // namespace

UserInputHold::UserInputHold() { ++g_inputHolds; }
UserInputHold::~UserInputHold()
{
    // Input held back may already have been read from the display connection; nothing would wake
    // the loop for it until the next event arrives.
    if (--g_inputHolds == 0 && QCoreApplication::instance()) {
        if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
            d->wakeUp();
        for (std::function<void()>& f : std::exchange(g_afterHolds, {}))
            QTimer::singleShot(0, QCoreApplication::instance(), std::move(f));
    }
}
bool userInputHeld() { return g_inputHolds > 0; }
bool insideHeldWork() { return !g_heldLoopLevels.empty() && g_heldLoopLevels.back() == loopLevel(); }
void runAsInput(std::function<void()> f)
{
    if (insideHeldWork())
        g_afterHolds.push_back(std::move(f));
    else
        f();
}
void runAfterHolds(std::function<void()> f)
{
    if (g_inputHolds > 0 && QCoreApplication::instance())
        g_afterHolds.push_back(std::move(f));
    else
        f();
}

bool fdReady(int fd, FdEvent what)
{
    if (fd < 0)
        return false;
    const int revents = pollOnce(fd, what, 0);
    return revents > 0 && (revents & pollEvents(what)) != 0;
}

bool Waiter::waitForFd(int fd, FdEvent what, qint64 ms)
{
    return waitUntil([fd, what] { return fdReady(fd, what); }, ms);
}

void EventLoopWaiter::sleepMs(qint64 ms)
{
    waitFor([] { return false; }, ms, false);
}

bool EventLoopWaiter::waitUntil(const std::function<bool()>& done, qint64 ms) { return waitFor(done, ms, true); }

bool EventLoopWaiter::waitForEvent(const std::function<bool()>& done, qint64 ms)
{
    // Without an event loop no event announces anything: the condition is looked at in slices.
    return waitFor(done, ms, !QCoreApplication::instance());
}

bool EventLoopWaiter::waitForFd(int fd, FdEvent what, qint64 ms)
{
    if (fd < 0) {
        sleepMs(ms);
        return false;
    }
    if (!QCoreApplication::instance()) {
        // No event loop: the descriptor itself is the only thing to wait for.
        const qint64 deadline = clock().monotonicMs() + qMax<qint64>(0, ms);
        for (;;) {
            if (fdReady(fd, what))
                return true;
            runBeforeWait();
            const qint64 left = deadline - clock().monotonicMs();
            if (left <= 0)
                return false;
            const int revents = pollOnce(fd, what, int(qMin(left, LongestTimerMs)));
            if (revents > 0 && !(revents & pollEvents(what))) {
                // Hung up or failed: nothing will come, and poll() would return at once again.
                sleepMs(left);
                return fdReady(fd, what);
            }
        }
    }
    QSocketNotifier notifier(qintptr(fd), what == FdEvent::Readable ? QSocketNotifier::Read : QSocketNotifier::Write);
    QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [&] {
        // A descriptor that reports only a hang-up or an error keeps firing without ever being
        // ready: stop listening, and let the deadline end the wait.
        if (!fdReady(fd, what))
            notifier.setEnabled(false);
    });
    return waitFor([fd, what] { return fdReady(fd, what); }, ms, false);
}

bool EventLoopWaiter::waitFor(const std::function<bool()>& done, qint64 ms, bool backstop)
{
    const qint64 deadline = clock().monotonicMs() + qMax<qint64>(0, ms);
    // The first look needs no turn of events: a condition that holds ends the wait at once, and
    // one that does not is looked at again after the first turn below.
    if (done())
        return true;
    runBeforeWait();
    if (!QCoreApplication::instance()) {
        // No event loop (a plain tool or an early start): nothing can announce the condition, so
        // it is looked at in short slices.
        while (clock().monotonicMs() < deadline) {
            QThread::msleep(quint64(qMin<qint64>(backstop ? 10 : LongestTimerMs, deadline - clock().monotonicMs())));
            if (done())
                return true;
        }
        return done();
    }
    // The wait turns the thread's dispatcher itself, one batch of events at a time: a turn that
    // finds nothing to do blocks until an event comes (a posted one wakes it too), and the
    // condition is looked at after each. A wait that ends on socket data so costs no wake-up of
    // its own (quitting a nested event loop writes to the dispatcher's wake-up descriptor, and
    // the next turn reads it back).
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) {
        // A thread that never ran an event loop (a worker's) gets its dispatcher with its first
        // event loop object.
        const QEventLoop first;
        dispatcher = QAbstractEventDispatcher::instance();
    }
    bool over = false;
    // The deadline: one timer, re-armed only when it fires early (a long wait, a coarse timer).
    QTimer deadlineTimer;
    deadlineTimer.setSingleShot(true);
    deadlineTimer.setTimerType(Qt::PreciseTimer);
    const auto arm = [&] {
        deadlineTimer.start(int(qBound<qint64>(0, deadline - clock().monotonicMs(), LongestTimerMs)));
    };
    QObject::connect(&deadlineTimer, &QTimer::timeout, &deadlineTimer, [&] {
        if (clock().monotonicMs() >= deadline)
            over = true;
        else
            arm();
    });
    QTimer recheck;
    qint64 recheckMs = FirstRecheckMs;
    if (backstop) {
        recheck.setSingleShot(true);
        // Its firing is an event: the look follows the turn.
        QObject::connect(&recheck, &QTimer::timeout, &recheck, [&] {
            recheckMs = qMin(recheckMs * 2, LastRecheckMs);
            recheck.start(int(recheckMs));
        });
        recheck.start(int(recheckMs));
    }
    arm();
    {
        const HeldPump held(0);
        while (!over) {
            dispatcher->processEvents(eventFlags() | QEventLoop::WaitForMoreEvents);
            if (done())
                return true;
        }
    }
    return done();
}

void EventLoopWaiter::processEvents()
{
    if (QCoreApplication::instance()) {
        const HeldPump held(0);
        QCoreApplication::processEvents(eventFlags());
    }
}

void FastWaiter::sleepMs(qint64 ms)
{
    waitUntil([] { return false; }, ms);
}

bool FastWaiter::waitUntil(const std::function<bool()>& done, qint64 ms)
{
    const qint64 deadline = m_clock.monotonicMs() + qMax<qint64>(0, ms);
    processEvents();
    if (!done())
        runBeforeWait();
    while (!done()) {
        const qint64 left = deadline - m_clock.monotonicMs();
        if (left <= 0)
            return false;
        const qint64 step = qMin(left, m_step);
        m_clock.advanceMs(step);
        m_total += step;
        // Give real peers (sockets, ptys, child processes) a moment to answer.
        if (QCoreApplication::instance()) {
            const HeldPump held(0);
            QCoreApplication::processEvents(eventFlags(), 1);
        }
        QThread::usleep(200);
        processEvents();
    }
    return true;
}

void FastWaiter::processEvents()
{
    if (QCoreApplication::instance()) {
        const HeldPump held(0);
        QCoreApplication::processEvents(eventFlags());
    }
}

namespace {
EventLoopWaiter g_loopWaiter;
Waiter* g_waiter = &g_loopWaiter;
int g_waitsRunning = 0;

// Counts the waits in progress around the installed waiter's own calls.
class CountingWaiter : public Waiter {
public:
    void sleepMs(qint64 ms) override
    {
        const Scope s;
        g_waiter->sleepMs(ms);
    }
    bool waitUntil(const std::function<bool()>& done, qint64 ms) override
    {
        const Scope s;
        return g_waiter->waitUntil(done, ms);
    }
    bool waitForEvent(const std::function<bool()>& done, qint64 ms) override
    {
        const Scope s;
        return g_waiter->waitForEvent(done, ms);
    }
    bool waitForFd(int fd, FdEvent what, qint64 ms) override
    {
        const Scope s;
        return g_waiter->waitForFd(fd, what, ms);
    }
    void processEvents() override
    {
        const Scope s;
        g_waiter->processEvents();
    }

private:
    struct Scope {
        Scope() { ++g_waitsRunning; }
        ~Scope() { --g_waitsRunning; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};
CountingWaiter g_countingWaiter;
}

Waiter& waiter() { return g_countingWaiter; }
void setBeforeWait(std::function<void()> work) { g_beforeWait = std::move(work); }
void beforeSend() { runBeforeWait(); }
void setWaiter(Waiter* w) { g_waiter = w ? w : &g_loopWaiter; }
Waiter* installedWaiter() { return g_waiter; }

int pumpLevel()
{
    // QThread counts the event loops (QEventLoop::exec, a dialog's exec); a plain processEvents
    // is counted by the wait that makes it.
    const int loops = QCoreApplication::instance() ? QThread::currentThread()->loopLevel() : 0;
    return g_waitsRunning + loops;
}

}  // namespace platform
