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

// Where the body rows of a page stand. A page takes rows from the top down to the bottom margin,
// at least one; a break ends the page after its row unless that row is the last.
struct Frame {
    PageGeometry g;
    int top = 0;
    int bottom = 0;
    int perPage = 1;  // the rows of a full page
};

Frame frame_of(const DocumentView& doc, int rowHeight)
{
    Frame f;
    f.g = page_geometry(doc.printer.paper, doc.printer.orientation);
    const int headerBottom = f.g.margin_header + int(doc.header.size()) * rowHeight;
    f.top = std::max(f.g.margin_top, headerBottom + rowHeight / 2);
    f.bottom = f.g.length - f.g.margin_bottom;
    f.perPage = rowHeight > 0 ? std::max(1, (f.bottom - f.top) / rowHeight) : std::numeric_limits<int>::max();
    return f;
}

// Walks the stretches of rows between breaks: calls stretch(first row, rows, pages) for each
// until it answers false. The pages of a stretch follow from its length alone.
template <class F> void for_each_stretch(const DocumentView& doc, const Frame& f, F&& stretch)
{
    const int n = doc.body.count();
    const auto pages = [&f](int rows) { return int((qint64(rows) + f.perPage - 1) / f.perPage); };
    int from = 0;
    for (const int b : doc.breaks) {
        if (b >= n)
            break;
        if (!stretch(from, b - from, pages(b - from)))
            return;
        from = b;
    }
    if (n > from)
        stretch(from, n - from, pages(n - from));
}

// The row (0-based) page `page` begins with; -1 when there is no such page.
int first_row_of(const DocumentView& doc, const Frame& f, int page)
{
    int found = -1;
    for_each_stretch(doc, f, [&](int from, int /*rows*/, int pages) {
        if (page > pages) {
            page -= pages;
            return true;
        }
        found = from + (page - 1) * f.perPage;
        return false;
    });
    return found;
}

}  // namespace

int count_pages(const DocumentView& doc, int rowHeight)
{
    const Frame f = frame_of(doc, rowHeight);
    int count = 0;
    for_each_stretch(doc, f, [&count](int, int, int pages) {
        count += pages;
        return true;
    });
    // An empty document has its one page, with the header.
    return std::max(count, 1);
}

bool for_each_page(const DocumentView& doc, int rowHeight, int first, int last,
                   const std::function<bool(int, const Page&)>& take, const std::function<void()>& waiting)
{
    const Frame f = frame_of(doc, rowHeight);
    first = std::max(first, 1);
    last = std::min(last, count_pages(doc, rowHeight));
    if (first > last)
        return true;
    const auto fresh = [&] {
        Page p;
        int y = f.g.margin_header;
        for (const Row& r : doc.header) {
            place_row(r, y, rowHeight, f.g, p);
            y += rowHeight;
        }
        return p;
    };
    const int n = doc.body.count();
    if (n == 0)
        return take(1, fresh());
    // Only the page being laid out is held, and only the rows from its first on are read.
    int row = first_row_of(doc, f, first);
    if (row < 0)
        return true;
    int at = first;
    Page page = fresh();
    int y = f.top;
    bool pageHasRows = false;
    bool going = true;
    const auto end_page = [&] {
        if (!(going = take(at, page)))
            return false;
        ++at;
        y = f.top;
        pageHasRows = false;
        if (at > last)
            return false;
        page = fresh();
        return true;
    };
    doc.body.read(
        row,
        [&](const Row& r) {
            if (pageHasRows && y + rowHeight > f.bottom && !end_page())
                return false;
            place_row(r, y, rowHeight, f.g, page);
            y += rowHeight;
            pageHasRows = true;
            ++row;
            return !(doc.breaks.count(row) && row < n) || end_page();
        },
        waiting);
    if (going && pageHasRows)
        going = take(at, page);
    return going;
}

}  // namespace reports
