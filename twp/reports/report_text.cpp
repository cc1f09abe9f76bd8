/*
 * Forms the texts of reports: dates and fixed numbers by the regional settings, signed numbers
 * with a point, and file records in a form no locale changes. Regional dates go through a cache
 * that is brought to the current locale at each use. For a record, field_value or text_or_null
 * picks the kind of each value, and that kind decides how encode_record writes it.
 */
#include "twp/reports/report_text.h"

#include <cmath>

namespace reports {

namespace {

// Day zero of OLE Automation dates: a value on it stands for a time alone.
const QDate kZeroDate(1899, 12, 30);

QString long_time_format(const QLocale& loc)
{
    // The long form of a Qt locale ends with the time zone, which the regional long time has not.
    QString f = loc.timeFormat(QLocale::LongFormat);
    // Every t goes, so "HH:mm:ss t" becomes "HH:mm:ss " and the trim takes the blank left behind.
    f.remove(QLatin1Char('t'));
    return f.trimmed();
}

// The texts of the date last shown, in the locale last used: the rows of a report come a date at
// a time, and a report shows millions of them.
struct DateTexts {
    QLocale locale = QLocale::c();
    QString timeFormat = long_time_format(QLocale::c());
    QDate date;
    QString shortDate;

    void use(const QLocale& loc)
    {
        if (loc == locale)
            return;
        locale = loc;
        timeFormat = long_time_format(loc);
        // An invalid date equals no valid day, so the next short_date forms its text anew in the
        // new locale.
        date = QDate();
    }
    const QString& short_date(const QDate& d)
    {
        if (d != date) {
            shortDate = locale.toString(d, QLocale::ShortFormat);
            date = d;
        }
        return shortDate;
    }
};

DateTexts& date_texts()
{
    // One cache to a thread, so it needs no lock.
    thread_local DateTexts texts;
    texts.use(report_locale());
    return texts;
}

}  // namespace

QLocale report_locale() { return QLocale(); }

QString date_text(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    DateTexts& texts = date_texts();
    const QDate day = value.date();
    const QTime clock = value.time();
    // Tested before midnight: 1899-12-30 at 00:00 shows as a time, not as a date.
    if (day == kZeroDate)
        return texts.locale.toString(clock, texts.timeFormat);
    const QString& date = texts.short_date(day);
    if (clock == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + texts.locale.toString(clock, texts.timeFormat);
}

QString date_text(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    return date_text(value.toDateTime());
}

QString short_date_text(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    // No test for day zero here: a time alone shows as the date 1899-12-30.
    return date_texts().short_date(value.date());
}

QString signed_text(double value)
{
    // Fifteen digits hide the binary remainder: 0.1 + 0.2 gives "0.3" and in the end " .3", while
    // -0.25 ends as "-.25".
    QString s = QString::number(value, 'g', 15);
    if (s.contains(QLatin1Char('e'))) {
        // Beyond the plain range the number keeps its exponent form.
    } else if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0.")))
        s.remove(1, 1);
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s.startsWith(QLatin1Char('-')) ? s : QLatin1Char(' ') + s;
}

QString fixed_text(double value)
{
    QLocale loc = report_locale();
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    // Rounding first lets a negative zero be caught: -0.004 becomes -0 here, and the next line
    // passes 0.0 instead, so no minus sign is shown.
    const double rounded = std::round(value * 100.0) / 100.0;
    return loc.toString(rounded == 0 ? 0.0 : rounded, 'f', 2);
}

QString status_text(bool error) { return error ? QStringLiteral("Failed") : QStringLiteral("Successful"); }

RepeatSplit split_repeat(double m)
{
    RepeatSplit r;
    // 1565 minutes give 1 day, 2 hours and 5 minutes. As floor goes downwards, -1 gives -1 days,
    // 23 hours and 59 minutes. A fraction stays in the minutes.
    r.days = std::floor(m / 1440.0);
    r.hours = std::floor((m - 1440.0 * r.days) / 60.0);
    r.minutes = m - 1440.0 * r.days - 60.0 * r.hours;
    return r;
}

FileValue field_value(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return Null{};
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::QDateTime: return v.toDateTime();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::ULongLong:
    case QMetaType::UInt: return qint64(v.toLongLong());
    // Other kinds, doubles among them, become texts and so stand in quotes in the file.
    default: return v.toString();
    }
}

FileValue text_or_null(const QVariant& field, const QString& text)
{
    // The field is tested, not the text: an empty text from a field with a value is written as ""
    // and not as #NULL#.
    if (!field.isValid() || field.isNull())
        return Null{};
    return text;
}

QString encode_record(const Record& record)
{
    QString line;
    bool first = true;
    for (const FileValue& v : record) {
        if (!first)
            line += QLatin1Char(',');
        first = false;
        if (std::holds_alternative<Null>(v)) {
            line += QLatin1String("#NULL#");
        } else if (const QString* s = std::get_if<QString>(&v)) {
            line += QLatin1Char('"') + *s + QLatin1Char('"');
        } else if (const qint64* n = std::get_if<qint64>(&v)) {
            line += QString::number(*n);
        } else if (const bool* b = std::get_if<bool>(&v)) {
            line += *b ? QLatin1String("#TRUE#") : QLatin1String("#FALSE#");
        } else if (const QDateTime* d = std::get_if<QDateTime>(&v)) {
            // The date is tested first, so day zero at midnight is written #00:00:00#.
            QString t;
            if (d->date() == kZeroDate)
                t = d->time().toString(QStringLiteral("HH:mm:ss"));
            else if (d->time() == QTime(0, 0))
                t = d->date().toString(QStringLiteral("yyyy-MM-dd"));
            else
                t = d->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            line += QLatin1Char('#') + t + QLatin1Char('#');
        }
    }
    return line;
}

}  // namespace reports
