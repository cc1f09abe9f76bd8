#include "twpdial/engine/wire_id.h"

#include <QList>
#include <optional>

namespace twpdial {

namespace {

// The first code point outside printable ASCII, or none.
std::optional<char32_t> uncarried(const QString& text)
{
    const QList<uint> points = text.toUcs4();
    for (const uint point : points)
        if (point < 32 || point > 126)
            return char32_t(point);
    return std::nullopt;
}

}  // namespace

WireId WireId::encode(const QString& what, const QString& text, const QString& carrier)
{
    WireId id;
    if (const std::optional<char32_t> c = uncarried(text)) {
        const char32_t character = *c;
        id.m_problem = QStringLiteral("The %1 \"%2\" holds \"%3\" (U+%4), which %5 cannot carry")
                           .arg(what, text, QString::fromUcs4(&character, 1),
                                QStringLiteral("%1").arg(uint(character), 4, 16, QLatin1Char('0')).toUpper(), carrier);
        return id;
    }
    id.m_bytes = text.toLatin1();
    return id;
}

WireId WireId::encodeSecret(const QString& what, const QString& text, const QString& carrier)
{
    WireId id;
    if (uncarried(text)) {
        id.m_problem =
            QStringLiteral("The %1 holds a character beyond printable ASCII, which %2 cannot carry").arg(what, carrier);
        return id;
    }
    id.m_bytes = text.toLatin1();
    return id;
}

QString refused_identifier(const QString& what, const QString& text, char32_t character, const QString& carrier)
{
    return QStringLiteral("The %1 \"%2\" holds \"%3\" (U+%4), which %5 cannot carry")
        .arg(what, text, QString::fromUcs4(&character, 1),
             QStringLiteral("%1").arg(uint(character), 4, 16, QLatin1Char('0')).toUpper(), carrier);
}

}  // namespace twpdial
