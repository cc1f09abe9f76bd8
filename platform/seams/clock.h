#pragma once
// The one source of "now" for both programs. Tests install a FakeClock so schedules, retries and
// time-outs run at chosen times and at full speed.
#include <QDateTime>
#include <QTimeZone>
#include <atomic>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Local wall-clock time (what a dispatcher reads on the screen).
    virtual QDateTime now() const = 0;
    // Milliseconds on a clock that never jumps; only differences mean anything.
    virtual qint64 monotonicMs() const = 0;
    // The instant of now() as milliseconds since 1970 UTC, without now()'s conversion to local
    // time (about a thousand instructions): for a caller that only asks whether the wall clock
    // has moved on to another second.
    virtual qint64 epochMs() const { return now().toMSecsSinceEpoch(); }
    // The local time zone (the engine's %TimeZone% macros and mail dates read it).
    virtual QTimeZone zone() const;
};

// The system's time zone, looked up at most once a second (at once when TZ changes): each look-up
// reads the zone's files, and one mail's header asks for the zone about twenty times.
QTimeZone systemZone();

// For a program that converts many times to local time (the engine writes a time on every log
// line): without TZ the C library looks at /etc/localtime again for every conversion. This
// names that file in TZ (":/etc/localtime", the same zone) so that it is read once, and reads it
// again when the file has changed since the last call, or goes back to no TZ when it is gone.
// A TZ of the user's own is left alone. Called once a delivery pass.
void followSystemZoneFile();

class SystemClock : public Clock {
public:
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    qint64 epochMs() const override;
};

// A clock that moves only when told to, or when a wait passes on it.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2024, 3, 5), QTime(9, 0, 0)));
    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_mono.load(std::memory_order_relaxed); }
    QTimeZone zone() const override { return m_zone; }
    void set(const QDateTime& t) { m_now = t; }
    void setZone(const QTimeZone& z) { m_zone = z; }
    void advanceMs(qint64 ms)
    {
        m_now = m_now.addMSecs(ms);
        m_mono.fetch_add(ms, std::memory_order_relaxed);
    }

private:
    QDateTime m_now;
    // Work the test runs on a thread of its own (a report's first pass) reads it while the test's
    // ticks move it on.
    std::atomic<qint64> m_mono{1000000};
    QTimeZone m_zone = QTimeZone::systemTimeZone();
};

Clock& clock();
// Installs a clock for the process (nullptr restores the system clock). The caller keeps ownership.
void setClock(Clock* c);

// The local time for a date and a time of day as a clock on the wall shows them. A time that the
// day skips (inside a spring-forward gap) moves to the first whole minute after the gap, so a
// chosen, computed or stored time is never lost.
QDateTime local_wall_time(const QDate& date, const QTime& time);

}  // namespace platform
