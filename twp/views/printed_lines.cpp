#include "twp/views/printed_lines.h"

#include <algorithm>

namespace views {

std::vector<QString> printed_lines(const QString& line, int columns)
{
    const qsizetype width = std::max(1, columns);
    std::vector<QString> out;
    qsizetype at = 0;
    do {
        if (line.size() - at <= width) {
            out.push_back(line.mid(at));
            break;
        }
        // The last blank that ends a piece of the page's width (the one just past its edge too):
        // the piece ends before it, the next begins after it.
        const qsizetype blank = line.lastIndexOf(QLatin1Char(' '), at + width);
        if (blank > at) {
            out.push_back(line.mid(at, blank - at));
            at = blank + 1;
        } else {
            out.push_back(line.mid(at, width));
            at += width;
        }
    } while (at < line.size());
    return out;
}

}  // namespace views
