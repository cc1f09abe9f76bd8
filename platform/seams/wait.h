#pragma once
// The one wait of both programs: it keeps the event loop turning (socket data, window messages,
// timers) while it waits, and each wait keeps its own deadline, so a wait started inside another
// neither stretches nor cuts the outer one.
#include <QtGlobal>
#include <functional>

namespace tw {

class Waiter {
public:
    virtual ~Waiter() = default;
    // Waits ms milliseconds while processing events.
    virtual void sleepMs(qint64 ms) = 0;
    // Waits until done() is true or ms milliseconds have passed; true when done() became true.
    // done() is checked after every batch of events.
    virtual bool waitUntil(const std::function<bool()>& done, qint64 ms) = 0;
    // Processes pending events without waiting.
    virtual void processEvents() = 0;
};

// Nested QEventLoop with a deadline on the monotonic clock.
class EventLoopWaiter : public Waiter {
public:
    void sleepMs(qint64 ms) override;
    bool waitUntil(const std::function<bool()>& done, qint64 ms) override;
    void processEvents() override;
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

Waiter& waiter();
void setWaiter(Waiter* w);  // nullptr restores the event-loop waiter

// Shorthands used throughout.
inline void sleep_ms(qint64 ms) { waiter().sleepMs(ms); }
inline void do_events() { waiter().processEvents(); }

}  // namespace tw
