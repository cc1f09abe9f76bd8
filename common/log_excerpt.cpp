/*
 * Cuts text to a limit and notes how many characters were dropped; LogShare spreads one limit over
 * successive pieces.
 */
#include "common/log_excerpt.h"

namespace common {

QString omitted_note(qsizetype n) { return QStringLiteral(" ... (%1 more characters not logged)").arg(n); }

QString omitted_beyond(qsizetype size, qsizetype limit)
{
    limit = qMax<qsizetype>(0, limit);
    return size > limit ? omitted_note(size - limit) : QString();
}

QString log_excerpt(const QString& text, qsizetype limit)
{
    limit = qMax<qsizetype>(0, limit);
    if (text.size() <= limit)
        return text;
    return text.left(limit) + omitted_beyond(text.size(), limit);
}

QString LogShare::take(const QString& piece)
{
    if (m_left <= 0) {
        m_skipped += piece.size();
        return {};
    }
    const QString out = log_excerpt(piece, m_left);
    // May go below zero: with 10 left, a piece of 15 is cut to 10 with its own note for 5, so
    // m_skipped counts only later pieces.
    m_left -= piece.size();
    return out;
}

}  // namespace common
