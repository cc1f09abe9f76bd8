#pragma once
// How a line wider than the page goes on over the next printed lines: broken at a blank, as a word
// processor breaks it, so that no word is cut in two; only a word longer than a whole printed line
// is cut, at the page's edge.
#include <QString>
#include <vector>

namespace views {

// The printed lines of line, each at most columns characters (at least one). The blank at a break
// is not printed; an empty line is one empty printed line.
std::vector<QString> printed_lines(const QString& line, int columns);

}  // namespace views
