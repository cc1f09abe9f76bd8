#include "common/log_excerpt.h"

namespace tw {

QString omitted_note(qsizetype n)
{
    return QStringLiteral(" ... (%1 more characters not logged)").arg(n);
}

QString log_excerpt(const QString& text, qsizetype limit)
{
    limit = qMax<qsizetype>(0, limit);
    if (text.size() <= limit)
        return text;
    return text.left(limit) + omitted_note(text.size() - limit);
}

QString LogShare::take(const QString& piece)
{
    if (m_left <= 0) {
        m_skipped += piece.size();
        return {};
    }
    const QString out = log_excerpt(piece, m_left);
    m_left -= piece.size();
    return out;
}

}  // namespace tw
