#include "common/setting_values.h"

#include "platform/text/ansi_text.h"
#include "platform/seams/tw_error.h"

#include <charconv>
#include <cmath>
#include <string>

namespace common {

namespace {

bool isNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

[[noreturn]] void overflow() { throw platform::TwError(platform::err::Overflow, QStringLiteral("Overflow")); }

// A number split into its parts, ready for a locale-independent conversion.
struct NumberText {
    bool negative = false;
    std::string intDigits;
    std::string fracDigits;
    bool hasExponent = false;
    bool negativeExponent = false;
    std::string expDigits;
};

// Reads a number from the start of s at *pos: [sign] digits [. digits] [(E|D) [sign] digits].
// An exponent letter that no digit follows is not part of the number. False when no digit of a
// mantissa was found; *pos is left after the last character used.
bool scanNumber(const QString& s, int* pos, NumberText* n)
{
    int i = *pos;
    const int len = int(s.size());
    if (i < len && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        n->negative = s[i] == QLatin1Char('-');
        ++i;
    }
    while (i < len && isDigit(s[i]))
        n->intDigits += char(s[i++].unicode());
    if (i < len && s[i] == QLatin1Char('.')) {
        ++i;
        while (i < len && isDigit(s[i]))
            n->fracDigits += char(s[i++].unicode());
    }
    // Either side of the point may be missing, so "5." and ".5" are numbers, while "-" and "." are
    // not.
    if (n->intDigits.empty() && n->fracDigits.empty())
        return false;
    if (i < len) {
        const QChar e = s[i].toUpper();
        if (e == QLatin1Char('E') || e == QLatin1Char('D')) {
            // j looks ahead and i follows only when a digit is found, so "12days" ends at 12
            // although d is an exponent letter, while "1D3" is 1000.
            int j = i + 1;
            bool neg = false;
            if (j < len && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-'))) {
                neg = s[j] == QLatin1Char('-');
                ++j;
            }
            if (j < len && isDigit(s[j])) {
                n->hasExponent = true;
                n->negativeExponent = neg;
                while (j < len && isDigit(s[j]))
                    n->expDigits += char(s[j++].unicode());
                i = j;
            }
        }
    }
    *pos = i;
    return true;
}

// Puts the parts together again in the form from_chars reads, ".5D2" as "0.5e2", and applies the
// sign at the end.
double toDouble(const NumberText& n)
{
    std::string text = (n.intDigits.empty() ? std::string("0") : n.intDigits);
    if (!n.fracDigits.empty())
        text += '.' + n.fracDigits;
    if (n.hasExponent)
        text += std::string("e") + (n.negativeExponent ? "-" : "") + n.expDigits;
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: decide by the order of magnitude.
        const auto firstNonZero = n.intDigits.find_first_not_of('0');
        // Counts the digits before the point without leading zeros, then adds the exponent:
        // "1e400" gives 401 and becomes infinity, "1e-400" gives -399 and becomes 0.
        long magnitude = firstNonZero == std::string::npos ? 0 : long(n.intDigits.size() - firstNonZero);
        if (n.hasExponent) {
            // Seven or more exponent digits count as a million, which keeps stol from throwing on
            // one too long.
            const long e = n.expDigits.size() > 6 ? 1000000 : std::stol(n.expDigits);
            magnitude += n.negativeExponent ? -e : e;
        }
        value = magnitude > 0 ? HUGE_VAL : 0.0;
    }
    return n.negative ? -value : value;
}

}  // namespace

QVariant null_to_empty(const QVariant& value)
{
    return isNullValue(value) ? QVariant(QString(QLatin1String(""))) : value;
}

QString setting_text_form(const QVariant& value)
{
    if (isNullValue(value))
        return QString(QLatin1String(""));
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (d == 0)
            return QStringLiteral("0");  // also for -0
        // Shortest text that reads back as the same number, never in exponent form.
        char buf[400];
        // In fixed form the largest double takes 309 digits and the tiniest fewer than 330
        // characters, so the buffer holds them.
        const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
        if (r.ec != std::errc())
            return QString::number(d, 'g', 17);
        return QString::fromLatin1(buf, int(r.ptr - buf));
    }
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar: return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: return QString::number(value.toULongLong());
    default: return value.toString();
    }
}

// Blanks go before the scan, so what they separate joins: "1 000" is 1000, and "3 d 2" becomes
// "3d2", which is 300.
double read_number_lenient(const QString& text)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n'))
            s += c;
    int pos = 0;
    NumberText n;
    if (!scanNumber(s, &pos, &n))
        return 0.0;
    return toDouble(n);
}

// Blanks are dropped only at the ends, so in "1 000" the scan stops at the inner blank and the
// reading fails; *out is written only on success.
bool read_number_strict(const QString& text, double* out)
{
    int begin = 0;
    int end = int(text.size());
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    const QString core = text.mid(begin, end - begin);
    int pos = 0;
    NumberText n;
    if (!scanNumber(core, &pos, &n) || pos != int(core.size()))
        return false;
    *out = toDouble(n);
    return true;
}

std::int32_t round_to_long(double value)
{
    // nearbyint rounds in the current mode, which is round-to-nearest-even.
    const double r = std::nearbyint(value);
    // Checked after rounding, so 2147483647.4 passes and 2147483647.5 overflows. The negated form
    // also catches NaN, for which both comparisons are false.
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        overflow();
    return std::int32_t(r);
}

QString decode_escapes(const QString& text)
{
    QString s = text;
    int from = 0;
    for (;;) {
        const int at = int(s.indexOf(QLatin1Char('\\'), from));
        // When fewer than three characters follow this backslash, later ones have fewer still, so
        // the rest stays as written.
        if (at < 0 || int(s.size()) - at - 1 < 3)
            return s;
        // The three characters need not be digits: "\065" gives A, but in "C:\temp" the "tem"
        // reads as 0 and the result is "C:", the character of code 0 and "p".
        const double code = std::nearbyint(read_number_lenient(s.mid(at + 1, 3)));
        if (!(code >= 0 && code <= 255))
            throw platform::TwError(platform::err::InvalidArgument,
                                    QStringLiteral("Invalid procedure call or argument"));
        s.replace(at, 4, platform::ansi_char(static_cast<unsigned char>(code)));
        from = at + 1;  // never decode the character just inserted
    }
}

QString setting_value_text(const QVariant& value)
{
    if (isNullValue(value))
        return QString(QLatin1String(""));
    return decode_escapes(setting_text_form(value));
}

// Goes through the text form, so true is read from "-1" and gives -1. Escapes are not decoded
// here.
std::int32_t setting_value_long(const QVariant& value)
{
    if (isNullValue(value))
        return 0;
    return round_to_long(read_number_lenient(setting_text_form(value)));
}

// A number keeps its value, so "2" gives 2 and not -1. The words "True" and "False" stored as
// text, or a text of blanks alone, raise the type mismatch.
std::int32_t setting_value_flag(const QVariant& value)
{
    if (isNullValue(value))
        return 0;
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? -1 : 0;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString text = value.toString();
        if (text.isEmpty())
            return 0;
        double d = 0;
        if (!read_number_strict(text, &d))
            throw platform::TwError(kTypeMismatch, QStringLiteral("Type mismatch"));
        return round_to_long(d);
    }
    case QMetaType::Double:
    case QMetaType::Float: return round_to_long(value.toDouble());
    default: {
        // Whole numbers: a double holds every value that could fit 32 bits exactly.
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            throw platform::TwError(kTypeMismatch, QStringLiteral("Type mismatch"));
        return round_to_long(d);
    }
    }
}

}  // namespace common
