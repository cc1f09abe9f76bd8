// The order in which the message reports list their rows and groups, over a history made to trip
// a reader that sorts on its own: sent (and requested) times shared by several rows, written out of
// their order; the same day of another year; a sent row without a sent time; rows whose recipient
// is spelt in another case than the directory's or is not in the directory at all.
#include "report_fixture.h"

using namespace reports_test;

namespace {

class ReportOrder : public ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        recipient("cy", "Cy Young", "Mail", "cy@example.com");
        const QDateTime ten = at(2024, 3, 5, 10);
        // Sent rows, in the order they were written.
        message({"bob", "Mail", "b1", "bob at ten", at(2024, 3, 5, 9, 30), ten});
        message({"ann", "Pager.Net", "a1", "ann at nine", at(2024, 3, 5, 8), at(2024, 3, 5, 9)});
        message({"ann", "Pager.Net", "a2", "ann at ten", at(2024, 3, 5, 9, 10), ten});
        message({"BOB", "Mail", "b2", "BOB at ten", at(2024, 3, 5, 9, 20), ten});
        message({"bob", "Mail", "b3", "bob last year", at(2023, 3, 5, 9), at(2023, 3, 5, 9)});
        message({"ghost", "Pager.Net", "g1", "ghost at ten", at(2024, 3, 5, 9, 30), ten});
        message({"cy", "Mail", "c1", "cy unsent time", at(2024, 3, 5, 7), QVariant()});
        message({"Ann", "Mail", "a3", "Ann by mail at ten", at(2024, 3, 5, 9, 10), ten});
        message({"bob", "Mail", "b4", "bob early", at(2024, 3, 5, 6), at(2024, 3, 5, 6, 0, 1)});
        message({"bob", "Mail", "b5", "bob failed", at(2024, 3, 5, 9, 30), ten, true, true});
        // Unsent rows, requested at times they share.
        message({"cy", "Mail", "c2", "cy later", at(2024, 3, 9, 12), QVariant(), false});
        message({"bob", "Mail", "b6", "bob noon", at(2024, 3, 8, 12), QVariant(), false});
        message({"ann", "Pager.Net", "a4", "ann noon", at(2024, 3, 8, 12), QVariant(), false});
        message({"Bob", "Mail", "b7", "Bob noon", at(2024, 3, 8, 12), QVariant(), false});
        message({"ghost", "Mail", "g2", "ghost noon", at(2024, 3, 8, 12), QVariant(), false});
        message({"ann", "Pager.Net", "a5", "ann first", at(2024, 3, 6, 8), QVariant(), false});
    }
    ReportOptions period(int type)
    {
        ReportOptions o = options(type);
        o.start = at(2023, 1, 1);
        if (type % 10 != 2)
            o.entries.push_back({"Ghost", "ghost", false});  // not (or no longer) in the directory
        return o;
    }
};

}  // namespace

// The rows printed and the Details file, against what these reports have always given: a sent time
// comes before a later one whatever the row's place in the table, a row without one comes first,
// rows with the same time (by carrier: and the same requested time) stay in the order they were
// written, and a recipient's group takes its rows whatever the case they name it in.
TEST_F(ReportOrder, RowsComeInTheOrderTheReportsHaveAlwaysListedThem)
{
    for (const int type : {1, 2, 3, 11, 12, 13}) {
        SCOPED_TRACE(type);
        ReportOptions o = period(type);
        QFile printed(QStringLiteral(TW_SOURCE_DIR "/tests/reports/expected/order_%1_print.txt").arg(type));
        ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
        EXPECT_EQ(body(o).join("\n") + "\n", QString::fromUtf8(printed.readAll()));
        o.level = Level::Details;
        EXPECT_EQ(file(o), expected(QStringLiteral("order_%1_details.txt").arg(type)));
    }
}
