#pragma once
// Lays a report document out on pages: the header rows at the top of every page, the body rows
// below them down to the bottom margin, a new page after a row that ends its page. Each text gets
// its place and the width it may take: up to the next item of its row, the last up to the right
// margin. Positions and sizes in twips from the paper's top left corner.
#include "twp/reports/report_document.h"

#include <functional>
#include <vector>

namespace reports {

struct PlacedText {
    int x = 0;
    int y = 0;
    int width = 0;  // the text is clipped at x + width
    int height = 0;
    QString text;
    bool bold = false;
    bool centred = false;  // centred in its width
};

struct PlacedLine {
    int x1 = 0, x2 = 0, y = 0;
};

struct Page {
    std::vector<PlacedText> texts;
    std::vector<PlacedLine> lines;
};

// Lays out pages first..last (1-based, cut to the document) one at a time, handing each to take
// with its number and holding no other: a long report is printed a page's worth at a time, and
// only the rows of those pages are read. False when take answered false (the rest is not laid
// out). waiting (if any) runs every few milliseconds while rows are waited for.
bool for_each_page(const DocumentView& doc, int rowHeight, int first, int last,
                   const std::function<bool(int, const Page&)>& take, const std::function<void()>& waiting = {});
// The page count alone, from the row count and the breaks, without reading a row.
int count_pages(const DocumentView& doc, int rowHeight);

}  // namespace reports
