/*
 * Converts values between Qt types and what SQLite stores, in both directions, and translates
 * column definitions to and from SQL. Values going in are reduced to a storage form, with Booleans
 * as -1 or 0 and dates as fixed-width text, and then bound to a statement. Values coming out are
 * read by their SQLite type, with the declared column type deciding whether a number is a Boolean
 * or a text is a date. The type words written into column declarations are therefore the ones the
 * reading side looks for, and both have to change together.
 */
#include "platform/db/sql_values.h"

#include "platform/db/database.h"
#include "platform/db/jet_sql.h"
#include "platform/db/sqlite_error.h"
#include "platform/seams/clock.h"

#include <QRegularExpression>
#include <cmath>
#include <strings.h>
#include <sqlite3.h>

namespace platform::db {

namespace {
// Joined by a space these give the stored shape, such as "2024-05-06 07:08:09". Largest unit first
// and fixed width make four-digit years sort in time order when compared as text.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");

// Compares exactly, case included, so the type names handed to coerceToParameterType() must be in
// lower case to match.
bool typeIn(const QString& type, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (type == QLatin1String(n))
            return true;
    return false;
}

QVariant textValue(sqlite3_stmt* st, int col)
{
    // The text has to be fetched before its byte count: the fetch may convert the value to UTF-8,
    // and the count then refers to the converted form.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return QString::fromUtf8(p, sqlite3_column_bytes(st, col));
}

// Dates are written and read a few times a message: the stored shape, all digits where the
// formats above put them, is built and taken apart by hand (the formats' own parser and
// printer cost more than the rest of a row). Anything else goes through the formats.
constexpr int kDigitPositions[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};

// Does no checking of its own: both characters must already be known to be digits.
int twoDigits(const QString& s, int at) { return (s[at].unicode() - '0') * 10 + (s[at + 1].unicode() - '0'); }

// The date and time of a text in the stored shape, or false when it has another.
bool splitStored(const QString& s, QDate& d, QTime& t)
{
    // The length test comes first because the others index up to position 16. Longer text is
    // accepted and what follows the 19th character is ignored, such as a fraction of a second.
    if (s.size() < 19 || s[4] != u'-' || s[7] != u'-' || (s[10] != u' ' && s[10] != u'T') || s[13] != u':'
        || s[16] != u':')
        return false;
    for (const int i : kDigitPositions)
        if (s[i] < u'0' || s[i] > u'9')
            return false;
    // True means only that the shape fits. Month 13 still returns true but leaves an invalid
    // QDate, so the caller has to test both values.
    d = QDate(twoDigits(s, 0) * 100 + twoDigits(s, 2), twoDigits(s, 5), twoDigits(s, 8));
    t = QTime(twoDigits(s, 11), twoDigits(s, 14), twoDigits(s, 17));
    return true;
}

// Fills the field from its right end and pads with zeros: 7 in two places gives "07". The value
// must not be negative, and digits that do not fit are dropped.
void putDigits(char16_t* out, int value, int count)
{
    for (int i = count - 1; i >= 0; --i, value /= 10)
        out[i] = char16_t(u'0' + value % 10);
}
}  // namespace

QString dateToStorage(const QDateTime& dt)
{
    // The empty text for an invalid date is what storageValue() recognises and turns into Null.
    if (!dt.isValid())
        return {};
    const QDate d = dt.date();
    const QTime t = dt.time();
    // The hand-built form has room for exactly four year digits, so other years go through the
    // formats.
    if (d.year() < 1000 || d.year() > 9999)
        return d.toString(kDateFormat) + u' ' + t.toString(kTimeFormat);
    // The buffer starts uninitialized, so each of its 19 places must be written below: 14 digits
    // and 5 separators.
    QString out(19, Qt::Uninitialized);
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    putDigits(p, d.year(), 4);
    p[4] = u'-';
    putDigits(p + 5, d.month(), 2);
    p[7] = u'-';
    putDigits(p + 8, d.day(), 2);
    p[10] = u' ';
    putDigits(p + 11, t.hour(), 2);
    p[13] = u':';
    putDigits(p + 14, t.minute(), 2);
    p[16] = u':';
    putDigits(p + 17, t.second(), 2);
    return out;
}

QDateTime dateFromStorage(const QString& s)
{
    QDate sd;
    QTime st;
    // Once the shape fits, the answer is final: "2023-02-30" gives an invalid date and is not
    // tried again through the formats.
    if (splitStored(s, sd, st))
        return sd.isValid() && st.isValid() ? platform::local_wall_time(sd, st) : QDateTime();
    const QDate d = QDate::fromString(s.left(10), kDateFormat);
    if (!d.isValid())
        return {};
    // A date without a time reads as midnight. Apart from this length, a text needs a full time
    // after a space or a T.
    if (s.size() == 10)
        return platform::local_wall_time(d, QTime(0, 0));
    if (s.size() < 19 || (s[10] != u' ' && s[10] != u'T'))
        return {};
    const QTime t = QTime::fromString(s.mid(11, 8), kTimeFormat);
    if (!t.isValid())
        return {};
    // A time the local clock skips (written in another zone, or by hand) reads as the first
    // minute after the gap rather than as no time at all.
    return platform::local_wall_time(d, t);
}

// The midnight part makes a plain date equal, as text, to a date and time stored at midnight.
QString dateOnlyToStorage(const QDate& d)
{
    return d.isValid() ? d.toString(kDateFormat) + QStringLiteral(" 00:00:00") : QString();
}
// A time needs some day to fit the stored shape and gets 1899-12-30, day number 0 for the date
// functions.
QString timeToStorage(const QTime& t)
{
    return t.isValid() ? QStringLiteral("1899-12-30 ") + t.toString(kTimeFormat) : QString();
}

QDateTime parseDateText(const QString& s)
{
    // The stored shape is tried first; only other texts go to jetDateLiteral(). Its answer is read
    // by the same parser, and an empty answer gives an invalid date.
    QDateTime dt = dateFromStorage(s.trimmed());
    if (dt.isValid())
        return dt;
    const QString lit = jetDateLiteral(s);
    return lit.isEmpty() ? QDateTime() : dateFromStorage(lit);
}

// Converts a value to the declared type of its parameter. It raises no error itself: a value that
// cannot be converted, or a type not listed, comes back unchanged.
QVariant coerceToParameterType(const QVariant& v, const QString& type)
{
    if (!v.isValid() || v.isNull() || type.isEmpty())
        return v;
    // Only the word before the first space counts, so "text (50)" is matched as "text".
    const QString t = type.section(u' ', 0, 0);
    if (typeIn(t, {"bit", "yesno", "logical", "logical1", "boolean"})) {
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            // The words are tested before the number, since neither reads as one. A numeric text
            // follows the zero rule, so "5" gives -1, and other text stays as it is.
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                return qlonglong(-1);
            if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return qlonglong(0);
            bool ok = false;
            const double d = s.toDouble(&ok);
            return ok ? qlonglong(d != 0 ? -1 : 0) : v;
        }
        return qlonglong(v.toBool() ? -1 : 0);
    }
    if (typeIn(t,
               {"long", "integer", "int", "int4", "short", "smallint", "integer2", "integer4", "byte", "tinyint",
                "integer1", "counter", "autoincrement"})) {
        if (v.typeId() == QMetaType::Bool)
            return qlonglong(v.toBool() ? -1 : 0);
        bool ok = false;
        const double d = v.toDouble(&ok);
        // Halves round to the even neighbour, as in the SQL functions: "2.5" gives 2 and "3.5"
        // gives 4.
        return ok ? QVariant(qlonglong(std::nearbyint(d))) : v;
    }
    if (typeIn(t,
               {"double", "float", "float8", "ieeedouble", "number", "numeric", "single", "float4", "ieeesingle",
                "real", "currency", "money", "decimal"})) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QVariant(d) : v;
    }
    if (typeIn(t, {"datetime", "date", "time", "timestamp"})) {
        // Only text is converted. A number or an existing date passes as it is, and so does text
        // that does not read as a date.
        if (v.typeId() == QMetaType::QString) {
            const QDateTime dt = parseDateText(v.toString());
            return dt.isValid() ? QVariant(dt) : v;
        }
        return v;
    }
    if (typeIn(t,
               {"text", "char", "varchar", "string", "alphanumeric", "character", "nchar", "ntext", "memo", "longtext",
                "longchar", "note", "binary", "varbinary"})) {
        // Bytes stay bytes, since toString() would decode them as text. Other values take their
        // storage form first, so true becomes "-1" and a date its stored text.
        if (v.typeId() == QMetaType::QByteArray)
            return v;
        return storageValue(v).toString();
    }
    return v;
}

