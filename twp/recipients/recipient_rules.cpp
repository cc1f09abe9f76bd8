/*
 * Applies the editor's rules for texts, numbers and names, and works out which pages an option
 * change is copied to. numberRule() corrects a box while storedNumber() gives the integer to save;
 * both use the same reading and the same bounds, so a clamped text is accepted by the save. The
 * two name scans share one loop and differ only in the characters they allow.
 */
#include "twp/recipients/recipient_rules.h"

#include "twp/carriers/carrier_rules.h"
#include "twp/core/text_procs.h"

#include <cmath>

namespace recipients {

// With n = 5, "  abcdef" is cut to "  abc" and gives "abc". Only the space character is trimmed;
// tabs and line breaks stay.
QString textRule(const QString& text, int n)
{
    QString t = text.left(n);
    qsizetype start = 0, end = t.size();
    while (start < end && t.at(start) == u' ')
        ++start;
    while (end > start && t.at(end - 1) == u' ')
        --end;
    return t.mid(start, end - start);
}

const NumberRange& rangeOf(NumberKind kind)
{
    static const NumberRange maxChars{10, 6000, QStringLiteral("Max Chars")};
    static const NumberRange priority{1, 30000, QStringLiteral("Priority")};
    return kind == NumberKind::MaxChars ? maxChars : priority;
}

QString numberRule(const QString& text, NumberKind kind)
{
    const NumberRange& r = rangeOf(kind);
    const double v = carriers::leadingNumberReading(text);
    if (v < r.lower)
        return QString::number(qint64(r.lower));
    if (v > r.upper)
        return QString::number(qint64(r.upper));
    return text;
}

std::optional<int> storedNumber(const QString& text, NumberKind kind)
{
    const NumberRange& r = rangeOf(kind);
    const double v = carriers::leadingNumberReading(text);
    // The range is tested before rounding, so 9.6 is refused for Max Chars although it would round
    // to 10. Written as a negation, the test also refuses a NaN.
    if (!(v >= r.lower && v <= r.upper))
        return std::nullopt;
    // 20.5 gives 20 and 21.5 gives 22.
    return int(std::nearbyint(v));  // the default rounding mode takes a half to the even neighbour
}

QString shortNameFrom(const QString& fullName) { return core::make_identifier(fullName); }

namespace {

template <class Allowed> NameScan scan(const QString& text, Allowed allowed)
{
    NameScan s{text, true};
    for (qsizetype i = 0; i < s.text.size(); ++i) {
        const char16_t c = s.text.at(i).unicode();
        // Quotes are replaced before the allowed set is asked, because neither kind is in the
        // short name set and the name would otherwise be refused.
        if (c == u'"' || c == u'\'') {
            s.text[i] = u'`';
            continue;
        }
        if (!allowed(c)) {
            s.ok = false;
            // The scan stops here, so quotes after the refused character stay as typed.
            break;
        }
    }
    return s;
}

}  // namespace

NameScan scanShortName(const QString& text, bool newName)
{
    return scan(text, [newName](char16_t c) {
        if (newName && c == u'/')
            return false;
        // The gap at 64 keeps "@" out, and 91 to 94 keeps out the brackets, the backslash and "^".
        // The backquote, 96, is allowed, so a name whose quotes were replaced passes when it is
        // scanned again.
        return (c >= 44 && c <= 63) || (c >= 65 && c <= 90) || (c >= 95 && c <= 122);
    });
}

NameScan scanFullName(const QString& text)
{
    return scan(text, [](char16_t c) { return c >= 32 && c <= 126 && c != u'(' && c != u')'; });
}

std::vector<Protocol> mirrorTargets(Option o)
{
    std::vector<Protocol> out;
    if (o == Option::SendSubject)
        return out;
    // Counting through the enum gives page order, and it relies on the protocol values running
    // from 0 without gaps.
    for (int i = 0; i < kProtocolCount; ++i) {
        const Protocol p = Protocol(i);
        if (!hasOption(p, o))
            continue;
        if (o == Option::StripSender && p == Protocol::Tone)
            continue;  // a source, never a target
        out.push_back(p);
    }
    return out;
}

}  // namespace recipients
