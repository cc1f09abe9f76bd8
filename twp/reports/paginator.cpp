#include "twp/reports/paginator.h"

#include <algorithm>

namespace reports {

namespace {

void place_row(const Row& row, int y, int rowHeight, const PageGeometry& g, Page& page)
{
    const int left = g.margin_left;
    const int right = g.width - g.margin_right;
    for (size_t i = 0; i < row.items.size(); ++i) {
        const int x = left + row.items[i].x;
        int end = right;
        // An item ends where the next item to its right begins.
        for (size_t j = 0; j < row.items.size(); ++j)
            if (j != i && row.items[j].x > row.items[i].x)
                end = std::min(end, left + row.items[j].x);
        page.texts.push_back({x, y, std::max(0, end - x), rowHeight, row.items[i].text, row.bold, row.centred});
    }
    if (row.line_bottom && !row.items.empty()) {
        int first = row.items.front().x;
        for (const Item& it : row.items)
            first = std::min(first, it.x);
        page.lines.push_back({left + first, right, y + rowHeight});
    }
}

// Walks the body rows page by page; calls place(page, row index, y) for each and returns the count.
template <class F>
int walk(const Document& doc, int rowHeight, F&& place)
{
    const PageGeometry g = page_geometry(doc.printer.paper, doc.printer.orientation);
    const int headerBottom = g.margin_header + int(doc.header.size()) * rowHeight;
    const int top = std::max(g.margin_top, headerBottom + rowHeight / 2);
    const int bottom = g.length - g.margin_bottom;
    int page = 1;
    int y = top;
    bool pageHasRows = false;
    for (size_t i = 0; i < doc.body.size(); ++i) {
        if (pageHasRows && y + rowHeight > bottom) {
            ++page;
            y = top;
        }
        place(page, i, y);
        y += rowHeight;
        pageHasRows = true;
        if (doc.breaks.count(int(i) + 1) && i + 1 < doc.body.size()) {
            ++page;
            y = top;
            pageHasRows = false;
        }
    }
    return page;
}

}  // namespace

int count_pages(const Document& doc, int rowHeight)
{
    return walk(doc, rowHeight, [](int, size_t, int) {});
}

std::vector<Page> paginate(const Document& doc, int rowHeight)
{
    const PageGeometry g = page_geometry(doc.printer.paper, doc.printer.orientation);
    std::vector<Page> pages(size_t(count_pages(doc, rowHeight)));
    for (Page& p : pages) {
        int y = g.margin_header;
        for (const Row& r : doc.header) {
            place_row(r, y, rowHeight, g, p);
            y += rowHeight;
        }
    }
    walk(doc, rowHeight, [&](int page, size_t row, int y) { place_row(doc.body[row], y, rowHeight, g, pages[size_t(page - 1)]); });
    return pages;
}

}  // namespace reports
