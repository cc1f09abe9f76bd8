// The sent message reports: what goes at which x in which row, the file records, the groups and
// the page breaks, over a small history.
#include "report_fixture.h"

#include "twp/reports/paginator.h"

#include <algorithm>

using namespace reports_test;

namespace {

class SentReports : public ReportFixture {};

const QString kRange = "3/5/24 12:00:00 AM to 3/5/24 6:30:00 PM";

}  // namespace

TEST_F(SentReports, ByRecipientSummaryPrintsEachPickedEntryWithItsMessagesAndTotals)
{
    day_history();
    ReportOptions o = options(1);
    pick(o, {"ann", "bob"});
    const DocumentControl& c = print(o);
    EXPECT_EQ(
        row_texts(c.document().header),
        (QStringList{"B|C|0:Sent Message Report - By Recipient - " + kRange,
                     "C|0:Report for recipients: Ann O'Neil, Bob Smith", "B|L|500:Sent|3000:Status|5000:Message"}));
    // The entries come in the order of the list, each closed by its own total and a blank row. A
    // message with no text keeps its empty field at 5000. The last row sums the entry totals: 1 +
    // 2 = 3.
    EXPECT_EQ(row_texts(c.document().body),
              (QStringList{"B|0:Ann O'Neil 111", "500:3/5/24 8:59:00 AM|3000:Failed|5000:Line1\r\nLine2",
                           "B|0:Ann O'Neil Total: 1", "0: ", "B|0:Bob Smith bob@example.com",
                           "500:3/5/24 8:01:05 AM|3000:Successful|5000:Hello, \"world\"",
                           "500:3/5/24 10:00:30 AM|3000:Successful|5000:", "B|0:Bob Smith Total: 2",
                           "0: ", "B|0:Total Messages: 3"}));
}

TEST_F(SentReports, ByRecipientDetailsFileHoldsTheRecordsByteForByte)
{
    day_history();
    ReportOptions o = options(1);  // "(ALL)": the group is covered too and has nothing
    o.level = Level::Details;
    EXPECT_EQ(file(o), expected("sent_by_recipient_details.txt"));
}

// Bob has two good messages, Ann one failed and Sales none. Filter::Good therefore leaves Ann at
// zero, and a group at zero is dropped unless zero_values is on: Filter::Bad with zero values
// gives 1, 0 and 0.
TEST_F(SentReports, LevelsFiltersAndZeroValuesDecideTheGroups)
{
    day_history();
    struct Case {
        Level level;
        Filter filter;
        bool zero;
        QStringList body;
    } cases[] = {
        {Level::TotalsOnly,
         Filter::All,
         false,
         {"B|0:Ann O'Neil Total: 1", "B|0:Bob Smith Total: 2", "B|0:Total Messages: 3"}},
        {Level::TotalsOnly,
         Filter::All,
         true,
         {"B|0:Ann O'Neil Total: 1", "B|0:Bob Smith Total: 2", "B|0:Sales Total: 0", "B|0:Total Messages: 3"}},
        {Level::TotalsOnly, Filter::Good, false, {"B|0:Bob Smith Total: 2", "B|0:Total Messages: 2"}},
        {Level::TotalsOnly,
         Filter::Bad,
         true,
         {"B|0:Ann O'Neil Total: 1", "B|0:Bob Smith Total: 0", "B|0:Sales Total: 0", "B|0:Total Messages: 1"}},
        {Level::Details,
         Filter::Bad,
         false,
         {"B|0:Ann O'Neil 111", "0:Status: Failed|2300:Requested:3/5/24 9:00:00 AM|6000:Sent: 3/5/24 8:59:00 AM",
          "0:Repeat Interval - Days: 1  Hours: 1  Minutes: 30|6000:Repeat Stop: 3/10/24", "0:Message: Line1\r\nLine2",
          "B|0:Ann O'Neil Total: 1", "0: ", "B|0:Total Messages: 1"}},
    };
    for (const Case& k : cases) {
        // Fresh options for each case, so that no setting of one reaches the next.
        ReportOptions o = options(1);
        o.level = k.level;
        o.filter = k.filter;
        o.zero_values = k.zero;
        EXPECT_EQ(body(o), k.body) << int(k.level) << " " << int(k.filter) << " " << k.zero;
    }
}

