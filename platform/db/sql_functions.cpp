/*
 * Adds a set of scalar functions to a SQLite connection and computes their results. SQLite enters
 * through one shared callback, which turns the raw arguments into QVariants, finds the handler
 * through the user-data pointer and passes the result back in storage form. Handlers reject bad
 * input by throwing an error object, and the callback turns that into an SQL error naming the
 * function. Dates reach the handlers as stored text or day numbers and leave as stored text, so
 * results can be nested in further calls. Null handling differs by handler: some return Null for a
 * Null argument, others raise an error.
 */
#include "platform/db/sql_functions.h"

#include "platform/db/database.h"
#include "platform/db/sql_values.h"
#include "platform/seams/clock.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QVariant>
#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace platform::db {

namespace {

// Holds only the message. call() catches it and adds the function name, so CInt(40000) fails with
// "Overflow in CInt()".
struct FnError {
    QString text;
};

// The noreturn mark lets a function such as fnDateDiff end on one of these calls without a return
// value after it.
[[noreturn]] void invalidCall() { throw FnError{QStringLiteral("Invalid procedure call or argument")}; }
[[noreturn]] void invalidNull() { throw FnError{QStringLiteral("Invalid use of Null")}; }
[[noreturn]] void typeMismatch() { throw FnError{QStringLiteral("Type mismatch")}; }
[[noreturn]] void overflow() { throw FnError{QStringLiteral("Overflow")}; }

// An SQL NULL arrives from argumentValue() as an invalid variant, which the first test catches. An
// empty text is not Null.
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Code page 1252 in 0x80..0x9F; everything else maps onto Latin-1.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Fifteen significant digits hide binary noise: the sum 0.1 + 0.2 becomes "0.3" and not
// "0.30000000000000004".
QString text(const QVariant& v)
{
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// A number from an argument: numbers as they are, texts when they read as a number.
double number(const QVariant& v)
{
    if (isNull(v))
        invalidNull();
    bool ok = false;
    // Spaces around a text are dropped, so " 12 " reads as 12. An empty text or "abc" leaves ok
    // false and raises Type mismatch.
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok)
        typeMismatch();
    return d;
}

// Rounds first and tests the bounds afterwards, both included. With the CInt limits, 32767.4 gives
// 32767, while 32767.5 rounds to 32768 and overflows. Halves go to the even neighbour: 2.5 gives 2
// and 3.5 gives 4.
qint64 whole(const QVariant& v, qint64 lo, qint64 hi)
{
    const double r = std::nearbyint(number(v));  // half to even, as the desktop engine rounds
    if (r < double(lo) || r > double(hi))
        overflow();
    return qint64(r);
}

// Decides the condition of IIf without raising an error. Null is false, a number or numeric text
// is true unless zero, and of the remaining texts only "true" in either case counts as true.
bool truth(const QVariant& v)
{
    if (isNull(v))
        return false;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (ok)
        return d != 0;
    return v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Dates arrive as stored text, or as day numbers counted from 1899-12-30 with the time as fraction.
// The arithmetic runs on wall-clock fields (no time zone), as the stored values are.
QDateTime dateArg(const QVariant& v)
{
    // Null gives an invalid date, which DateAdd and DateDiff turn into a Null result. Unreadable
    // text is different: it raises Type mismatch below.
    if (isNull(v))
        return {};
    QDateTime dt;
    if (v.typeId() == QMetaType::QString) {
        dt = parseDateText(v.toString());
        if (!dt.isValid())
            typeMismatch();
    } else {
        // The whole part counts days and the fraction is the share of 86400 seconds. 2.75 is two
        // days after the base date plus 64800 seconds: 1900-01-01 18:00. Rounding to whole seconds
        // absorbs the binary error of the fraction.
        const double serial = number(v);
        const double days = std::floor(serial);
        const qint64 secs = qint64(std::llround((serial - days) * 86400.0));
        dt = QDateTime(QDate(1899, 12, 30).addDays(qint64(days)), QTime(0, 0)).addSecs(secs);
    }
    // Labels the same fields as UTC without converting them. Each day then has 86400 seconds, so
    // adding hours or subtracting epoch seconds is not shifted by a change to or from summer time.
    return QDateTime(dt.date(), dt.time(), Qt::UTC);
}

QVariant dateResult(const QDateTime& dt) { return dateToStorage(QDateTime(dt.date(), dt.time())); }

QVariant fnChr(const QVariantList& a)
{
    // The wide range separates two errors: Chr(3000000000) overflows here, while Chr(300) passes
    // and is refused as an invalid call below.
    const qint64 n = whole(a[0], std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (n < 0 || n > 255)
        invalidCall();
    // Codes 0x80 to 0x9F go through the table, so Chr(128) gives the euro sign, U+20AC. The other
    // codes equal their Unicode value.
    return QString(QChar(n >= 0x80 && n < 0xA0 ? kCp1252High[n - 0x80] : char16_t(n)));
}

// Reverses fnChr for the first character of the text. A character the code page does not hold
// gives 63, the code of the question mark.
QVariant fnAsc(const QVariantList& a)
{
    if (isNull(a[0]))
        invalidNull();
    const QString s = text(a[0]);
    if (s.isEmpty())
        invalidCall();
    const char16_t c = s[0].unicode();
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return qlonglong(c);
    // The position in the table restores the code: the euro sign is found at 0 and gives 128.
    // Table entries equal to their own code, such as 0x81, come back unchanged too.
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c)
            return qlonglong(0x80 + i);
    return qlonglong('?');
}

// These three hand a Null on as Null, whereas Asc, CStr and Val raise an error for it.
QVariant fnUCase(const QVariantList& a) { return isNull(a[0]) ? QVariant() : QVariant(text(a[0]).toUpper()); }
QVariant fnLCase(const QVariantList& a) { return isNull(a[0]) ? QVariant() : QVariant(text(a[0]).toLower()); }
QVariant fnLen(const QVariantList& a) { return isNull(a[0]) ? QVariant() : QVariant(qlonglong(text(a[0]).size())); }

QVariant fnLeft(const QVariantList& a)
{
    if (isNull(a[0]))
        return {};
    // A negative count raises Overflow in whole() and a Null count raises Invalid use of Null. A
    // count longer than the text returns all of it.
    const qint64 n = whole(a[1], 0, std::numeric_limits<int>::max());
    return text(a[0]).left(n);
}

QVariant fnRight(const QVariantList& a)
{
    if (isNull(a[0]))
        return {};
    const qint64 n = whole(a[1], 0, std::numeric_limits<int>::max());
    return text(a[0]).right(n);
}

QVariant fnMid(const QVariantList& a)
{
    if (isNull(a[0]))
        return {};
    // SQL counts characters from 1 and QString from 0, hence the start - 1 below: Mid("abcdef", 2,
    // 3) takes three characters from index 1 and gives "bcd". A start of 0 is out of range and
    // raises Overflow.
    const qint64 start = whole(a[1], 1, std::numeric_limits<int>::max());
    const QString s = text(a[0]);
    if (a.size() < 3)
        return s.mid(start - 1);
    const qint64 len = whole(a[2], 0, std::numeric_limits<int>::max());
    return s.mid(start - 1, len);
}

// Removes only the plain space, U+0020. Tabs and line breaks stay, which QString::trimmed() would
// strip as well. Both loops stop where b meets e, so a text of nothing but spaces ends up empty.
QString trimSpaces(QString s, bool left, bool right)
{
    int b = 0, e = int(s.size());
    if (left)
        while (b < e && s[b] == u' ')
            ++b;
    if (right)
        while (e > b && s[e - 1] == u' ')
            --e;
    return s.mid(b, e - b);
}

QVariant fnTrim(const QVariantList& a)
{
    return isNull(a[0]) ? QVariant() : QVariant(trimSpaces(text(a[0]), true, true));
}
QVariant fnLTrim(const QVariantList& a)
{
    return isNull(a[0]) ? QVariant() : QVariant(trimSpaces(text(a[0]), true, false));
}
QVariant fnRTrim(const QVariantList& a)
{
    return isNull(a[0]) ? QVariant() : QVariant(trimSpaces(text(a[0]), false, true));
}

// SQLite evaluates the arguments before the call, so both branches are already computed here. An
// error in the branch not chosen still fails the statement.
QVariant fnIIf(const QVariantList& a) { return truth(a[0]) ? a[1] : a[2]; }

QVariant fnNz(const QVariantList& a)
{
    // Only Null is replaced: a zero or an empty text passes through. Without a second argument the
    // replacement is an empty text, not 0.
    if (!isNull(a[0]))
        return a[0];
    return a.size() > 1 ? a[1] : QVariant(QString());
}

QVariant fnInStr(const QVariantList& a)
{
    // InStr([start, ]text, sought[, compare]); compare 0 is exact, anything else ignores case.
    int i = 0;
    qint64 start = 1;
    // The argument count decides what the first one means. Three arguments are read as start,
    // text, sought, so a compare mode can only be given together with a start. From here on, i
    // points at the text to search.
    if (a.size() >= 3) {
        if (isNull(a[0]))
            invalidNull();
        start = whole(a[0], 1, std::numeric_limits<int>::max());
        i = 1;
    }
    Qt::CaseSensitivity cs = Qt::CaseInsensitive;
    // A missing or Null compare mode ignores case. Modes outside 0 to 2 raise Overflow in whole().
    if (a.size() == 4 && !isNull(a[3]) && whole(a[3], 0, 2) == 0)
        cs = Qt::CaseSensitive;
    if (isNull(a[i]) || isNull(a[i + 1]))
        return {};
    const QString s = text(a[i]), sought = text(a[i + 1]);
    // Must come before the test for an empty sought text: InStr("", "") gives 0, because the start
    // 1 is already past the end, while InStr("abc", "") gives 1.
    if (start > s.size())
        return qlonglong(0);
    if (sought.isEmpty())
        return qlonglong(start);
    // The + 1 turns an index into a position and a failed search, -1, into 0. The position counts
    // from the beginning of the text, not from start: InStr(3, "abcabc", "b") gives 5.
    return qlonglong(s.indexOf(sought, start - 1, cs) + 1);
}

// All three read platform::clock() and not the system time directly. Date stores midnight with its
// day; Time stores the hour under 1899-12-30, the same day that day number 0 stands for in
// dateArg().
QVariant fnNow(const QVariantList&) { return dateToStorage(platform::clock().now()); }
QVariant fnDate(const QVariantList&) { return dateOnlyToStorage(platform::clock().now().date()); }
QVariant fnTime(const QVariantList&) { return timeToStorage(platform::clock().now().time()); }

QVariant fnDateAdd(const QVariantList& a)
{
    if (isNull(a[0]))
        invalidNull();
    // The date is examined before the count, so a Null date gives Null even if the count is Null
    // too. With a real date, a Null count raises an error.
    const QDateTime d = dateArg(a[2]);
    if (!d.isValid())
        return {};
    const qint64 n = whole(a[1], std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    const QString iv = text(a[0]).trimmed().toLower();
    QDateTime r;
    // Year and month steps keep to the calendar: one month after 2023-01-31 is 2023-02-28. Note
    // that "y" and "w" add single days here; only "ww" adds weeks.
    if (iv == u"yyyy")
        r = d.addYears(int(n));
    else if (iv == u"q")
        r = d.addMonths(int(n * 3));
    else if (iv == u"m")
        r = d.addMonths(int(n));
    else if (iv == u"d" || iv == u"y" || iv == u"w")
        r = d.addDays(n);
    else if (iv == u"ww")
        r = d.addDays(n * 7);
    else if (iv == u"h")
        r = d.addSecs(n * 3600);
    else if (iv == u"n")
        r = d.addSecs(n * 60);
    else if (iv == u"s")
        r = d.addSecs(n);
    else
        invalidCall();
    return dateResult(r);
}

// Rounds down where C++ division rounds toward zero, which matters for seconds before 1970.
// floorDiv(-1, 60) is -1, so from 23:59:59 on 1969-12-31 to midnight DateDiff("n") counts 0 - (-1)
// = 1 minute boundary.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

QVariant fnDateDiff(const QVariantList& a)
{
    if (isNull(a[0]))
        invalidNull();
    const QDateTime d1 = dateArg(a[1]), d2 = dateArg(a[2]);
    if (!d1.isValid() || !d2.isValid())
        return {};
    const QString iv = text(a[0]).trimmed().toLower();
    const QDate a1 = d1.date(), a2 = d2.date();
    // Counted as boundaries crossed: DateDiff("d", 23:59, 00:01 next day) is 1.
    const qint64 s1 = d1.toSecsSinceEpoch(), s2 = d2.toSecsSinceEpoch();
    if (iv == u"yyyy")
        return qlonglong(a2.year() - a1.year());
    // Numbers the quarters in one running count. 2023-12-31 is 2023 * 4 + 3 = 8095 and 2024-01-01
    // is 8096, so one day apart gives 1. Months below work the same way.
    if (iv == u"q")
        return qlonglong((a2.year() * 4 + (a2.month() - 1) / 3) - (a1.year() * 4 + (a1.month() - 1) / 3));
    if (iv == u"m")
        return qlonglong((a2.year() * 12 + a2.month()) - (a1.year() * 12 + a1.month()));
    if (iv == u"d" || iv == u"y")
        return qlonglong(a1.daysTo(a2));
    // Counts full spans of seven days, whereas "ww" below counts week starts. From a Saturday to
    // the next day "w" gives 0 and "ww" gives 1.
    if (iv == u"w")
        return qlonglong(a1.daysTo(a2) / 7);
    if (iv == u"ww") {
        // Moves a date back to the Sunday on or before it. Qt numbers Monday 1 to Sunday 7, so the
        // remainder leaves a Sunday in place and moves a Saturday back by 6 days.
        auto sunday = [](const QDate& d) { return d.addDays(-(d.dayOfWeek() % 7)); };
        return qlonglong(sunday(a1).daysTo(sunday(a2)) / 7);
    }
    if (iv == u"h")
        return qlonglong(floorDiv(s2, 3600) - floorDiv(s1, 3600));
    if (iv == u"n")
        return qlonglong(floorDiv(s2, 60) - floorDiv(s1, 60));
    if (iv == u"s")
        return qlonglong(s2 - s1);
    invalidCall();
}

QVariant fnCLng(const QVariantList& a) { return qlonglong(whole(a[0], -2147483648LL, 2147483647LL)); }
QVariant fnCInt(const QVariantList& a) { return qlonglong(whole(a[0], -32768, 32767)); }

QVariant fnCStr(const QVariantList& a)
{
    if (isNull(a[0]))
        invalidNull();
    return text(a[0]);
}

// Reads the longest number at the front of the text and ignores the rest, so bad text gives a
// value and not an error. Blanks are removed first, even between digits: "12 34abc" gives 1234.
QVariant fnVal(const QVariantList& a)
{
    if (isNull(a[0]))
        invalidNull();
    QString s = text(a[0]);
    s.remove(u' ').remove(u'\t').remove(u'\n').remove(u'\r');
    int i = 0;
    const int n = int(s.size());
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    const int digits = i;
    while (i < n && s[i].isDigit())
        ++i;
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && s[i].isDigit())
            ++i;
    }
    // Nothing but an optional sign was read, as with "abc" or "-".
    if (i == digits)
        return qlonglong(0);
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        int k = i + 1;
        if (k < n && (s[k] == u'+' || s[k] == u'-'))
            ++k;
        if (k < n && s[k].isDigit()) {
            while (k < n && s[k].isDigit())
                ++k;
            i = k;
        }
    }
    const double d = s.left(i).toDouble();
    // Whole values come back as integers, so Val("12") is 12 and not 12.0. The limit lies below
    // 2^53, up to which a double holds every whole number exactly.
    if (d == std::trunc(d) && std::fabs(d) < 9e15)
        return qlonglong(d);
    return d;
}

