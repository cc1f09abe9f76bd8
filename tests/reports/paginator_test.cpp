// Laying a report out on pages: the header on every page, rows down to the bottom margin, breaks,
// and where each text stands and is cut.
#include "twp/reports/paginator.h"

#include <gtest/gtest.h>
#include <limits>

using namespace reports;

namespace {

DocumentControl with_rows(int rows)
{
    DocumentControl c(240);
    c.AddHeaderRow({"Title"});
    c.SetProperty(1, -1, kAlignPos, kCenterCenter, PageArea::Header);
    c.AddHeaderRow({"#500#Sent", "#3000#Status"});
    c.SetProperty(2, -1, kLineBottom, 1, PageArea::Header);
    for (int i = 1; i <= rows; ++i)
        c.AddRow({QString("#0#row %1").arg(i)});
    return c;
}

// Every page of the document, laid out as a print lays them out.
std::vector<Page> all_pages(const DocumentControl& c, int rowHeight)
{
    std::vector<Page> pages;
    for_each_page(c.view(), rowHeight, 1, std::numeric_limits<int>::max(), [&](int, const Page& p) {
        pages.push_back(p);
        return true;
    });
    return pages;
}

}  // namespace

TEST(Paginator, ItemsStandFromTheLeftMarginAndEndAtTheNextItem)
{
    DocumentControl c = with_rows(0);
    c.AddRow({"#500#a long sent time", "#3000#Successful", "#5000#the message"});
    c.SetProperty(1, -1, kFontBold, true, PageArea::Body);
    const std::vector<Page> pages = all_pages(c, c.rowHeight());
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<PlacedText>& t = pages[0].texts;
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].text, "Title");
    EXPECT_TRUE(t[0].centred);
    EXPECT_EQ(t[0].x, 360);
    EXPECT_EQ(t[0].width, 12240 - 360 - 500);  // the whole line, so centred on the page
    EXPECT_EQ(t[0].y, 180);
    EXPECT_EQ(t[1].y, 420);
    ASSERT_EQ(pages[0].lines.size(), 1u);
    EXPECT_EQ(pages[0].lines[0].y, 420 + 240);
    EXPECT_EQ(t[3].x, 860);
    EXPECT_EQ(t[3].width, 2500);  // cut where "Successful" begins
    EXPECT_TRUE(t[3].bold);
    EXPECT_EQ(t[5].width, 12240 - 500 - 5360);  // the last item runs to the right margin
    EXPECT_EQ(t[3].y, 1000);  // the body starts at the top margin
}

TEST(Paginator, RowsFillAPageAndBreaksStartANewOne)
{
    // Letter: body from 1000 to 15840 - 360, 240 each: 60 rows a page.
    EXPECT_EQ(count_pages(with_rows(60).view(), 240), 1);
    EXPECT_EQ(count_pages(with_rows(61).view(), 240), 2);
    EXPECT_EQ(count_pages(with_rows(0).view(), 240), 1);

    DocumentControl c = with_rows(5);
    c.SetPageBreak(0);  // before any row: no page
    c.SetPageBreak(2);
    c.SetPageBreak(2);
    c.SetPageBreak(5);  // the last row: no empty page after it
    const std::vector<Page> pages = all_pages(c, 240);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].texts[0].text, "Title");  // the header again
    EXPECT_EQ(pages[1].texts[3].text, "row 3");
    EXPECT_EQ(pages[1].texts[3].y, 1000);
}

TEST(Paginator, PaperAndOrientationFollowTheWindowsCodes)
{
    const PageGeometry a4 = page_geometry(9, 0);
    EXPECT_EQ(a4.width, 11906);
    EXPECT_EQ(a4.length, 16838);
    const PageGeometry landscape = page_geometry(1, 1);
    EXPECT_EQ(landscape.width, 15840);
    EXPECT_EQ(landscape.length, 12240);
    DocumentControl c = with_rows(62);
    c.setPrinter({"pdf", 1, 1});
    EXPECT_EQ(count_pages(c.view(), 240), 2);  // 45 rows a landscape page
    c.Preview(1);
    EXPECT_EQ(c.Pages(), 2);
    c.ClearAll();
    EXPECT_TRUE(c.document().empty());
    EXPECT_EQ(c.document().printer.orientation, 1);  // the set-up stays
}

// A print lays out the pages it draws one at a time: each page of a range is the same page the
// whole layout gives, and a stop ends the layout at the page it came after.
TEST(Paginator, PagesLaidOutOneAtATimeAreThoseOfTheWholeLayout)
{
    DocumentControl c = with_rows(200);
    c.SetPageBreak(70);
    c.SetPageBreak(200);  // the last row: no page after it
    const std::vector<Page> whole = all_pages(c, 240);
    ASSERT_EQ(whole.size(), 5u);  // 60 + 10 | 60 + 60 + 10
    const auto same = [](const Page& a, const Page& b) {
        if (a.texts.size() != b.texts.size() || a.lines.size() != b.lines.size())
            return false;
        for (size_t i = 0; i < a.texts.size(); ++i)
            if (a.texts[i].text != b.texts[i].text || a.texts[i].y != b.texts[i].y)
                return false;
        return true;
    };
    struct Case {
        int first, last, stopAfter;
        std::vector<int> given;
        bool whole;
    } cases[] = {
        {1, 5, 0, {1, 2, 3, 4, 5}, true}, {2, 3, 0, {2, 3}, true}, {5, 9, 0, {5}, true}, {4, 4, 0, {4}, true},
        {1, 5, 2, {1, 2}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.first << ".." << k.last);
        std::vector<int> given;
        const bool ended = for_each_page(c.view(), 240, k.first, k.last, [&](int n, const Page& p) {
            given.push_back(n);
            EXPECT_TRUE(same(p, whole[size_t(n - 1)])) << n;
            return n != k.stopAfter;
        });
        EXPECT_EQ(given, k.given);
        EXPECT_EQ(ended, k.whole);
    }
    // An empty document still has its one page, with the header.
    const DocumentControl empty = with_rows(0);
    int pages = 0;
    EXPECT_TRUE(for_each_page(empty.view(), 240, 1, 3, [&](int, const Page& p) {
        ++pages;
        EXPECT_EQ(p.texts.size(), 3u);
        return true;
    }));
    EXPECT_EQ(pages, 1);
}