TEST_F(SentReports, AnEntryWhoseRecipientIsGoneReportsNothingAndTheRunGoesOn)
{
    day_history();
    ReportOptions o = options(1);
    pick(o, {"ann", "bob"});
    db->execute("delete from tw_recipients where tw_name = 'ann'");  // after the list was filled
    o.level = Level::TotalsOnly;
    o.zero_values = true;
    // The entry still holds Ann's full name, so her line can be printed, but her message, though
    // still in tw_messages, is not counted: the grand total is 2, not 3. Bob's line after hers
    // shows that the run went on.
    EXPECT_EQ(body(o), (QStringList{"B|0:Ann O'Neil Total: 0", "B|0:Bob Smith Total: 2", "B|0:Total Messages: 2"}));
    // In the file a name and its count are two fields, and no grand total follows.
    EXPECT_EQ(file(o),
              QByteArray("\"Sent Message Report - By Recipient - " + kRange.toLatin1()
                         + "\"\r\n\"\"\r\n\"Report for recipients: Ann O'Neil, Bob Smith\"\r\n\"\"\r\n"
                           "\"Ann O'Neil\",\"0\"\r\n\"Bob Smith\",\"2\"\r\n"));
}

TEST_F(SentReports, TwoRecipientsSharingAFullNameAreEachCountedOnce)
{
    // Same full name, another short name. If messages were matched by full name, both entries
    // would count all three.
    recipient("bob2", "Bob Smith", "Mail", "other@example.com");
    day_history();
    message({"bob2", "Mail", "other@example.com", "x", at(2024, 3, 5, 11), at(2024, 3, 5, 11, 0, 1)});
    ReportOptions o = options(1);
    o.level = Level::TotalsOnly;
    pick(o, {"bob", "bob2"});
    EXPECT_EQ(body(o), (QStringList{"B|0:Bob Smith Total: 2", "B|0:Bob Smith Total: 1", "B|0:Total Messages: 3"}));
}

TEST_F(SentReports, PageBreaksEndEachEntrysPage)
{
    day_history();
    ReportOptions o = options(1);
    o.page_breaks = true;
    // A break is the index of the row that opens the next page. Ann's heading, message, total and
    // blank row are 0 to 3, hence 4; Bob's five rows are 4 to 8, hence 9. The set holds the second
    // 9, from Sales, just once.
    const DocumentControl& c = print(o);
    // Ann's rows end page 1, Bob's page 2; Sales added none and breaks at Bob's row again.
    EXPECT_EQ(c.document().breaks, (std::set<int>{4, 9}));
    EXPECT_EQ(count_pages(c.view(), c.rowHeight()), 3);
    std::vector<Page> pages;
    // Returning true asks for the next page; the pages are copied so that they can be checked
    // after the walk.
    for_each_page(c.view(), c.rowHeight(), 1, 3, [&](int, const Page& p) {
        pages.push_back(p);
        return true;
    });
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2].texts.back().text, "Total Messages: 3");
    for (const Page& p : pages)  // the page header stands on every page
        EXPECT_EQ(p.texts.front().text, "Sent Message Report - By Recipient - " + kRange);
}

TEST_F(SentReports, ByCarrierSummaryLooksNamesUpAndKeepsGoneRecipientsByShortName)
{
    day_history();
    // gone has no recipient row and so no full name to look up: the report shows the short name
    // with the pin, gone 999, and still counts the message in the carrier's total.
    message({"gone", "Pager.Net", "999", "bye", at(2024, 3, 5, 12), at(2024, 3, 5, 12, 0, 2)});
    ReportOptions o = options(3);
    pick(o, {"Pager.Net"});
    EXPECT_EQ(body(o),
              (QStringList{"B|0:Pager.Net", "500:3/5/24 8:59:00 AM|2500:Ann O'Neil 111|5500:Failed|7000:Line1\r\nLine2",
                           "500:3/5/24 12:00:02 PM|2500:gone 999|5500:Successful|7000:bye", "B|0:Pager.Net Total: 2",
                           "0: ", "B|0:Total Messages: 2"}));
    o.level = Level::Summary;
    EXPECT_EQ(file(o), expected("sent_by_carrier_summary.txt"));
}

