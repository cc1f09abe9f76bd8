#include "platform/seams/clock.h"

#include <QElapsedTimer>

namespace tw {

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

qint64 SystemClock::monotonicMs() const
{
    static QElapsedTimer t = [] { QElapsedTimer e; e.start(); return e; }();
    return t.elapsed();
}

FakeClock::FakeClock(QDateTime start) : m_now(std::move(start)) {}

namespace {
SystemClock g_system;
Clock* g_clock = &g_system;
}

Clock& clock() { return *g_clock; }
void setClock(Clock* c) { g_clock = c ? c : &g_system; }

QDateTime local_wall_time(const QDate& date, const QTime& time)
{
    const QDateTime local(date, time);
    if (local.isValid() && local.date() == date && local.time() == time)
        return local;
    // In a gap: step through the wall clock a minute at a time until the local time exists.
    QDateTime w(date, QTime(time.hour(), time.minute()), Qt::UTC);
    for (int i = 0; i < 24 * 60; ++i) {
        w = w.addSecs(60);
        const QDateTime candidate(w.date(), w.time());
        if (candidate.isValid() && candidate.date() == w.date() && candidate.time() == w.time())
            return candidate;
    }
    return local;
}

}  // namespace tw
