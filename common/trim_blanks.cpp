/*
 * Scans inward from both ends past space characters; a text of nothing but blanks comes back
 * empty.
 */
#include "common/trim_blanks.h"

namespace common {

QString trim_blanks(const QString& text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && text.at(e - 1) == QLatin1Char(' '))
        --e;
    return text.mid(b, e - b);
}

}  // namespace common
