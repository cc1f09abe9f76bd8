#include "twp/views/find_rows.h"

namespace views {

int find_row(int count, const std::function<QString(int)>& text, int selected, const QString& needle,
             FindDirection direction)
{
    // Only the case folds: the text is otherwise taken as typed, blanks included.
    const QString wanted = needle.toLower();
    const bool next = direction == FindDirection::Next;
    const int step = next ? 1 : -1;
    int row = selected >= 0 ? selected + step : (next ? 0 : count - 1);
    // An empty text occurs in every row but an empty one.
    for (; row >= 0 && row < count; row += step) {
        const QString t = text(row);
        if (!t.isEmpty() && t.toLower().contains(wanted))
            return row;
    }
    return -1;
}

}  // namespace views