TEST_F(SentReports, ByDateGroupsByTheWholeDate)
{
    // The same day of two years: two groups, not one.
    message({"bob", "Mail", "p", "last year", at(2023, 3, 5, 8), at(2023, 3, 5, 8, 0, 1)});
    message({"bob", "Mail", "p", "this year", at(2024, 3, 5, 8), at(2024, 3, 5, 8, 0, 1)});
    ReportOptions o = options(2);
    o.start = at(2023, 1, 1);
    o.page_breaks = true;
    const DocumentControl& c = print(o);
    // Row 0 is a blank one before the first heading. Rows 1 to 4 are the 2023 day: heading,
    // message, total and blank row. That puts the 2024 heading at row 5. Neither the first day nor
    // the grand total gets a break.
    EXPECT_EQ(row_texts(c.document().body),
              (QStringList{"0: ", "B|0:3/5/23", "500:Bob Smith p|3500:Successful|5000:last year", "B|0:Total: 1",
                           "0: ", "B|0:3/5/24", "500:Bob Smith p|3500:Successful|5000:this year", "B|0:Total: 1",
                           "0: ", "B|0:Total Messages: 2"}));
    EXPECT_EQ(c.document().breaks, (std::set<int>{5}));  // before the second day's heading
    o.level = Level::TotalsOnly;
    // Here the count is part of one field, "Total: 1", not a field of its own as in the
    // by-recipient file.
    EXPECT_EQ(file(o),
              QByteArray("\"Sent Message Report - By Date/Time - 1/1/23 12:00:00 AM to 3/5/24 6:30:00 PM\"\r\n"
                         "\"\"\r\n\"3/5/23\"\r\n\"Total: 1\"\r\n\"3/5/24\"\r\n\"Total: 1\"\r\n"
                         "\"Total Messages: 2\"\r\n"));
}

TEST_F(SentReports, ByDateWithNothingInTheRangeStillTotals)
{
    ReportOptions o = options(2);
    // With no day found there is no date heading, but a day total of 0 is still printed ahead of
    // the grand total.
    EXPECT_EQ(body(o), (QStringList{"B|0:Total: 0", "0: ", "B|0:Total Messages: 0"}));
    o.level = Level::Details;
    EXPECT_EQ(file(o),
              QByteArray("\"Sent Message Report - By Date/Time - " + kRange.toLatin1()
                         + "\"\r\n\"\"\r\n\"Requested\",\"Sent\",\"Recipient\",\"Status\",\"Message\","
                           "\"Repeat Days\",\"Repeat Hours\",\"Repeat Minutes\",\"Repeat Stop\"\r\n\"\"\r\n"));
}

// A report over a long history tells how far it is as it writes its rows (the progress window
// comes up from that, with Stop), and Stop ends it at the next point, whatever its kind.
TEST_F(SentReports, EveryBuilderTellsHowFarItIsAndEndsWhenStopped)
{
    // 3000 rows, ten seconds apart, the last requested at 9:19:50 AM and so inside the period.
    // Even rows are stored as sent (-1), odd ones as unsent (0), which gives the sent and the
    // scheduled reports 1500 rows each.
    db->execute(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) "
        "INSERT INTO tw_messages (tw_recipient, tw_carrier, tw_date_time_requested, tw_date_time_sent, tw_sent, "
        "tw_scheduled) SELECT 'bob', 'Mail', datetime('2024-03-05 01:00:00', '+' || (i * 10) || ' seconds'), "
        "datetime('2024-03-05 01:00:05', '+' || (i * 10) || ' seconds'), -(i % 2 = 0), 0 FROM n");
    for (const int type : {1, 2, 3, 11, 12, 13, 31, 32, 33}) {
        SCOPED_TRACE(type);
        const ReportOptions o = options(type);
        // Told at every point: the shares never go back and stay within 0..1.
        std::vector<double> shares;
        {
            // The one control serves every run, so the rows of the run before have to go first.
            control.ClearAll();
            ReportOutput out(control);
            Pacer pace([] {},
                       [&](double share) {
                           shares.push_back(share);
                           // The test moves the clock itself: 100 ms at each call, so that the
                           // next point finds a tick due again.
                           clock.advanceMs(100);  // every point a tick
                           return true;
                       });
            BuildContext ctx{*db, o, out, pace};
            build_report(ctx);
            EXPECT_FALSE(pace.stopped());
        }
        ASSERT_FALSE(shares.empty());
        EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
        EXPECT_GE(shares.front(), 0.0);
        EXPECT_LE(shares.back(), 1.0);
        // For the other types the test asks just that the shares keep their order and range, not
        // how far they get.
        if (type == 1 || type == 2 || type == 3) {
            EXPECT_GT(shares.back(), 0.3);  // it moves along with the rows or the entries
        }
        // Stopped at the first tick: the builder ends at once.
        control.ClearAll();
        ReportOutput out(control);
        int asked = 0;
        // asked becomes 1 at the first call, and 1 < 1 is false, so that call already answers
        // stop.
        Pacer pace([] {}, [&](double) { return ++asked < 1; });
        BuildContext ctx{*db, o, out, pace};
        build_report(ctx);
        EXPECT_TRUE(pace.stopped());
        // After the stop the callback is not asked again, and fewer than ten rows were written of
        // the many a full run would give.
        EXPECT_EQ(asked, 1);
        EXPECT_LT(control.document().body.size(), 10u);
    }
}
