/*
 * Cuts a text around its first delimiter; both cutters share one 1-based position, where 0 means
 * absent.
 */
#include "common/delimited_text.h"

namespace common {

qsizetype delimiter_position(const QString& text, const QString& delim)
{
    if (text.isEmpty())
        return 0;
    return text.indexOf(delim, 0, Qt::CaseSensitive) + 1;
}

QString before_delimiter(const QString& text, const QString& delim, const QString& dflt)
{
    const qsizetype p = delimiter_position(text, delim);
    return p > 1 ? text.left(p - 1) : dflt;
}

QString after_delimiter(const QString& text, const QString& delim, const QString& dflt)
{
    const qsizetype p = delimiter_position(text, delim);
    if (p == 0 || p == text.size())
        return dflt;
    // For "a::b" and "::", p is 2, so 4 - 2 - 2 + 1 = 1 character remains, "b".
    return text.right(text.size() - p - delim.size() + 1);
}

}  // namespace common