// Gives the one form in which values are written. Running it on its own result changes nothing, so
// callers need not know whether a value has been through it. An invalid date or time becomes Null.
QVariant storageValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool: return qlonglong(v.toBool() ? -1 : 0);
    case QMetaType::QDateTime: {
        const QString s = dateToStorage(v.toDateTime());
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case QMetaType::QDate: {
        const QString s = dateOnlyToStorage(v.toDate());
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case QMetaType::QTime: {
        const QString s = timeToStorage(v.toTime());
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    default: return v;
    }
}

// Binds one parameter; SQLite counts index from 1. With like set, a value bound as text is first
// rewritten by likePattern(), while numbers, bytes and Null are bound as usual.
void bindValue(sqlite3_stmt* st, int index, const QVariant& value, bool like)
{
    const QVariant v = storageValue(value);
    int rc = SQLITE_OK;
    if (!v.isValid()) {
        rc = sqlite3_bind_null(st, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar: rc = sqlite3_bind_int64(st, index, v.toLongLong()); break;
        case QMetaType::Double:
        case QMetaType::Float: rc = sqlite3_bind_double(st, index, v.toDouble()); break;
        case QMetaType::QByteArray: {
            // This array is gone before the statement runs, so SQLITE_TRANSIENT has SQLite take
            // its own copy. The text below needs the same.
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob64(st, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // An empty text stays an empty text: constData() of an empty array is "", never null.
            const QByteArray u = (like ? likePattern(v.toString()) : v.toString()).toUtf8();
            rc = sqlite3_bind_text64(st, index, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        throw sqliteError(sqlite3_db_handle(st), rc);
}

ColumnKind columnKind(sqlite3_stmt* st, int col)
{
    // Asked for every column of every row set opened: the declared type is looked at in place.
    const char* decl = sqlite3_column_decltype(st, col);
    // SQLite reports a declared type only for a result column that comes straight from a table
    // column. Expressions give null here.
    if (!decl)
        return ColumnKind::Plain;
    // Compares only the beginning and ignores case. The second test needs all of "DATETIME", so a
    // column declared just DATE is Plain.
    if (strncasecmp(decl, "BOOLEAN", 7) == 0)
        return ColumnKind::Boolean;
    if (strncasecmp(decl, "DATETIME", 8) == 0)
        return ColumnKind::Date;
    return ColumnKind::Plain;
}

// Looks up the kind on each call. A loop over many rows can get it once from columnKind() and use
// the overload below.
QVariant columnValue(sqlite3_stmt* st, int col) { return columnValue(st, col, columnKind(st, col)); }

QVariant columnValue(sqlite3_stmt* st, int col, ColumnKind kind)
{
    const int type = sqlite3_column_type(st, col);
    if (kind == ColumnKind::Boolean) {
        // A Boolean field never reads as Null. A table column may refuse Null, but an outer join
        // without a match still delivers one.
        if (type == SQLITE_NULL)
            return false;
        // The words need their own test because SQLite converts "true" to the number 0. After
        // that, anything but zero is true, so both -1 and 1 are.
        if (type == SQLITE_TEXT) {
            const QString s = textValue(st, col).toString().trimmed();
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                return true;
            if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return false;
        }
        return sqlite3_column_double(st, col) != 0;
    }
    switch (type) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(st, col));
    case SQLITE_FLOAT: return sqlite3_column_double(st, col);
    case SQLITE_BLOB: {
        // As with text, the pointer is fetched before the size.
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st, col));
        return QByteArray(p, sqlite3_column_bytes(st, col));
    }
    default: break;
    }
    const QString s = textValue(st, col).toString();
    // A date field reads as a date. An expression (Max, Now, DateAdd...) has no declared type and
    // reads as its text, which QVariant::toDateTime() still turns into the date.
    if (kind == ColumnKind::Date) {
        // Text in a date column that does not read as a date is returned as text, so the content
        // is not lost. Numbers in such a column were already returned above.
        const QDateTime dt = dateFromStorage(s);
        if (dt.isValid())
            return dt;
    }
    return s;
}

// SQLite values carry no declared type, so a function sees a Boolean as a number and a date as its
// stored text.
QVariant argumentValue(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return qlonglong(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
        return QByteArray(p, sqlite3_value_bytes(v));
    }
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return QString::fromUtf8(p, sqlite3_value_bytes(v));
    }
    }
}

