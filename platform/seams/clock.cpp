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

}  // namespace tw
