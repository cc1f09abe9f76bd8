// The scheduled message reports and the directory lists.
#include "report_fixture.h"

using namespace reports_test;

namespace {

// Three unsent messages, stored out of date order (3/6, 3/5, 3/7), so the by-date report has to
// sort them itself.
class ScheduledReports : public ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        day_history();  // sent rows: never listed here
        // The repeat interval is in minutes: 1500 = 1440 + 60, printed as 1 day, 1 hour and 0
        // minutes.
        message({"bob", "Mail", "bob@example.com", "Call me", at(2024, 3, 6, 12), QVariant(), false, false, 1500,
                 at(2024, 3, 8, 12)});
        // Neither this row nor the next names a carrier, so the by-carrier report leaves both out:
        // its total is 1 where the by-date total is 3.
        message({"twpscreen", "", "", "screen", at(2024, 3, 5, 20), QVariant(), false});
        // Addressed to the group itself: the by-date report names Sales once and does not spread
        // the message over the members.
        message({"sales", "", "", "team", at(2024, 3, 7, 9), QVariant(), false});
    }
};

class ListReports : public ReportFixture {};

}  // namespace

TEST_F(ScheduledReports, ByDateListsEveryUnsentRowInRequestedOrder)
{
    const DocumentControl& c = print(options(12));
    EXPECT_EQ(row_texts(c.document().header),
              QStringList{"B|C|0:Scheduled Message Report - By Date/Time - 3/5/24 6:30:00 PM"});
    // Each message takes two rows and a blank one. A missing address or stop date leaves its label
    // or separating blank in place.
    EXPECT_EQ(
        row_texts(c.document().body),
        (QStringList{
            "0:Requested: 3/5/24 8:00:00 PM|3100:Repeat Interval - Days: 0  Hours: 0  Minutes: 0|7900:Repeat Stop: ",
            "0:Recipient: twpscreen |3100:Message: screen", "0: ",
            "0:Requested: 3/6/24 12:00:00 PM|3100:Repeat Interval - Days: 1  Hours: 1  Minutes: 0|7900:Repeat "
            "Stop: 3/8/24 12:00:00 PM",
            "0:Recipient: Bob Smith bob@example.com|3100:Message: Call me", "0: ",
            "0:Requested: 3/7/24 9:00:00 AM|3100:Repeat Interval - Days: 0  Hours: 0  Minutes: 0|7900:Repeat Stop: ",
            "0:Recipient: Sales |3100:Message: team", "0: ", "B|0:Total Messages: 3"}));
    EXPECT_TRUE(c.document().breaks.empty());
}

TEST_F(ScheduledReports, ByRecipientFileHoldsTheGroupsOwnRows)
{
    EXPECT_EQ(file(options(11)), expected("scheduled_by_recipient.txt"));
}

TEST_F(ScheduledReports, ByCarrierBreaksOnlyAfterAReportedCarrier)
{
    ReportOptions o = options(13);
    o.page_breaks = true;
    const DocumentControl& c = print(o);
    EXPECT_EQ(
        row_texts(c.document().body),
        (QStringList{"B|0:Mail", "0:Recipient: Bob Smith bob@example.com|3500:Message: Call me",
                     "0:Requested: 3/6/24 12:00:00 PM|3500:Repeat Interval - Days: 1  Hours: 1  Minutes: 0|8200:Repeat "
                     "Stop: 3/8/24 12:00:00 PM",
                     "B|0:Mail Total: 1", "0: ", "B|0:Total Messages: 1"}));
    // A break is the index of the row that starts the next page. Mail fills rows 0 to 4, so the
    // total at row 5 starts a page; Pager.Net has no unsent message and adds no break.
    EXPECT_EQ(c.document().breaks, std::set<int>{5});
    EXPECT_EQ(row_texts(c.document().header)[1], "C|0:Report for carriers: all carriers");
}

TEST_F(ListReports, RecipientSummaryShowsEachPickedRecipient)
{
    ReportOptions o = options(31);
    pick(o, {"bob"});
    const DocumentControl& c = print(o);
    EXPECT_EQ(row_texts(c.document().header), QStringList{"B|C|0:Recipient List - 3/5/24 6:30:00 PM"});
    EXPECT_EQ(
        row_texts(c.document().body),
        (QStringList{"0:Full Name: Bob Smith|5000:Recipient: bob", "0:Carrier: Mail|5000:ID: bob@example.com", "0: "}));
}

TEST_F(ListReports, GroupDetailsListMembersWithoutExpandingSubGroups)
{
    recipient("night", "Night Shift", "", "", true);
    // ghost has no recipient row and is missing from the list below. night has one and is itself a
    // group, yet it shows as a single member line.
    db->execute("insert into tw_groups (tw_group, tw_recipient) values ('sales', 'ghost'), ('sales', 'night')");
    ReportOptions o = options(32);
    o.level = Level::Details;
    pick(o, {"sales"});
    EXPECT_EQ(
        body(o),
        (QStringList{"0:Description: Sales|5000:Short Name: sales|9000:On-Call: False", "500:Member: Bob Smith (bob)",
                     "500:Member: Ann O'Neil (ann)", "500:Member: Night Shift (night)", "0: "}));
    // At this level with sub_list off just the group's own row is left: the On-Call text goes and
    // Short Name stands at 6000 instead of 5000.
    o.level = Level::Summary;
    o.sub_list = false;
    EXPECT_EQ(body(o), (QStringList{"0:Description: Sales|6000:Short Name: sales", "0: "}));
}

TEST_F(ListReports, CarrierDetailsFileWithRecipientsEmptyFieldsAndAToneWaitString)
{
    carrier("Tone1", "tone-,,5", "5550000", "");
    db->execute("update tw_carriers set tw_auth_pass = 'secret' where tw_name = 'Tone1'");
    db->execute("update tw_carriers set tw_modem_settings = NULL where tw_name = 'Mail'");
    ReportOptions o = options(33);
    o.level = Level::Details;
    EXPECT_EQ(file(o), expected("carrier_list_details.txt"));
}

TEST_F(ListReports, CarrierSummaryHasItsHeadingRowsAndNothingPickedLeavesOnlyThem)
{
    ReportOptions o = options(33);
    // With no entry picked the builder still writes its three header rows.
    pick(o, {});
    const DocumentControl& c = print(o);
    EXPECT_EQ(row_texts(c.document().header),
              (QStringList{"B|C|0:Carrier List - 3/5/24 6:30:00 PM",
                           "0: ", "B|L|0:Carrier|4000:Type:|5800:Phone/Addr:|9200:Settings/Port"}));
    EXPECT_TRUE(c.document().body.empty());
    carrier("Odd", "xyz", "1", "");
    pick(o, {"Pager.Net"});
    // Odd was created after options() filled the entries, so it is added by hand, already picked.
    o.entries.push_back({"Odd", "Odd", true});
    // The type xyz prints as an empty field, but the carrier's row stays.
    EXPECT_EQ(
        body(o),
        (QStringList{"0:Pager.Net|4000:TAP|5800:5551234|9200:1200,E,7,1",
                     "5800:Full Name: Ann O'Neil|1000:Short Name :ann", "0: ", "0:Odd|4000:|5800:1|9200:", "0: "}));
}