// A quote inside the name is doubled, as SQL requires: a"b becomes "a""b".
QString quoteName(const QString& name)
{
    QString r = name;
    r.replace(u'"', QStringLiteral("\"\""));
    return u'"' + r + u'"';
}

// Writes a field as one column of a CREATE TABLE statement. SQLite does not enforce these types'
// limits by itself, so sizes and ranges are added as named CHECK constraints. A Byte field gets
// TINYINT and a check BETWEEN 0 AND 255.
QString columnDeclaration(const FieldDef& f)
{
    const QString n = quoteName(f.name);
    auto range = [&](const char* type, qint64 lo, qint64 hi) {
        return QStringLiteral("%1 %2 CONSTRAINT %3 CHECK (%1 BETWEEN %4 AND %5)")
            .arg(n, QLatin1String(type), quoteName(rangeCheckName(f.name)))
            .arg(lo)
            .arg(hi);
    };
    switch (f.type) {
    case FieldType::Text: {
        // A size of zero or less means none was given, and 255 is used.
        const int size = f.size > 0 ? f.size : 255;
        return QStringLiteral("%1 TEXT(%2) COLLATE NOCASE CONSTRAINT %3 CHECK (length(%1) <= %2)")
            .arg(n)
            .arg(size)
            .arg(quoteName(sizeCheckName(f.name)));
    }
    // The missing size is the only thing that tells a Memo from a Text when fieldFromDeclaration()
    // reads the type back.
    case FieldType::Memo: return n + QStringLiteral(" TEXT COLLATE NOCASE");
    // A Boolean never holds Null: left out of an insert, or set to Null, it holds False.
    case FieldType::Boolean: return n + QStringLiteral(" BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0");
    case FieldType::Byte: return range("TINYINT", 0, 255);
    case FieldType::Integer: return range("SMALLINT", -32768, 32767);
    case FieldType::Long: return range("INTEGER", -2147483648LL, 2147483647LL);
    case FieldType::Double: return n + QStringLiteral(" DOUBLE");
    case FieldType::Date: return n + QStringLiteral(" DATETIME");
    // SQLite accepts AUTOINCREMENT only after exactly INTEGER PRIMARY KEY, so this type has no
    // range check and shares its type word with Long.
    case FieldType::AutoLong: return n + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    }
    return n;
}

