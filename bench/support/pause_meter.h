#pragma once
// The longest time the event loop went without running a 10 ms timer while some work ran: what a
// user sees as the window not answering.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

class PauseMeter {
public:
    PauseMeter()
    {
        m_ticker.setInterval(10);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_ticker.start();
    }
    qint64 elapsedNs() const { return m_clock.nsecsElapsed(); }
    // Up to now, the pause that is running counted too.
    double longestSeconds()
    {
        tick();
        return double(m_longest) / 1e9;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_lastTick);
        m_lastTick = now;
    }

    QElapsedTimer m_clock;
    QTimer m_ticker;
    qint64 m_lastTick = 0;
    qint64 m_longest = 0;
};
