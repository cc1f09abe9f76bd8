/*
 * Reads a stored date text by position into a date and time, and decides whether an hour's wall
 * times can be taken as they stand. The two work in turn: parse yields the date and hour, then
 * plain_hour looks for that hour in the last answer, next in the hash, and only then asks the
 * local zone. Answers are kept for the life of the object, one per hour met.
 */
#include "twp/reports/stored_dates.h"

#include "platform/seams/clock.h"

namespace reports {

namespace {

// The number of `count` digits at `at`, or -1 when one of them is not a digit.
int digits(const QChar* s, int at, int count)
{
    int n = 0;
    for (int i = at; i < at + count; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + int(c - u'0');
    }
    return n;
}

}  // namespace

bool StoredDates::parse(const QVariant& stored, QDate& date, QTime& time)
{
    if (stored.typeId() != QMetaType::QString)
        return false;
    const QString text = stored.toString();
    const qsizetype size = text.size();
    if (size != 10 && size != 19)
        return false;
    const QChar* s = text.constData();
    if (s[4] != u'-' || s[7] != u'-')
        return false;
    const int y = digits(s, 0, 4);
    const int mo = digits(s, 5, 2);
    const int d = digits(s, 8, 2);
    if (y < 1 || mo < 0 || d < 0 || !QDate::isValid(y, mo, d))
        return false;
    int h = 0;
    int mi = 0;
    int sec = 0;
    if (size == 19) {
        if (s[10] != u' ' || s[13] != u':' || s[16] != u':')
            return false;
        h = digits(s, 11, 2);
        mi = digits(s, 14, 2);
        sec = digits(s, 17, 2);
        if (h < 0 || mi < 0 || sec < 0 || !QTime::isValid(h, mi, sec))
            return false;
    }
    // The outputs are written only after every check, so a false return leaves both as they were.
    date = QDate(y, mo, d);
    time = QTime(h, mi, sec);
    return true;
}

bool StoredDates::plain_hour(const QDate& date, int hour)
{
    // Numbers the hours without gaps: 2000-01-01 is Julian day 2451545, so its hour 13 has the key
    // 2451545 * 24 + 13 = 58837093. Dates that passed parse start at year 1 and give positive
    // keys, which cannot match the starting m_lastHour of -1.
    const qint64 key = date.toJulianDay() * 24 + hour;
    if (key == m_lastHour)
        return m_lastPlain;
    auto it = m_hours.constFind(key);
    if (it == m_hours.constEnd()) {
        // A skipped time moves (the hour's ends do not read as themselves) or shortens the hour;
        // a repeated one lengthens it.
        const QTime first(hour, 0, 0);
        const QTime last(hour, 59, 59);
        const QDateTime a = platform::local_wall_time(date, first);
        const QDateTime b = platform::local_wall_time(date, last);
        const bool plain = a.date() == date && a.time() == first && b.date() == date && b.time() == last
            && a.secsTo(b) == 3599;
        it = m_hours.insert(key, plain);
    }
    m_lastHour = key;
    m_lastPlain = *it;
    return m_lastPlain;
}

}  // namespace reports
