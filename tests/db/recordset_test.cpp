// Record sets: snapshots that hold no statement open, edited through the table they read.
#include "db_fixture.h"

#include <sqlite3.h>

#include "platform/seams/wait.h"

#include <functional>
#include <vector>

using namespace platform::db;
using twtest::conditionOf;

namespace {

class Records : public twtest::DbTest {
protected:
    void SetUp() override
    {
        db = fresh();
        for (const char* n : {"a", "b", "c"})
            db->execute("INSERT INTO tw_sample (tw_name, tw_big) VALUES (?, 1)", {QString::fromUtf8(n)});
    }
    QStringList names()
    {
        QStringList out;
        for (Recordset rs = db->query("SELECT tw_name FROM tw_sample ORDER BY tw_id"); !rs.eof(); rs.moveNext())
            out << rs.text("tw_name");
        return out;
    }
    std::unique_ptr<Database> db;
};

TEST_F(Records, ASetIsASnapshotWithNoStatementLeftOpen)
{
    Recordset rs = db->query("SELECT * FROM tw_sample ORDER BY tw_id");
    EXPECT_EQ(twtest::runningStatements(*db), 0);
    auto other = Database::open(path());
    other->execute("UPDATE tw_sample SET tw_name = 'z'");
    EXPECT_EQ(rs.recordCount(), 3);
    EXPECT_EQ(rs.text("tw_name"), "a");
}

TEST_F(Records, EditUpdatesTheRowAndTheSet)
{
    Recordset rs = db->query("SELECT tw_id, tw_name AS n, tw_flag FROM tw_sample WHERE tw_big = 1 ORDER BY tw_id");
    ASSERT_TRUE(rs.editable());
    rs.moveNext();
    rs.edit();
    rs.setValue("N", QStringLiteral("bee"));
    rs.setValue("tw_flag", true);
    EXPECT_EQ(rs.text("n"), "bee");  // the edit shows before the update
    rs.update();
    EXPECT_EQ(rs.text("n"), "bee");
    EXPECT_TRUE(rs.flag("tw_flag"));
    EXPECT_EQ(names(), (QStringList{"a", "bee", "c"}));
    EXPECT_EQ(db->scalar("SELECT tw_flag + 0 FROM tw_sample WHERE tw_name = 'bee'").toInt(), -1);

    rs.edit();
    rs.setValue("n", QStringLiteral("far too long a name"));
    EXPECT_EQ(conditionOf([&] { rs.update(); }), Condition::FieldTooSmall);
}

TEST_F(Records, AddNewGivesTheNewAutoNumber)
{
    Recordset rs = db->query("SELECT * FROM tw_sample WHERE tw_id = 0");
    EXPECT_TRUE(rs.eof());
    rs.addNew();
    rs.setValue("tw_name", QStringLiteral("d"));
    rs.setValue("tw_when", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    rs.update();
    EXPECT_EQ(rs.lastInsertId(), 4);
    EXPECT_EQ(db->scalar("SELECT tw_when FROM tw_sample WHERE tw_id = 4").toDateTime(),
              QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    rs.addNew();
    rs.update();  // a row with every field left out
    EXPECT_EQ(db->scalar("SELECT count(*) FROM tw_sample WHERE tw_name IS NULL AND tw_flag = False").toInt(), 1);
}

TEST_F(Records, RemoveDeletesTheRowAndTheLoopGoesOn)
{
    Recordset rs = db->query("SELECT tw_name FROM tw_sample ORDER BY tw_id");
    QStringList seen;
    for (; !rs.eof(); rs.moveNext()) {
        seen << rs.text("tw_name");
        if (rs.text("tw_name") != "b")
            continue;
        rs.remove();
        EXPECT_EQ(conditionOf([&] { rs.value("tw_name"); }), Condition::Other);  // "Record is deleted."
    }
    EXPECT_EQ(seen, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(names(), (QStringList{"a", "c"}));
}

TEST_F(Records, SetsThatDoNotMapToOneTableAreReadOnly)
{
    db->createTable({QStringLiteral("tw_other"), {{QStringLiteral("tw_name"), FieldType::Text, 10}}, {}});
    db->execute("INSERT INTO tw_other (tw_name) VALUES ('a')");
    for (const char* sql :
         {"SELECT count(*) AS n FROM tw_sample", "SELECT DISTINCT tw_big FROM tw_sample",
          "SELECT s.tw_name, o.tw_name FROM tw_sample AS s INNER JOIN tw_other AS o ON s.tw_name = o.tw_name",
          "SELECT tw_name & 'x' AS n FROM tw_sample", "SELECT tw_big FROM tw_sample GROUP BY tw_big"}) {
        SCOPED_TRACE(sql);
        Recordset rs = db->query(QString::fromUtf8(sql));
        EXPECT_FALSE(rs.editable());
        EXPECT_EQ(conditionOf([&] { rs.edit(); }), Condition::Other);
        EXPECT_EQ(conditionOf([&] { rs.addNew(); }), Condition::Other);
    }
    // The same field of two tables reads by its qualified name.
    Recordset rs = db->query(
        "SELECT s.tw_big, o.tw_name, s.tw_name FROM tw_sample AS s INNER JOIN tw_other AS o ON s.tw_name = o.tw_name");
    EXPECT_EQ(rs.number("S.TW_BIG"), 1);
    EXPECT_EQ(rs.text("s.tw_name"), "a");
}

TEST_F(Records, MissingFieldsAndTablesRaiseTheirConditions)
{
    Recordset rs = db->query("SELECT tw_name FROM tw_sample");
    try {
        rs.value("tw_nothing");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.condition(), Condition::MissingField);
        EXPECT_EQ(e.number(), 3265);
    }
    EXPECT_EQ(conditionOf([&] { db->query("SELECT tw_nothing FROM tw_sample"); }), Condition::MissingField);
    EXPECT_EQ(conditionOf([&] { db->execute("INSERT INTO tw_sample (tw_nothing) VALUES (1)"); }),
              Condition::MissingField);
    EXPECT_EQ(conditionOf([&] { db->execute("UPDATE tw_sample SET tw_nothing = 1"); }), Condition::MissingField);
    try {
        db->query("SELECT * FROM tw_nothing");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.condition(), Condition::MissingTable);
        EXPECT_EQ(e.number(), 3078);
        EXPECT_TRUE(e.description().contains("tw_nothing"));
    }
    EXPECT_EQ(conditionOf([&] { db->execute("SELECT FROM WHERE"); }), Condition::Other);
    EXPECT_EQ(
        conditionOf([&] { db->execute("PARAMETERS 0 long, 1 long; DELETE FROM tw_sample WHERE tw_id = [0]", {1}); }),
        Condition::Other);  // too few parameters
    EXPECT_EQ(conditionOf([&] { db->execute("DELETE FROM tw_sample; DELETE FROM tw_other"); }), Condition::Other);
    rs.moveNext();
    rs.moveNext();
    rs.moveNext();
    EXPECT_EQ(conditionOf([&] { rs.value("tw_name"); }), Condition::Other);  // "No current record."
}

TEST_F(Records, JoinedStepsNestAndRollBackOnTheirOwn)
{
    {
        Transaction outer(*db);
        db->execute("DELETE FROM tw_sample WHERE tw_name = 'a'");
        {
            Transaction inner(*db, Transaction::JoinCaller);
            db->execute("DELETE FROM tw_sample WHERE tw_name = 'b'");
            inner.commit();
        }
        EXPECT_TRUE(db->inTransaction());
        // leaving without commit rolls both back
    }
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(names(), (QStringList{"a", "b", "c"}));

    db->begin();
    db->execute("DELETE FROM tw_sample WHERE tw_name = 'a'");
    db->commit();
    EXPECT_EQ(names(), (QStringList{"b", "c"}));

    // A joined step's rollback undoes that step alone: the caller goes on in its transaction
    // (never in autocommit) and commits its own work.
    db->begin();
    db->execute("DELETE FROM tw_sample WHERE tw_name = 'b'");
    db->join();
    db->execute("INSERT INTO tw_sample (tw_name) VALUES ('step')");
    db->rollback();
    EXPECT_TRUE(db->inTransaction());
    db->execute("INSERT INTO tw_sample (tw_name) VALUES ('after')");
    db->rollback();
    EXPECT_EQ(names(), (QStringList{"b", "c"}));

    // A joining step with no caller's transaction has its own.
    {
        Transaction alone(*db, Transaction::JoinCaller);
        db->execute("DELETE FROM tw_sample WHERE tw_name = 'c'");
        alone.commit();
    }
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(names(), QStringList{"b"});
}

TEST_F(Records, ATransactionBegunInsideAnotherIsRefusedAndLeavesThatOneAlone)
{
    struct Case {
        const char* how;
        std::function<void(Database&)> begin;
    };
    const std::vector<Case> cases{
        {"begin()", [](Database& d) { d.begin(); }},
        {"Transaction",
         [](Database& d) {
             Transaction inner(d);
             d.execute("DELETE FROM tw_sample");
             inner.commit();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        db->execute("INSERT INTO tw_sample (tw_name) VALUES ('x')");
        db->begin();
        db->execute("DELETE FROM tw_sample WHERE tw_name = 'x'");
        EXPECT_EQ(conditionOf([&] { c.begin(*db); }), Condition::Other);
        // The open transaction goes on as its owner left it, and commits all of its own work.
        EXPECT_TRUE(db->inTransaction());
        db->execute("INSERT INTO tw_sample (tw_name) VALUES ('y')");
        db->commit();
        EXPECT_FALSE(db->inTransaction());
        EXPECT_EQ(names(), (QStringList{"a", "b", "c", "y"}));
        db->execute("DELETE FROM tw_sample WHERE tw_name = 'y'");
    }
}

// Events handled while a transaction's owner waits: every turn of events runs the handler.
class HandlerInEveryWait : public platform::Waiter {
public:
    explicit HandlerInEveryWait(std::function<void()> handler) : m_handler(std::move(handler)) {}
    void sleepMs(qint64) override { m_handler(); }
    bool waitUntil(const std::function<bool()>& done, qint64) override
    {
        m_handler();
        return done();
    }
    void processEvents() override { m_handler(); }

private:
    std::function<void()> m_handler;
};

struct WaiterScope {
    explicit WaiterScope(platform::Waiter& w) { platform::setWaiter(&w); }
    ~WaiterScope() { platform::setWaiter(nullptr); }
};

// A handler that runs while another piece of work lets events run inside its transaction (a view's
// Cancel during an import) does not write into that transaction: its write fails loudly, changes
// nothing, and the owner's rollback undoes only the owner's work. Outside a transaction, the same
// handler writes as ever.
TEST_F(Records, AWriteFromAHandlerInsideAnotherWorksTransactionIsRefused)
{
    struct Case {
        const char* how;
        std::function<void(Database&)> write;
    };
    const std::vector<Case> cases{
        {"execute", [](Database& d) { d.execute("UPDATE tw_sample SET tw_big = 2 WHERE tw_name = 'c'"); }},
        {"a record set's update",
         [](Database& d) {
             Recordset rs = d.query("SELECT * FROM tw_sample WHERE tw_name = 'c'");
             rs.edit();
             rs.setValue("tw_big", 2);
             rs.update();
         }},
        {"a record set's deletion",
         [](Database& d) {
             Recordset rs = d.query("SELECT * FROM tw_sample WHERE tw_name = 'c'");
             rs.remove();
         }},
        {"a joined step",
         [](Database& d) {
             Transaction step(d, Transaction::JoinCaller);
             d.execute("UPDATE tw_sample SET tw_big = 2 WHERE tw_name = 'c'");
             step.commit();
         }},
    };
    const auto big = [&] { return db->scalar("SELECT tw_big FROM tw_sample WHERE tw_name = 'c'").toInt(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        std::optional<Condition> refused;
        HandlerInEveryWait handler([&] { refused = conditionOf([&] { c.write(*db); }); });
        const WaiterScope scope(handler);
        db->begin();
        db->execute("DELETE FROM tw_sample WHERE tw_name = 'a'");
        platform::do_events();
        EXPECT_EQ(refused, Condition::Other);
        EXPECT_TRUE(db->inTransaction());
        // The handler's reads still work, and the owner's own writes go on in its transaction.
        db->execute("DELETE FROM tw_sample WHERE tw_name = 'b'");
        db->rollback();
        EXPECT_EQ(names(), (QStringList{"a", "b", "c"}));
        EXPECT_EQ(big(), 1);

        // With no transaction open, the handler's write is its own.
        refused.reset();
        platform::do_events();
        EXPECT_EQ(refused, std::nullopt);
        EXPECT_EQ(big(), c.how == std::string("a record set's deletion") ? 0 : 2);
        if (names().size() < 3)
            db->execute("INSERT INTO tw_sample (tw_name, tw_big) VALUES ('c', 1)");
        db->execute("UPDATE tw_sample SET tw_big = 1");
    }
}

// SQLite rolled the whole transaction back on a failure: the owner's further writes are refused
// rather than run in autocommit, and its commit reports the loss.
TEST_F(Records, AfterSQLiteRolledTheTransactionBackItsOwnerWritesNothingMore)
{
    db->begin();
    db->execute("DELETE FROM tw_sample WHERE tw_name = 'a'");
    ASSERT_EQ(sqlite3_exec(db->handle(), "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    // The layer learns of it at the next failure on the connection.
    EXPECT_TRUE(conditionOf([&] { db->execute("INSERT INTO tw_sample (tw_bad) VALUES (1)"); }).has_value());
    EXPECT_TRUE(db->inTransaction());
    EXPECT_EQ(conditionOf([&] { db->execute("DELETE FROM tw_sample WHERE tw_name = 'b'"); }), Condition::Other);
    EXPECT_EQ(conditionOf([&] { db->join(); }), Condition::Other);
    EXPECT_EQ(conditionOf([&] { db->commit(); }), Condition::Other);
    db->rollback();
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(names(), (QStringList{"a", "b", "c"}));
    db->execute("DELETE FROM tw_sample WHERE tw_name = 'b'");
    EXPECT_EQ(names(), (QStringList{"a", "c"}));
}

TEST_F(Records, AWriterWaitsOutAnotherAndReportsLockedAfterItsTimeOut)
{
    auto other = Database::open(path());
    other->setBusyTimeout(0);
    db->begin();
    db->execute("DELETE FROM tw_sample WHERE tw_name = 'a'");
    try {
        other->execute("INSERT INTO tw_sample (tw_name) VALUES ('x')");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.condition(), Condition::Locked);
        EXPECT_EQ(e.number(), 3260);
    }
    EXPECT_EQ(conditionOf([&] { other->begin(); }), Condition::Locked);
    EXPECT_FALSE(other->inTransaction());
    // Readers are not blocked by the writer (WAL) and see the last committed state.
    EXPECT_EQ(other->scalar("SELECT count(*) FROM tw_sample").toInt(), 3);
    db->commit();
    EXPECT_EQ(other->execute("INSERT INTO tw_sample (tw_name) VALUES ('x')"), 1);
}

}  // namespace
