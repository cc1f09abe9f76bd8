#pragma once
// A row of a report as the print control holds it: its items at their places, and how it looks.
#include <QString>
#include <vector>

namespace reports {

struct Item {
    int x = 0;  // twips from the left margin; 0 for an item without a position
    QString text;
};

struct Row {
    std::vector<Item> items;
    bool bold = false;
    bool centred = false;
    bool line_bottom = false;
};

}  // namespace reports