// Reverses columnDeclaration() from the declared type alone, so "TEXT(50)" gives a Text of size 50
// and "TEXT" a Memo. Exact words are tested first; the looser tests below them run only for other
// declarations.
FieldInfo fieldFromDeclaration(const QString& name, const QString& declaredType, bool primaryKey)
{
    const QString d = declaredType.trimmed().toUpper();
    static const QRegularExpression sized(QStringLiteral(R"(^TEXT\s*\(\s*(\d+)\s*\)$)"));
    if (const auto m = sized.match(d); m.hasMatch())
        return {name, FieldType::Text, m.captured(1).toInt()};
    if (d == u"TEXT")
        return {name, FieldType::Memo, 0};
    if (d == u"BOOLEAN")
        return {name, FieldType::Boolean, 0};
    if (d == u"TINYINT")
        return {name, FieldType::Byte, 0};
    if (d == u"SMALLINT")
        return {name, FieldType::Integer, 0};
    // The declared type is INTEGER for both kinds, so only the key flag tells a counter from a
    // Long.
    if (d == u"INTEGER")
        return {name, primaryKey ? FieldType::AutoLong : FieldType::Long, 0};
    if (d == u"DOUBLE")
        return {name, FieldType::Double, 0};
    if (d == u"DATETIME")
        return {name, FieldType::Date, 0};
    // Not a layout this code wrote: go by SQLite's affinity rules.
    if (d.contains(u"INT"))
        return {name, FieldType::Long, 0};
    // These tests depend on their order: a type containing INT has already been taken as Long
    // above. What matches none of them, such as VARCHAR(20), becomes a Memo.
    if (d.contains(u"REAL") || d.contains(u"FLOA") || d.contains(u"DOUB"))
        return {name, FieldType::Double, 0};
    if (d.contains(u"DATE") || d.contains(u"TIME"))
        return {name, FieldType::Date, 0};
    if (d.contains(u"BOOL"))
        return {name, FieldType::Boolean, 0};
    return {name, FieldType::Memo, 0};
}

// Finds a field's position, or -1 if there is none. Plain names go first and the first match wins,
// so of two columns with the same name only a qualified name can reach the second. Both lists must
// be in the same order, as the result may come from either.
int fieldIndex(const QStringList& names, const QStringList& qualified, const QString& name)
{
    // A row's fields are asked for by name many times a message: a name of another length is
    // passed over without comparing its letters (folding the case keeps the length).
    const auto same = [&name](const QString& n) {
        return n.size() == name.size() && n.compare(name, Qt::CaseInsensitive) == 0;
    };
    for (int i = 0; i < names.size(); ++i)
        if (same(names[i]))
            return i;
    // Names with a point are looked for among the plain names as well, since a column name may
    // itself contain one.
    if (name.contains(u'.')) {
        for (int i = 0; i < qualified.size(); ++i)
            if (same(qualified[i]))
                return i;
    }
    return -1;
}

void raiseMissingField(const QString& name)
{
    throw DbError(Condition::MissingField, QStringLiteral("Item not found in this collection: '%1'.").arg(name));
}

}  // namespace platform::db
