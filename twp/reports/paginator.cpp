#include "twp/reports/paginator.h"

#include <algorithm>
#include <limits>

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
template <class F> int walk(const Document& doc, int rowHeight, F&& place)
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

bool for_each_page(const Document& doc, int rowHeight, int first, int last,
                   const std::function<bool(int, const Page&)>& take)
{
    const PageGeometry g = page_geometry(doc.printer.paper, doc.printer.orientation);
    const auto fresh = [&] {
        Page p;
        int y = g.margin_header;
        for (const Row& r : doc.header) {
            place_row(r, y, rowHeight, g, p);
            y += rowHeight;
        }
        return p;
    };
    // Only the page being laid out is held: the rows of the pages before `first` are counted, not
    // placed.
    int at = 0;
    Page page;
    bool going = true;
    const int count = walk(doc, rowHeight, [&](int n, size_t row, int y) {
        if (!going || n < first || n > last)
            return;
        if (n != at) {
            if (at != 0 && !(going = take(at, page)))
                return;
            at = n;
            page = fresh();
        }
        place_row(doc.body[row], y, rowHeight, g, page);
    });
    if (!going)
        return false;
    // The last page laid out, and pages without rows (an empty document's one page).
    for (int n = std::max(first, 1); n <= std::min(last, count); ++n) {
        if (n < at)
            continue;
        if (n != at)
            page = fresh();
        if (!take(n, page))
            return false;
    }
    return true;
}

std::vector<Page> paginate(const Document& doc, int rowHeight)
{
    std::vector<Page> pages;
    for_each_page(doc, rowHeight, 1, std::numeric_limits<int>::max(), [&](int, const Page& p) {
        pages.push_back(p);
        return true;
    });
    return pages;
}

}  // namespace reports
