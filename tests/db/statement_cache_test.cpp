// Statements kept prepared between calls, and cursors that hand rows out as they are read: neither
// may leave a read of the file running past the call or the cursor that made it.
#include "db_fixture.h"

using namespace platform::db;
using twtest::conditionOf;
using twtest::runningStatements;

namespace {

class Cached : public twtest::DbTest {
protected:
    // Leaves five rows, n1 to n5 with tw_big 1 to 5, so the counts below follow from the bound
    // value: tw_big >= 4 leaves n4 and n5.
    void SetUp() override
    {
        db = fresh();
        for (int i = 1; i <= 5; ++i)
            db->execute("INSERT INTO tw_sample (tw_name, tw_big) VALUES (?, ?)", {QStringLiteral("n%1").arg(i), i});
    }
    // Takes the cursor by value, so one held in a variable has to be moved in and is used up by
    // the walk.
    QStringList walk(Cursor c)
    {
        QStringList out;
        for (; !c.eof(); c.moveNext())
            out << c.text("tw_name");
        return out;
    }
    std::unique_ptr<Database> db;
};

TEST_F(Cached, TheSameTextRunsAgainWithOtherValuesAndLeavesNothingRunning)
{
    // One text with two bounds: 4 leaves two rows and 2 leaves four. A second count of two would
    // mean that the first bound was still in force.
    const QString sql = "PARAMETERS [lo] Long; SELECT tw_name FROM tw_sample WHERE tw_big >= [lo] ORDER BY tw_id";
    EXPECT_EQ(db->query(sql, {4}).recordCount(), 2);
    EXPECT_EQ(db->query(sql, {2}).recordCount(), 4);
    EXPECT_EQ(db->scalar("SELECT Count(*) FROM tw_sample WHERE tw_big > ?", {3}).toInt(), 2);
    EXPECT_EQ(db->scalar("SELECT Count(*) FROM tw_sample WHERE tw_big > ?", {0}).toInt(), 5);
    EXPECT_EQ(runningStatements(*db), 0);
    // A value bound last time is not left behind for a call that binds none.
    EXPECT_EQ(conditionOf([&] { db->query(sql, {}); }), Condition::Other);
    EXPECT_EQ(runningStatements(*db), 0);
}

TEST_F(Cached, AFailedStepLeavesTheStatementUsable)
{
    // The same text has to work straight after its own failure: eleven characters are refused as
    // too long, then a short name must bind and add its one row.
    const QString insert = "INSERT INTO tw_sample (tw_name) VALUES (?)";
    EXPECT_EQ(conditionOf([&] { db->execute(insert, {QString(11, 'x')}); }), Condition::FieldTooSmall);
    EXPECT_EQ(db->execute(insert, {QStringLiteral("ok")}), 1);
    EXPECT_EQ(runningStatements(*db), 0);
}

TEST_F(Cached, ASelectOfEveryFieldFollowsAFieldAddedByAnotherConnection)
{
    const QString sql = "SELECT * FROM tw_sample WHERE tw_big = 1";
    // Both ways of reading run the text before the field exists, so anything kept prepared for it
    // dates from the old table. SQLite expands the star when it prepares a statement, not at each
    // run.
    EXPECT_FALSE(db->query(sql).hasField("tw_extra"));
    EXPECT_FALSE(Cached::db->cursor(sql).hasField("tw_extra"));
    auto other = Database::open(path());
    other->addField("tw_sample", {QStringLiteral("tw_extra"), FieldType::Text, 5});
    other->execute("UPDATE tw_sample SET tw_extra = 'e' WHERE tw_big = 1");
    Recordset rs = db->query(sql);
    ASSERT_TRUE(rs.hasField("tw_extra"));
    EXPECT_EQ(rs.text("tw_extra"), "e");
    EXPECT_EQ(db->cursor(sql).text("tw_extra"), "e");
}

TEST_F(Cached, ATableDroppedAndMadeAgainIsReadAfresh)
{
    const QString sql = "SELECT Count(*) FROM tw_sample";
    EXPECT_EQ(db->scalar(sql).toInt(), 5);
    // The text has already answered 5 once. With the table gone it must raise an error, and with
    // an empty one in its place count 0, never repeat the 5.
    db->execute("DROP TABLE tw_sample");
    EXPECT_EQ(conditionOf([&] { db->scalar(sql); }), Condition::MissingTable);
    db->createTable(twtest::sampleTable());
    EXPECT_EQ(db->scalar(sql).toInt(), 0);
}

TEST_F(Cached, ACursorHandsOutTheRowsInOrderAndEndsItsReadAtTheEnd)
{
    Cursor c = db->cursor(
        "SELECT tw_id, tw_name AS n, tw_flag, tw_when FROM tw_sample WHERE tw_big > ? ORDER BY tw_id DESC", {2});
    EXPECT_EQ(c.fieldNames(), (QStringList{"tw_id", "n", "tw_flag", "tw_when"}));
    // Unlike a record set, an open cursor keeps its statement running between rows.
    EXPECT_EQ(runningStatements(*db), 1);
    QStringList seen;
    for (; !c.eof(); c.moveNext()) {
        seen << c.text("N");
        EXPECT_FALSE(c.flag("tw_flag"));  // a Null Boolean reads false, as in a set
        EXPECT_TRUE(c.isNull("tw_when"));
    }
    EXPECT_EQ(seen, (QStringList{"n5", "n4", "n3"}));
    // The cursor is still in scope here, so it was the move past n3 that ended the read, not its
    // destruction.
    EXPECT_EQ(runningStatements(*db), 0);
    EXPECT_EQ(conditionOf([&] { c.value("n"); }), Condition::Other);
    EXPECT_EQ(conditionOf([&] { c.moveNext(); }), Condition::Other);
}

TEST_F(Cached, AFinishedCursorPinsNoSnapshot)
{
    Cursor c = db->cursor("SELECT tw_name FROM tw_sample ORDER BY tw_id");
    EXPECT_EQ(c.text("tw_name"), "n1");
    // Stops on the first of five rows. SQLite holds a connection to its snapshot while one of its
    // reads is running, so without this the walk below could still find n1 instead of z.
    c.finish();
    EXPECT_TRUE(c.eof());
    EXPECT_EQ(runningStatements(*db), 0);
    auto other = Database::open(path());
    other->execute("UPDATE tw_sample SET tw_name = 'z' WHERE tw_big = 1");
    EXPECT_EQ(walk(db->cursor("SELECT tw_name FROM tw_sample ORDER BY tw_id")).first(), "z");
}

TEST_F(Cached, TheSameTextRunsWhileACursorOnItIsOpen)
{
    const QString sql = "SELECT tw_name FROM tw_sample WHERE tw_big <= ? ORDER BY tw_id";
    // Stays on n1 with 2 bound while the same text runs with 5 and then with 3. Those runs must
    // not rebind or reset this cursor's statement, or it would lose its place before n2.
    Cursor outer = db->cursor(sql, {2});
    EXPECT_EQ(walk(db->cursor(sql, {5})).size(), 5);
    EXPECT_EQ(db->query(sql, {3}).recordCount(), 3);
    EXPECT_EQ(walk(std::move(outer)), (QStringList{"n1", "n2"}));
    EXPECT_EQ(runningStatements(*db), 0);
}

// The number is written into the text, not bound, so each i makes a text of its own with its own
// answer: i = 7 must give 7 + 5 = 12. The second round asks again for texts that had to make room
// in the first.
TEST_F(Cached, ManyDistinctTextsStayCorrect)
{
    // More texts than the connection keeps prepared: the oldest make room, none answers for another.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(db->scalar(QStringLiteral("SELECT %1 + Count(*) FROM tw_sample").arg(i)).toInt(), i + 5);
    EXPECT_EQ(runningStatements(*db), 0);
}

}  // namespace
