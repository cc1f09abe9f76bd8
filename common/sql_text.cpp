#include "common/sql_text.h"

#include <QDateTime>
#include <QLocale>

namespace common {

QString sql_quote(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("' & Chr(34) & '"); break;
        case '\'': out += QStringLiteral("' & Chr(39) & '"); break;
        case '|': out += QStringLiteral("' & Chr(124) & '"); break;
        default: out += c;
        }
    }
    return out;
}

namespace {

// Day zero of the database's date type: a time on its own lies on this day.
const QDate kDayZero(1899, 12, 30);

struct DateAndTime {
    QDate date;
    QTime time;
};

// A two-digit year read as 1900+yy is moved to the usual window: 00..29 -> 2000s.
QDate windowYear(QDate d, const QString& format)
{
    if (d.isValid() && !format.contains(QLatin1String("yyyy")) && format.contains(QLatin1String("yy"))
        && d.year() < 1930)
        return d.addYears(100);
    return d;
}

// Date and time are read apart and never joined into a local time, so a wall-clock time that a
// daylight-saving change skips still comes back as written.
QDate readDate(const QString& s)
{
    const QLocale sys = QLocale::system();
    const QLocale c = QLocale::c();
    for (const QString& f : {sys.dateFormat(QLocale::ShortFormat), sys.dateFormat(QLocale::LongFormat)}) {
        const QDate d = windowYear(sys.toDate(s, f), f);
        if (d.isValid())
            return d;
    }
    for (const char* f : {"yyyy-MM-dd", "M/d/yyyy", "M/d/yy"}) {
        const QString form = QLatin1String(f);
        const QDate d = windowYear(c.toDate(s, form), form);
        if (d.isValid())
            return d;
    }
    return {};
}

QTime readTime(const QString& s)
{
    const QLocale sys = QLocale::system();
    const QLocale c = QLocale::c();
    for (const QString& f : {sys.timeFormat(QLocale::ShortFormat), sys.timeFormat(QLocale::LongFormat)}) {
        const QTime t = sys.toTime(s, f);
        if (t.isValid())
            return t;
    }
    for (const char* f : {"H:m:s", "h:m:s AP", "H:m", "h:m AP"}) {
        const QTime t = c.toTime(s, QLatin1String(f));
        if (t.isValid())
            return t;
    }
    return {};
}

// Reads a text as a date, a time, or a date and time: the system's regional formats first, then
// the stored form (yyyy-MM-dd HH:mm:ss, also with "T") and month-first forms.
DateAndTime parseDateText(const QString& raw)
{
    const QString s = raw.simplified();
    if (s.isEmpty())
        return {};
    if (const QDate d = readDate(s); d.isValid())
        return {d, QTime(0, 0)};
    if (const QTime t = readTime(s); t.isValid())
        return {kDayZero, t};
    for (qsizetype i = 1; i + 1 < s.size(); ++i) {
        if (s[i] != QLatin1Char(' ') && s[i] != QLatin1Char('T'))
            continue;
        const QDate d = readDate(s.left(i));
        if (!d.isValid())
            continue;
        const QTime t = readTime(s.mid(i + 1));
        if (t.isValid())
            return {d, t};
    }
    return {};
}

}  // namespace

QString jet_date(const QVariant& value)
{
    DateAndTime v;
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.isValid())
            v = {dt.date(), dt.time()};
        break;
    }
    case QMetaType::QDate: v = {value.toDate(), QTime(0, 0)}; break;
    case QMetaType::QTime: v = {kDayZero, value.toTime()}; break;
    case QMetaType::QString: v = parseDateText(value.toString()); break;
    default: break;
    }
    if (!v.date.isValid() || !v.time.isValid())
        return {};
    const QDate d = v.date;
    const QTime t = v.time;
    return QStringLiteral("#%1/%2/%3 %4:%5:%6#")
        .arg(d.month())
        .arg(d.day())
        .arg(d.year())
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second());
}

}  // namespace common
