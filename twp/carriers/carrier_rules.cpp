/*
 * Reads, corrects and checks the texts typed into the carrier editor. Two readers turn text into a
 * number, one strict and tied to the regional format, the other taking what it can from the front;
 * rangeOf() says which reader and which bounds belong to a field. rangeRule() uses them to correct
 * a box, and storedNumber() uses them to produce the integer for the row or to refuse. The
 * functions keep no state between calls.
 */
#include "twp/carriers/carrier_rules.h"

#include <QLocale>
#include <cfenv>
#include <cmath>
#include <cstdlib>

namespace carriers {

QString cutRule(const QString& text, int n) { return text.trimmed().left(n); }

std::optional<double> wholeTextReading(const QString& text)
{
    bool ok = false;
    const double d = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

double leadingNumberReading(const QString& text)
{
    // Blanks, tabs and line feeds are skipped wherever they stand, as a typed "1 000" reads 1000.
    QByteArray number;
    // The states follow the parts of a number in order, and the first character that does not fit
    // ends the reading: "12abc" gives 12 and "--5" gives 0.
    enum { Sign, Whole, Fraction, ExpSign, Exponent } state = Sign;
    int expMark = -1;  // where the exponent began, to drop an exponent without digits
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\n')
            continue;
        // Characters outside ASCII become a zero byte, which no branch accepts, so they end the
        // number.
        const char ch = c.unicode() < 128 ? char(c.unicode()) : '\0';
        if (state == Sign && (ch == '+' || ch == '-')) {
            number += ch;
            state = Whole;
        } else if ((state == Sign || state == Whole || state == Fraction) && ch >= '0' && ch <= '9') {
            number += ch;
            if (state == Sign)
                state = Whole;
        } else if ((state == Sign || state == Whole) && ch == '.') {
            number += ch;
            state = Fraction;
        } else if ((state == Whole || state == Fraction) && (ch == 'e' || ch == 'E' || ch == 'd' || ch == 'D')) {
            expMark = int(number.size());
            // "d" is accepted as an exponent mark too but written as "e", the form strtod knows:
            // "1d3" reads 1000.
            number += 'e';
            state = ExpSign;
        } else if (state == ExpSign && (ch == '+' || ch == '-')) {
            number += ch;
            state = Exponent;
        } else if ((state == ExpSign || state == Exponent) && ch >= '0' && ch <= '9') {
            number += ch;
            state = Exponent;
        } else {
            break;
        }
    }
    // "1e" and "1e+" are cut back to "1". The buffer cannot be empty here, because setting expMark
    // also appended the "e".
    if (expMark >= 0 && !std::isdigit(static_cast<unsigned char>(number.back())))
        number.truncate(expMark);
    const double d = std::strtod(number.constData(), nullptr);
    // An overflow stays infinite with its sign, so it still compares as outside a range:
    // rangeRule() turns the priority "1e999" into "30000".
    return std::isfinite(d) ? d : (d > 0 ? HUGE_VAL : -HUGE_VAL);
}

// Priority alone is read by its leading number, so "5x" counts as 5 there but is refused as Max
// Chars.
const Range& rangeOf(RangeKind kind)
{
    static const Range priority{Reading::LeadingNumber, 1, 30000, QStringLiteral("Priority")};
    static const Range maxChars{Reading::WholeText, 1, 6000, QStringLiteral("Max Chars")};
    static const Range msgLimit{Reading::WholeText, 0, 255, QStringLiteral("Msg Limit")};
    static const Range baud{Reading::WholeText, 1, 230400, QStringLiteral("Baud")};
    static const Range port{Reading::WholeText, 1, 65535, QStringLiteral("Port")};
    switch (kind) {
    case RangeKind::Priority: return priority;
    case RangeKind::MaxChars: return maxChars;
    case RangeKind::MsgLimit: return msgLimit;
    case RangeKind::Baud: return baud;
    case RangeKind::Port: break;
    }
    return port;
}

static std::optional<double> readingOf(const QString& text, Reading r)
{
    if (r == Reading::LeadingNumber)
        return leadingNumberReading(text);
    return wholeTextReading(text);
}

QString rangeRule(const QString& text, RangeKind kind)
{
    const Range& range = rangeOf(kind);
    QString t = text.trimmed();
    // An unreadable priority reads as 0 and becomes "1", whereas an unreadable Max Chars has no
    // value and passes through both tests untouched.
    auto value = readingOf(t, range.reading);
    if (value && *value < range.lower)
        t = QString::number(qint64(range.lower));
    value = readingOf(t, range.reading);
    if (value && *value > range.upper)
        t = QString::number(qint64(range.upper));
    return t;
}

std::optional<int> storedNumber(const QString& text, RangeKind kind)
{
    const Range& range = rangeOf(kind);
    const auto value = readingOf(text, range.reading);
    // The bounds are tested before rounding, so 0.6 is refused as Max Chars although it would
    // round to 1. As the bounds are whole numbers, rounding cannot leave the range afterwards.
    if (!value || *value < range.lower || *value > range.upper)
        return std::nullopt;
    // nearbyint rounds in the current mode, to nearest with halves to even unless changed.
    const int old = std::fegetround();
    // Sets the mode for one rounding and then restores the caller's: 2.5 is stored as 2 and 3.5 as
    // 4.
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(*value);
    std::fesetround(old);
    return int(rounded);
}

QString smtpAuthAfterCredentials(const QString& authType, const QString& boxText)
{
    // Works in one direction only: emptying the box again does not bring "None" back.
    if (!boxText.isEmpty() && authType == QLatin1String("None"))
        return QStringLiteral("Standard");
    return authType;
}

// An empty name passes, so the caller has to test for that itself, as checkPage() does.
bool isValidCarrierName(const QString& name)
{
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'.'
            || u == u'-' || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace carriers
