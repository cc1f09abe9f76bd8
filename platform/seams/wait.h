#pragma once
// The one wait of both programs: it keeps the event loop turning (socket data, window messages,
// timers) while it waits, and each wait keeps its own deadline, so a wait started inside another
// neither stretches nor cuts the outer one.
//
// The real waits sleep until something happens: a plain wait until its deadline, a wait for a
// file descriptor until the descriptor is ready, a wait for a condition until an event was
// handled. An idle program does not wake between its deadlines.
#include <QtGlobal>
#include <functional>

namespace platform {

enum class FdEvent { Readable, Writable };

// True when `fd` is ready for `what` now (bytes to read, room to write); a descriptor that only
// reports a hang-up or an error is not ready.
bool fdReady(int fd, FdEvent what);

class Waiter {
public:
    virtual ~Waiter() = default;
    // Waits ms milliseconds while processing events.
    virtual void sleepMs(qint64 ms) = 0;
    // Waits until done() is true or ms milliseconds have passed; true when done() became true.
    // done() is checked after every batch of events.
    virtual bool waitUntil(const std::function<bool()>& done, qint64 ms) = 0;
    // As waitUntil, for a condition that only an event can make true (socket data, a hang-up):
    // nothing looks at it between events. By default waitUntil.
    virtual bool waitForEvent(const std::function<bool()>& done, qint64 ms) { return waitUntil(done, ms); }
    // Waits until `fd` is ready for `what` or ms milliseconds have passed, processing events;
    // true when it is ready. By default a waitUntil on the descriptor's state.
    virtual bool waitForFd(int fd, FdEvent what, qint64 ms);
    // Processes pending events without waiting.
    virtual void processEvents() = 0;
};

// Turns of the thread's event dispatcher with a deadline on the monotonic clock: one timer for the
// deadline, a socket notifier for a descriptor, and done() looked at after each turn and before a
// turn blocks. A condition that no event announces (a file another process writes) is
// also looked at on a back-off timer (1 ms doubling to 50 ms) during a waitUntil, so such a
// wait still ends soon after the condition holds; sleepMs and waitForFd have no such timer.
class EventLoopWaiter : public Waiter {
public:
    void sleepMs(qint64 ms) override;
    bool waitUntil(const std::function<bool()>& done, qint64 ms) override;
    bool waitForEvent(const std::function<bool()>& done, qint64 ms) override;
    bool waitForFd(int fd, FdEvent what, qint64 ms) override;
    void processEvents() override;

private:
    bool waitFor(const std::function<bool()>& done, qint64 ms, bool backstop);
};

// For tests: time passes on the installed FakeClock instead of the wall clock. Every wait
// processes events (so queued socket data and signals arrive) and advances the fake clock in
// small steps until done() or the deadline; real time spent is bounded by realBudgetMs per wait.
class FakeClock;
class FastWaiter : public Waiter {
public:
    explicit FastWaiter(FakeClock& clock, qint64 stepMs = 50) : m_clock(clock), m_step(stepMs) {}
    void sleepMs(qint64 ms) override;
    bool waitUntil(const std::function<bool()>& done, qint64 ms) override;
    void processEvents() override;
    qint64 totalWaitedMs() const { return m_total; }

private:
    FakeClock& m_clock;
    qint64 m_step;
    qint64 m_total = 0;
};

// The waiter every wait goes through: the installed one, with each of its calls counted in
// pumpLevel().
Waiter& waiter();
void setWaiter(Waiter* w);  // nullptr restores the event-loop waiter
Waiter* installedWaiter();

// Work that must be done before the program may block (lines held in memory written out): runs
// in every wait (sleepMs, waitUntil, waitForEvent, waitForFd; not processEvents) whose condition
// does not hold at its first look, before it blocks; never inside itself. An empty function
// removes it.
void setBeforeWait(std::function<void()> work);
// Runs that work now, for a step that hands something to a peer (a command on a connection, a
// byte to a modem, a job to a fax program): what was held before it is on disk when the peer
// acts on it, so a kill loses at most what came after the last send. Never inside itself.
void beforeSend();

// How deep the running code lies in event pumps: the waits in progress plus the event loops that
// run (the program's own, a modal window's). A handler that runs inside a wait lies deeper than
// the code that waits, so a transaction can tell its owner, at the level it began on, from a
// handler that runs while the owner lets events run (platform/db).
int pumpLevel();

// While a hold lives, the waits let no user input (keys, clicks) through: it stays queued and
// reaches its window once the last hold has ended. Work that lets events run must hold it when
// it has to finish: a key handled inside it could open a modal window, and the work would then
// stand still until the user closes that window. Modal windows the work opens itself (their own
// loops) still take input.
class UserInputHold {
public:
    UserInputHold();
    ~UserInputHold();
    UserInputHold(const UserInputHold&) = delete;
    UserInputHold& operator=(const UserInputHold&) = delete;
};
bool userInputHeld();
// True while a wait of held work hands out events, and not inside a window opened meanwhile: a
// handler that runs now runs inside that work. Input that does not come as key or click events
// (an accessibility tool's action on a button or a menu item) must wait for the end of the work
// like a key: runAsInput(f) runs f now, or from the event loop once the last hold has ended.
bool insideHeldWork();
void runAsInput(std::function<void()> f);
// Runs f now or, while a hold lives, from the event loop once the last hold has ended: a box that
// held work (a heartbeat tick) has to show then waits outside that work instead of holding it up.
void runAfterHolds(std::function<void()> f);

// Shorthands used throughout.
//
// What may run inside a wait. Every wait (these two, the waiter's, a modal window's loop) runs the
// handlers that are due: timers (the heartbeat), socket data, records from other programs, and
// user input unless held. Work that waits while it holds a transaction open on a database
// connection (an import that lets events run after each row) lends that transaction to every
// handler that writes through the connection meanwhile, and its rollback undoes their writes. So
// a handler that can run inside a wait:
//   - checks inTransaction() on the connection before work that writes the queue (the
//     heartbeat's intake and the scheduler) and, when one is open, leaves that work for a later
//     heartbeat; its outside effects (a drop file or registry message taken) would outlive the
//     rollback of its rows;
//   - never begins a transaction of its own there: Database::begin() refuses one inside another
//     (only a step written as part of its caller's transaction joins it);
//   - otherwise reads, paints, and keeps what it receives in memory for a later heartbeat.
inline void sleep_ms(qint64 ms) { waiter().sleepMs(ms); }
inline void do_events() { waiter().processEvents(); }

}  // namespace platform
