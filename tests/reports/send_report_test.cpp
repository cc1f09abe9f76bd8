// The report sent as a message: its text in fixed columns, the cut, and the rows it queues.
#include "report_fixture.h"

#include "twp/reports/send_report.h"

using namespace reports_test;

namespace {

class SendReport : public ReportFixture {
protected:
    QString text(const ReportOptions& o)
    {
        Pacer pace;
        return send_report_text(*db, o, pace);
    }
};

const QString kCrLf = "\r\n";
const QString kOpening = "Sent Message Report - By Recipient - 3/5/24 12:00:00 AM to 3/5/24 6:30:00 PM\r\n\r\n";

}  // namespace

TEST_F(SendReport, OffersOnlyRecipientsOfMailAndFaxCarriers)
{
    carrier("Fax1", "fax", "555", "");
    recipient("zed", "Zed Fax", "Fax1", "555", false, true);
    Pacer pace;
    // Ann has the TAP carrier Pager.Net and is not offered; bob by Mail and zed by Fax1 remain.
    const std::vector<SendTarget> t = send_targets(*db, pace);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(target_row_text(t[0]), "bob\tBob Smith\t 5");
    EXPECT_EQ(t[1].short_name, "zed");
}

TEST_F(SendReport, ByRecipientSummaryLaysOutItsColumns)
{
    day_history();
    ReportOptions o = options(1);
    pick(o, {"bob", "sales"});
    // The label column is the longest label plus two blanks: Bob Smith gives 9 + 2 = 11. Sent
    // takes 24 characters and Status 12, so an empty message leaves its line ending in blanks.
    EXPECT_EQ(text(o),
              kOpening
                  + "Report for recipients: Bob Smith, (G)Sales\r\n\r\n"
                    "Recipient  Sent                    Status      Message\r\n\r\n"
                    "Bob Smith  3/5/24 8:01:05 AM       Successful  Hello, \"world\"\r\n"
                    "Bob Smith  3/5/24 10:00:30 AM      Successful  \r\n\r\n");
}

TEST_F(SendReport, NoMessagesKeepsTheHeaderWithAnEmptyLabelColumn)
{
    ReportOptions o = options(1);
    // The width comes from the reported labels. With none it is 0, the word Recipient goes with
    // it, and just the two separating blanks stand before Sent.
    EXPECT_EQ(text(o),
              kOpening
                  + "Report for recipients: all recipients\r\n\r\n"
                    "  Sent                    Status      Message\r\n\r\n");
}

TEST_F(SendReport, ByCarrierDetailsLabelsAdHocRecipientsWithTheirPin)
{
    // The last argument marks zed as ad hoc, so the label carries the pin 222; Ann's label below
    // has none.
    recipient("zed", "Zed", "Pager.Net", "222", false, true);
    day_history();
    message({"zed", "Pager.Net", "222", "hi\tthere", at(2024, 3, 5, 7), at(2024, 3, 5, 7, 0, 1)});
    // gone has no recipient row, so this text drops the message, while the printed by-carrier
    // report keeps such a row under the short name.
    message({"gone", "Pager.Net", "9", "left out", at(2024, 3, 5, 7), at(2024, 3, 5, 7, 0, 2)});
    ReportOptions o = options(3);
    o.level = Level::Details;
    pick(o, {"Pager.Net", "Mail"});
    const QString t = text(o);
    EXPECT_TRUE(t.contains("Report for carriers: Mail, Pager.Net\r\n\r\n"
                           "Recipient   Requested               Sent                    Status      Message\r\n\r\n"
                           "Carrier: Mail\r\n"))
        << t.toStdString();
    // A tab becomes one blank, and CR and LF one each, which keeps a message on its line. The
    // longest label, Ann O'Neil, makes the column 10 + 2 = 12 wide.
    EXPECT_TRUE(t.contains("Carrier: Pager.Net\r\n"
                           "Zed 222     3/5/24 7:00:00 AM       3/5/24 7:00:01 AM       Successful  hi there\r\n"
                           "Ann O'Neil  3/5/24 9:00:00 AM       3/5/24 8:59:00 AM       Failed      Line1  Line2\r\n"
                           "\r\n"))
        << t.toStdString();
    EXPECT_FALSE(t.contains("left out"));
}

TEST_F(SendReport, TheCutKeepsTheFirst6000CharactersWithoutTrailingBlanks)
{
    EXPECT_EQ(cut_report_text("  a b  "), "a b");
    // The cut comes before the trimming: the first 6000 characters are 5998 x and two spaces, and
    // then the spaces go.
    const QString longText = QString(5998, 'x') + "  \r\nmore";
    EXPECT_EQ(cut_report_text(longText), QString(5998, 'x'));
    // The cut falls between CR and LF, and the CR stays, since just spaces are trimmed.
    const QString crlf = QString(5999, 'x') + "\r\nrest";
    EXPECT_EQ(cut_report_text(crlf), QString(5999, 'x') + "\r");
}

TEST_F(SendReport, QueuesOneRowPerRecipientUnderOneTransaction)
{
    // The counter is raised before use: 41 gives transaction 42, which both rows share and the
    // call returns.
    db->execute("update tw_counters set tw_unique = 41");
    const QDateTime now = at(2024, 3, 5, 18, 30);
    const long n = queue_report(*db, "the report", {{"bob", "Bob Smith", 5}, {"ann", "Ann O'Neil", -2}}, now, 90);
    EXPECT_EQ(n, 42);
    platform::db::Recordset r = db->query("select * from tw_messages order by tw_message_id");
    ASSERT_EQ(r.recordCount(), 2);
    for (const char* who : {"bob", "ann"}) {
        EXPECT_EQ(r.text("tw_recipient"), who);
        EXPECT_EQ(r.text("tw_message"), "the report");
        EXPECT_EQ(r.number("tw_transaction"), 42);
        EXPECT_EQ(r.date("tw_last_try"), now.addSecs(-90));
        EXPECT_EQ(r.date("tw_date_time_requested"), now);
        EXPECT_FALSE(r.flag("tw_sent"));
        EXPECT_FALSE(r.flag("tw_scheduled"));
        EXPECT_EQ(r.text("tw_carrier"), "");
        r.moveNext();
    }
    // The loop left the recordset past its last row.
    r.moveFirst();
    EXPECT_EQ(r.number("tw_priority"), 5);
}

TEST_F(SendReport, AFailedRowQueuesNothing)
{
    const QString tooLong(41, 'n');  // longer than a short name may be
    EXPECT_THROW(queue_report(*db, "t", {{"bob", "Bob", 1}, {tooLong, "X", 1}}, at(2024, 3, 5), 0),
                 platform::db::DbError);
    // bob's row is valid and comes first, yet nothing of it may remain when the second one fails.
    EXPECT_EQ(db->scalar("select count(*) from tw_messages").toInt(), 0);
}
