#pragma once
// The search of the Find window over the rows of a list: case-blind substring, forward or backward
// from the selected row, never wrapping around.
#include <QString>
#include <functional>

namespace views {

enum class FindDirection { Next, Prev };

// The row to select, or -1 when no row from the start on holds the text. selected is the first
// selected row (-1: none); Next starts after it (or at the first row), Prev before it (or at the
// last row). text(row) gives a row's text.
int find_row(int count, const std::function<QString(int)>& text, int selected, const QString& needle,
             FindDirection direction);

}  // namespace views
