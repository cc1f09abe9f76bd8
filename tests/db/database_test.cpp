/*
 * Checks the basic path through the database layer: rows go in by literal and by bound values, and
 * come back through a recordset and through single-value queries.
 */
#include "db_fixture.h"

#include <QFile>

using namespace platform::db;
using twtest::conditionOf;

namespace {

class Database_ : public twtest::DbTest {};

TEST_F(Database_, OpenExecuteQueryRoundTrip)
{
    auto db = fresh();
    EXPECT_EQ(db->execute("INSERT INTO tw_sample (tw_name, tw_big) VALUES ('alpha', 7)"), 1);
    EXPECT_EQ(db->execute("INSERT INTO tw_sample (tw_name, tw_big) VALUES (?, ?)", {QStringLiteral("beta"), 8}), 1);
    Recordset rs = db->query("SELECT tw_name, tw_big FROM tw_sample ORDER BY tw_big");
    ASSERT_EQ(rs.recordCount(), 2);
    // Field names are found whatever their case.
    EXPECT_EQ(rs.text("TW_NAME"), "alpha");
    rs.moveNext();
    EXPECT_EQ(rs.number("tw_big"), 8);
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(db->scalar("SELECT count(*) FROM tw_sample").toInt(), 2);
    // No row matches, which shows as an invalid QVariant and not as an error.
    EXPECT_FALSE(db->scalar("SELECT tw_name FROM tw_sample WHERE tw_big = 99").isValid());
}

}  // namespace
