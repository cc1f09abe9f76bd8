#include "twpdial/engine/time_zone.h"

#include "platform/seams/clock.h"

#include <QLocale>
#include <QTimeZone>

namespace {

// A clock reading in the clock's zone. A local-time reading is a wall-clock time: in the system's
// own zone it is converted exactly; in another zone (a test clock) its fields are taken as that
// zone's wall clock.
QDateTime inZone(const QDateTime& n, const QTimeZone& z)
{
    if (!z.isValid())
        return n;
    if (n.timeSpec() == Qt::LocalTime && z != platform::systemZone())
        return QDateTime(n.date(), n.time(), z);
    return n.toTimeZone(z);
}

// The present time in the clock's zone.
QDateTime localNow() { return inZone(platform::clock().now(), platform::clock().zone()); }

// "+hhmm" / "-hhmm" of an offset in hours.
QString offsetText(float hours)
{
    const int minutes = qRound(qAbs(hours) * 60.0f);
    return QStringLiteral("%1%2%3")
        .arg(hours >= 0 ? QLatin1Char('+') : QLatin1Char('-'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The offset from UTC in hours of a time in the clock's zone z.
float offsetHours(const QTimeZone& z, const QDateTime& local)
{
    if (!z.isValid())
        return 0.0f;
    return float(z.offsetFromUtc(local)) / 3600.0f;
}

enum class Period { Neither, Standard, Daylight };

// Which period is in force. A zone keeps daylight saving time when it is in force now or at some
// time in the coming year; one that dropped it long ago (or never had it) reports neither.
Period currentPeriod(const QTimeZone& z, const QDateTime& now)
{
    if (!z.isValid())
        return Period::Neither;
    if (z.isDaylightTime(now))
        return Period::Daylight;
    for (int m = 1; m < 12; ++m)
        if (z.isDaylightTime(now.addMonths(m)))
            return Period::Standard;
    return Period::Neither;
}

const QLocale& english()
{
    static const QLocale l(QLocale::English, QLocale::UnitedStates);
    return l;
}

// First character after the first field of a date or time format.
QString firstSeparator(const QString& format)
{
    qsizetype i = 0;
    while (i < format.size() && format[i].isLetter())
        ++i;
    return i < format.size() ? QString(format[i]) : QString();
}

}  // namespace

namespace twpdial::frmRHSched {

QString LocalTime()
{
    // One reading of the clock for the time and its offset (each conversion to the zone costs).
    const QTimeZone z = platform::clock().zone();
    const QDateTime now = inZone(platform::clock().now(), z);
    return QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) + QLatin1Char(' ')
        + offsetText(offsetHours(z, now)) + QStringLiteral(" (") + TimeZone() + QLatin1Char(')');
}

QString TimeZone()
{
    QString out;
    for (QChar c : twpdial::mdlRHSched::time_zone_name())
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            out += c;
    return out;
}

QString GetTimeZoneOffsetString() { return offsetText(GetTimeZoneOffset()); }

float GetTimeZoneOffset()
{
    const QTimeZone z = platform::clock().zone();
    return z.isValid() ? offsetHours(z, localNow()) : 0.0f;
}

QString GetTimeSep() { return firstSeparator(QLocale::system().timeFormat(QLocale::ShortFormat)); }

QString GetDateSep() { return firstSeparator(QLocale::system().dateFormat(QLocale::ShortFormat)); }

}  // namespace twpdial::frmRHSched

namespace twpdial::mdlRHSched {

QString format_hhnn(const QDateTime& when) { return when.time().toString(QStringLiteral("HHmm")); }

QString time_zone_name()
{
    const QTimeZone z = platform::clock().zone();
    const QDateTime reading = platform::clock().now();
    // Every mail's header names the zone: the name (a year of the zone's rules looked through) is
    // made once a second of the clock in the same zone, as nothing else changes it; the reading in
    // the zone, a conversion, is made only then.
    static QTimeZone lastZone;
    static qint64 lastSecond = 0;
    static QString lastName;
    const qint64 second = reading.toSecsSinceEpoch();
    if (lastZone.isValid() && z == lastZone && second == lastSecond)
        return lastName;
    const QDateTime now = inZone(reading, z);
    QString name;
    switch (currentPeriod(z, now)) {
    case Period::Neither: break;
    case Period::Standard: name = z.displayName(QTimeZone::StandardTime, QTimeZone::LongName, english()); break;
    case Period::Daylight: name = z.displayName(QTimeZone::DaylightTime, QTimeZone::LongName, english()); break;
    }
    lastZone = z;
    lastSecond = second;
    lastName = name.left(32);
    return lastName;
}

QString time_zone_letter() { return time_zone_name().left(1); }

QString rfc822_utc_date()
{
    // The instant in UTC: a reading in the system's zone needs no conversion to it first.
    const QDateTime n = platform::clock().now();
    const QTimeZone z = platform::clock().zone();
    const bool otherZone = z.isValid() && n.timeSpec() == Qt::LocalTime && z != platform::systemZone();
    return QLocale::c().toString((otherZone ? inZone(n, z) : n).toUTC(), QStringLiteral("dd MMM yyyy HH:mm:ss"))
        + QStringLiteral(" +0000");
}

}  // namespace twpdial::mdlRHSched