// True is -1 and false 0, the same values storageValue() writes for a Boolean.
QVariant fnIsNull(const QVariantList& a) { return qlonglong(isNull(a[0]) ? -1 : 0); }

// Format: the named formats and the common date and number pictures.
QString formatDate(const QDateTime& dt, QString fmt)
{
    const QString named = fmt.trimmed().toLower();
    // A time of exactly midnight is taken as a date without a time and printed as the date alone.
    if (named == u"general date")
        fmt = dt.time() == QTime(0, 0) ? QStringLiteral("m/d/yyyy") : QStringLiteral("m/d/yyyy h:nn:ss AM/PM");
    else if (named == u"short date")
        fmt = QStringLiteral("m/d/yyyy");
    else if (named == u"medium date")
        fmt = QStringLiteral("dd-mmm-yy");
    else if (named == u"long date")
        fmt = QStringLiteral("dddd, mmmm d, yyyy");
    else if (named == u"short time")
        fmt = QStringLiteral("hh:nn");
    else if (named == u"medium time")
        fmt = QStringLiteral("hh:nn AM/PM");
    else if (named == u"long time")
        fmt = QStringLiteral("h:nn:ss AM/PM");
    const QLocale c = QLocale::c();
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Looked up before the walk, because the marker usually follows the hour it affects: in "h:nn
    // AM/PM" the hour is written first.
    const bool twelve = fmt.contains(QLatin1String("AM/PM"), Qt::CaseInsensitive)
        || fmt.contains(QLatin1String("A/P"), Qt::CaseInsensitive);
    QString out;
    // Tells whether an "m" means minutes or the month. It is true after an hour field, so "hh:mm"
    // prints minutes while "mm/dd" prints the month.
    bool afterHour = false;
    const int n = int(fmt.size());
    auto run = [&](int i) {
        int j = i;
        while (j < n && fmt[j].toLower() == fmt[i].toLower())
            ++j;
        return j - i;
    };
    auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
    for (int i = 0; i < n;) {
        const QChar ch = fmt[i];
        const QChar lc = ch.toLower();
        // Quoted text is copied as it stands. If the closing quote is missing, the rest of the
        // picture counts as quoted.
        if (ch == u'"') {
            const int j = int(fmt.indexOf(u'"', i + 1));
            out += fmt.mid(i + 1, (j < 0 ? n : j) - i - 1);
            i = j < 0 ? n : j + 1;
            continue;
        }
        // The character after a backslash is copied literally. A backslash at the very end fails
        // this test and is printed itself.
        if (ch == u'\\' && i + 1 < n) {
            out += fmt[i + 1];
            i += 2;
            continue;
        }
        // Must be tested before the letter runs, or the M in the marker would be read as a month.
        // The case of its first letter sets the case of the output.
        if (fmt.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            QString s = t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            out += ch.isLower() ? s.toLower() : s;
            i += 5;
            continue;
        }
        if (fmt.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            QString s = t.hour() < 12 ? QStringLiteral("A") : QStringLiteral("P");
            out += ch.isLower() ? s.toLower() : s;
            i += 3;
            continue;
        }
        const int r = run(i);
        if (lc == u'y') {
            out += r >= 4 ? QString::number(d.year()) : r >= 2 ? two(d.year() % 100) : QString::number(d.dayOfYear());
        } else if (lc == u'm' && afterHour && r <= 2) {
            // Only "m" and "mm" can be minutes. A run of three or more stays a month name even
            // after an hour.
            out += r == 2 ? two(t.minute()) : QString::number(t.minute());
        } else if (lc == u'm') {
            out += r >= 4 ? c.monthName(d.month())
                : r == 3  ? c.monthName(d.month(), QLocale::ShortFormat)
                : r == 2  ? two(d.month())
                          : QString::number(d.month());
        } else if (lc == u'd') {
            out += r >= 4 ? c.dayName(d.dayOfWeek())
                : r == 3  ? c.dayName(d.dayOfWeek(), QLocale::ShortFormat)
                : r == 2  ? two(d.day())
                          : QString::number(d.day());
        } else if (lc == u'h') {
            int h = t.hour();
            // On the twelve-hour clock 0 and 12 both print as 12, and 13 prints as 1.
            if (twelve)
                h = h % 12 == 0 ? 12 : h % 12;
            out += r >= 2 ? two(h) : QString::number(h);
        } else if (lc == u'n') {
            out += r >= 2 ? two(t.minute()) : QString::number(t.minute());
        } else if (lc == u's') {
            out += r >= 2 ? two(t.second()) : QString::number(t.second());
        } else {
            out += fmt.mid(i, r);
        }
        // Colons and blanks keep the flag, so the "mm" in "hh : mm" is still minutes. Other fields
        // and characters clear it: in "h:nn m" the "m" is the month. Quoted and escaped text skips
        // this step and leaves the flag as it was.
        if (lc == u'h')
            afterHour = true;
        else if (lc != u':' && !lc.isSpace())
            afterHour = false;
        i += r;
    }
    return out;
}

