#include "platform/seams/clock.h"

#include <QElapsedTimer>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <time.h>

namespace platform {

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

qint64 SystemClock::epochMs() const { return QDateTime::currentMSecsSinceEpoch(); }

qint64 SystemClock::monotonicMs() const
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}

QTimeZone Clock::zone() const { return systemZone(); }

QTimeZone systemZone()
{
    static std::mutex guard;
    static QElapsedTimer age;
    static QByteArray tz;
    static QTimeZone zone;
    const std::lock_guard<std::mutex> lock(guard);
    const QByteArray env = qgetenv("TZ");
    if (!age.isValid() || age.elapsed() >= 1000 || env != tz) {
        zone = QTimeZone::systemTimeZone();
        tz = env;
        age.start();
    }
    return zone;
}

void followSystemZoneFile()
{
    static const QByteArray kZoneFile = QByteArrayLiteral(":/etc/localtime");
    static bool named = false;  // TZ was set here
    static std::optional<struct stat> seen;
    const QByteArray env = qgetenv("TZ");
    const bool ours = named && env == kZoneFile;
    if (!env.isEmpty() && !ours) {
        named = false;  // a zone of the user's: the library reads no file for every conversion
        return;
    }
    struct stat st {};
    if (::stat("/etc/localtime", &st) != 0) {
        seen.reset();
        if (ours) {
            qunsetenv("TZ");
            ::tzset();
        }
        named = false;
        return;
    }
    if (ours && seen && seen->st_dev == st.st_dev && seen->st_ino == st.st_ino && seen->st_size == st.st_size
        && seen->st_mtim.tv_sec == st.st_mtim.tv_sec && seen->st_mtim.tv_nsec == st.st_mtim.tv_nsec)
        return;
    // Without TZ the library reads the file as it is now; with TZ naming that same file next it
    // keeps the zone as read and looks no more while TZ stays the same.
    qunsetenv("TZ");
    ::tzset();
    qputenv("TZ", kZoneFile);
    ::tzset();
    named = true;
    seen = st;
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

}  // namespace platform
