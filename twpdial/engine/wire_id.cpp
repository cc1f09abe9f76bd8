/*
 * Turns an identifier into the bytes for a peer, or into the sentence that explains why it cannot
 * go. The public encode and encodeSecret overloads without a rule pass a default WireRule to the
 * full ones. Those test for a missing required value, let uncarried look for the first character
 * the rule refuses, and call wire_bytes when it finds none. A WireId therefore leaves here with a
 * problem or with its bytes, not both, and ok() reads only the problem.
 */
#include "twpdial/engine/wire_id.h"

#include "twpdial/engine/engine_log.h"

#include <QChar>
#include <optional>

namespace twpdial {

namespace {

// The code points of a text; a lone surrogate stands as itself.
template <class Visit> bool each_point(const QString& text, Visit visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        char32_t point = c.unicode();
        // A valid pair is visited as one code point and ++i steps over its second half, so U+1F600
        // gives one visit for two QChars. An unpaired half falls through with its own value, which
        // lets uncarried refuse it.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            point = QChar::surrogateToUcs4(c, text.at(++i));
        if (!visit(point))
            return false;
    }
    return true;
}

bool control(char32_t point) { return point < 32 || (point >= 127 && point <= 159); }

// The first code point the rule does not let through, or none.
std::optional<char32_t> uncarried(const QString& text, const WireRule& rule)
{
    std::optional<char32_t> found;
    each_point(text, [&](char32_t point) {
        const bool ascii = point >= 32 && point <= 126;
        const bool carried = rule.unicode
            ? !control(point) && !QChar::isSurrogate(point) && point != 0xfffe && point != 0xffff
            : ascii;
        // The ascii test comes first because the cast to char16_t would cut a larger code point
        // down to another character. It also means that a character beyond ASCII listed in refused
        // has no effect.
        if (carried && !(ascii && rule.refused.contains(QChar(char16_t(point)))))
            return true;
        found = point;
        return false;
    });
    return found;
}

QByteArray wire_bytes(const QString& text, const WireRule& rule)
{
    // Must run after uncarried has found nothing: without unicode only 32 to 126 are left by then,
    // so toLatin1 replaces no character.
    return rule.unicode ? text.toUtf8() : text.toLatin1();
}

}  // namespace

QString shown_identifier(const QString& text)
{
    QString out;
    out.reserve(text.size());
    each_point(text, [&](char32_t point) {
        if (!keptInLog(point))
            out += QLatin1Char('<') + codePointName(point) + QLatin1Char('>');
        else
            out += QString::fromUcs4(&point, 1);
        return true;
    });
    return out;
}

QString refused_identifier(const QString& what, const QString& text, char32_t character, const QString& carrier)
{
    const QString holds = keptInLog(character)
        ? QStringLiteral("\"%1\" (%2)").arg(QString::fromUcs4(&character, 1), codePointName(character))
        : (control(character) ? QStringLiteral("the control character ") : QStringLiteral("the character "))
            + codePointName(character);
    // All four values go into one arg call, which fills the places in a single pass, so an
    // identifier that itself holds "%3" is shown as it is.
    return QStringLiteral("The %1 \"%2\" holds %3, which %4 cannot carry")
        .arg(what, shown_identifier(text), holds, carrier);
}

WireId WireId::encode(const QString& what, const QString& text, const QString& carrier)
{
    return encode(what, text, carrier, WireRule{});
}

WireId WireId::encode(const QString& what, const QString& text, const QString& carrier, const WireRule& rule)
{
    WireId id;
    if (rule.required && text.isEmpty())
        id.m_problem = QStringLiteral("The %1 is empty").arg(what);
    else if (const std::optional<char32_t> c = uncarried(text, rule))
        id.m_problem = refused_identifier(what, text, *c, carrier);
    else
        id.m_bytes = wire_bytes(text, rule);
    return id;
}

WireId WireId::encodeSecret(const QString& what, const QString& text, const QString& carrier)
{
    return encodeSecret(what, text, carrier, WireRule{});
}

WireId WireId::encodeSecret(const QString& what, const QString& text, const QString& carrier, const WireRule& rule)
{
    WireId id;
    if (rule.required && text.isEmpty()) {
        id.m_problem = QStringLiteral("The %1 is empty").arg(what);
    } else if (const std::optional<char32_t> c = uncarried(text, rule)) {
        // The kind of character tells what to mend without showing any of the secret.
        QString kind;
        // Control is tested first, so 127 is named as a control character although it is also
        // above 126. The last branch is left with the rule's refused printable characters and,
        // under unicode, lone surrogates, U+FFFE and U+FFFF.
        if (control(*c))
            kind = QStringLiteral("a control character (%1)").arg(codePointName(*c));
        else if (!rule.unicode && *c > 126)
            kind = QStringLiteral("a character beyond printable ASCII");
        else
            kind = QStringLiteral("a character it may not hold");
        id.m_problem = QStringLiteral("The %1 holds %2, which %3 cannot carry").arg(what, kind, carrier);
    } else {
        id.m_bytes = wire_bytes(text, rule);
    }
    return id;
}

}  // namespace twpdial