// Takes from the picture only the number of 0 and # signs and whether the integer part has a
// comma; other characters are not printed. For 1234.5 and "#,##0.00" it counts two decimals and
// one required integer digit, so "1234.50" becomes "1,234.50".
QString formatNumber(double v, const QString& fmt)
{
    const QString named = fmt.trimmed().toLower();
    QString pic = fmt;
    if (named == u"general number")
        return QString::number(v, 'g', 15);
    // Percent scales and calls itself with a plain picture: 0.256 gives "25.60%".
    if (named == u"fixed")
        pic = QStringLiteral("0.00");
    else if (named == u"standard")
        pic = QStringLiteral("#,##0.00");
    else if (named == u"percent")
        return formatNumber(v * 100, QStringLiteral("0.00")) + u'%';
    const int dot = int(pic.indexOf(u'.'));
    const QString intPart = dot < 0 ? pic : pic.left(dot);
    const QString fracPart = dot < 0 ? QString() : pic.mid(dot + 1);
    const int decimals = int(fracPart.count(u'0') + fracPart.count(u'#'));
    const int minInt = int(intPart.count(u'0'));
    // Works on the absolute value so that padding and grouping see digits only. The sign is put
    // back at the end.
    QString s = QString::number(std::fabs(v), 'f', decimals);
    QString ip = s.section(u'.', 0, 0), fp = s.section(u'.', 1);
    while (ip.size() < minInt)
        ip.prepend(u'0');
    // A picture with no 0 before the point drops a lone zero: 0.5 in "#.##" prints as ".5".
    if (minInt == 0 && ip == u"0")
        ip.clear();
    if (intPart.contains(u',')) {
        // Inserts from the right, so each comma leaves the positions still to come unchanged:
        // "1234567" becomes "1234,567", then "1,234,567".
        for (int i = int(ip.size()) - 3; i > 0; i -= 3)
            ip.insert(i, u',');
    }
    // Optional decimals (#) drop their trailing zeros.
    const int required = int(fracPart.count(u'0'));
    while (fp.size() > required && fp.endsWith(u'0'))
        fp.chop(1);
    QString out = ip + (fp.isEmpty() ? QString() : u'.' + fp);
    // The minus returns only if a digit other than zero is left, so -0.001 in "0.00" prints "0.00"
    // and not "-0.00".
    if (v < 0 && out.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        out.prepend(u'-');
    return out;
}

QVariant fnFormat(const QVariantList& a)
{
    if (isNull(a[0]))
        return {};
    const QString fmt = a.size() > 1 && !isNull(a[1]) ? text(a[1]) : QString();
    const QVariant& v = a[0];
    if (fmt.isEmpty())
        return text(v);
    if (fmt == u">")
        return text(v).toUpper();
    if (fmt == u"<")
        return text(v).toLower();
    // Stored dates arrive as text, so the date reading is tried first and the number second. Text
    // that is neither comes back unchanged.
    if (v.typeId() == QMetaType::QString) {
        const QDateTime dt = dateFromStorage(v.toString());
        if (dt.isValid())
            return formatDate(dt, fmt);
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? formatNumber(d, fmt) : text(v);
    }
    return formatNumber(v.toDouble(), fmt);
}

using Fn = QVariant (*)(const QVariantList&);
// The argument limits are what lets a handler index its list without checking: registration allows
// no other counts, so only handlers with optional arguments look at the size.
struct Def {
    const char* name;
    int minArgs;
    int maxArgs;
    Fn fn;
    // Must be false for a function whose result can change between calls with equal arguments, as
    // with the three that read the clock.
    bool deterministic = true;
};

// SQLite keeps pointers to these rows as user data, so the table has to outlive the connections.
// Its static storage sees to that.
const Def kFunctions[] = {
    {"Chr", 1, 1, fnChr},
    {"Asc", 1, 1, fnAsc},
    {"UCase", 1, 1, fnUCase},
    {"LCase", 1, 1, fnLCase},
    {"Len", 1, 1, fnLen},
    {"Left", 2, 2, fnLeft},
    {"Right", 2, 2, fnRight},
    {"Mid", 2, 3, fnMid},
    {"Trim", 1, 1, fnTrim},
    {"LTrim", 1, 1, fnLTrim},
    {"RTrim", 1, 1, fnRTrim},
    {"IIf", 3, 3, fnIIf},
    {"Nz", 1, 2, fnNz},
    {"InStr", 2, 4, fnInStr},
    {"Now", 0, 0, fnNow, false},
    {"Date", 0, 0, fnDate, false},
    {"Time", 0, 0, fnTime, false},
    {"DateAdd", 3, 3, fnDateAdd},
    {"DateDiff", 3, 3, fnDateDiff},
    {"CLng", 1, 1, fnCLng},
    {"CInt", 1, 1, fnCInt},
    {"CStr", 1, 1, fnCStr},
    {"Val", 1, 1, fnVal},
    {"Format", 1, 2, fnFormat},
    {"IsNull", 1, 1, fnIsNull},
};

void setResult(sqlite3_context* ctx, const QVariant& r)
{
    // Turns Booleans into -1 or 0 and dates into text first, which is why the switch has no cases
    // for them.
    const QVariant v = storageValue(r);
    if (!v.isValid())
        return sqlite3_result_null(ctx);
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int: return sqlite3_result_int64(ctx, v.toLongLong());
    case QMetaType::Double: return sqlite3_result_double(ctx, v.toDouble());
    case QMetaType::QByteArray: {
        // The buffer is local, so SQLITE_TRANSIENT is needed: it makes SQLite copy the bytes
        // before this function returns. The text case depends on it too.
        const QByteArray b = v.toByteArray();
        return sqlite3_result_blob64(ctx, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray u = v.toString().toUtf8();
        return sqlite3_result_text64(ctx, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

void call(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const Def* def = static_cast<const Def*>(sqlite3_user_data(ctx));
    QVariantList args;
    args.reserve(argc);
    for (int i = 0; i < argc; ++i)
        args << argumentValue(argv[i]);
    // SQLite calls this function from C code, which a C++ exception must not unwind through, so
    // handler errors end here.
    try {
        setResult(ctx, def->fn(args));
    } catch (const FnError& e) {
        const QByteArray m = QStringLiteral("%1 in %2()").arg(e.text, QLatin1String(def->name)).toUtf8();
        sqlite3_result_error(ctx, m.constData(), int(m.size()));
    }
}

}  // namespace

void registerJetFunctions(sqlite3* db)
{
    for (const Def& d : kFunctions) {
        // The deterministic flag allows SQLite to reuse a result for equal arguments within a
        // statement, which would be wrong for the clock functions.
        const int flags = SQLITE_UTF8 | (d.deterministic ? SQLITE_DETERMINISTIC : 0);
        // SQLite picks a function by name and argument count, so each count is registered by
        // itself: Mid gets 2 and 3. Other counts are refused before call() runs.
        for (int n = d.minArgs; n <= d.maxArgs; ++n)
            sqlite3_create_function_v2(db, d.name, n, flags, const_cast<Def*>(&d), call, nullptr, nullptr, nullptr);
    }
}

}  // namespace platform::db
