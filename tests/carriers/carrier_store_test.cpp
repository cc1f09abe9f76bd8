// Saving carriers into a real global database; one test reads the rows with the sqlite3 program.
#include "platform/db/database.h"
#include "platform/seams/program_exit.h"
#include "twp/carriers/carrier_store.h"
#include "twp/schema/create_database.h"
#include "tests/support/lib/system_tools.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace carriers;

namespace {

// Gives each test a new global database in its own temporary folder. The carriers that come with a
// new database are deleted, so the row counts in the tests start from zero.
class CarrierStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setEndProgramThrows(true);
        ASSERT_TRUE(dir.isValid());
        schema::CreateNewGlobalDatabase(path());
        db = platform::db::Database::open(path());
        db->execute("DELETE FROM tw_carriers");
    }
    void TearDown() override { platform::setEndProgramThrows(false); }
    QString path() const { return dir.path() + "/twp.mdb"; }
    int count(const QString& name)
    {
        return db->scalar("select count(*) from tw_carriers where tw_name = ?", {name}).toInt();
    }
    // A page that save accepts as it is, from which the refusal cases depart by one value.
    PageValues tap(const QString& name, const QString& number = "5551234")
    {
        PageValues v = startValues(Protocol::Tap);
        v.name = name;
        v.endpoint = number;
        return v;
    }

    // Declared before the database because members are destroyed in reverse order: the database is
    // closed before its folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<platform::db::Database> db;
};

}  // namespace

TEST_F(CarrierStoreTest, AddWritesTheRowReadBackBySqlite3)
{
    CarrierStore store(*db);
    const Outcome o = store.save(Protocol::Tap, tap("Acme"), false);
    EXPECT_EQ(o.kind, Outcome::Done);
    EXPECT_EQ(o.text, "Carrier record added");
    EXPECT_EQ(o.title, "Carrier Added");
    // Closes the database before the other program reads the file. The store holds on to this
    // database and must not be used from here on.
    db.reset();

    QProcess p;
    // "select *" prints the columns in table order, so this also fixes their order. Empty texts
    // show as nothing between two bars: "0|||0||100" is auth type 0, no user, no password, no
    // relaying, no relay server, priority 100.
    p.start(twtest::systemTool("sqlite3"), {"-separator", "|", path(), "select * from tw_carriers"});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
              "Acme|5551234|1200,e,7,1|160|(auto)|0|0|tap|0|||0||100");
}

TEST_F(CarrierStoreTest, RefusalsWriteNothing)
{
    CarrierStore store(*db);
    // Needed for the duplicate case below, where "ACME" must collide with "Acme" despite the
    // different case.
    ASSERT_EQ(store.save(Protocol::Tap, tap("Acme"), false).kind, Outcome::Done);
    struct C {
        const char* label;
        PageValues page;
        const char* text;
        const char* title;
        const char* field;
    };
    // The number cases use a name that is free and valid, so the refusal can come only from the
    // one bad value.
    PageValues maxAbc = tap("Other");
    maxAbc.maxChars = "abc";
    PageValues baud = tap("Other");
    baud.baud = "fast";
    PageValues limit = tap("Other");
    limit.msgLimit = "300";
    const std::vector<C> table{
        {"empty", tap(""), "A carrier name must be entered", "Invalid Entry", "Name"},
        {"blank", tap("Ac me"), "Illegal Character in the Carrier Name", "BAD CARRIER", "Name"},
        {"apostrophe", tap("o'x"), "Illegal Character in the Carrier Name", "BAD CARRIER", "Name"},
        {"case", tap("ACME"), "A carrier with that name already exists", "Duplicate Carrier", "Name"},
        {"max chars", maxAbc, "Max Chars must be a number from 1 to 6000", "Invalid Entry", "MaxChars"},
        {"baud", baud, "Baud must be a number from 1 to 230400", "Invalid Entry", "Baud"},
        {"msg limit", limit, "Msg Limit must be a number from 0 to 255", "Invalid Entry", "MsgLimit"},
    };
    for (const C& c : table) {
        SCOPED_TRACE(c.label);
        const Outcome o = store.save(Protocol::Tap, c.page, false);
        EXPECT_EQ(o.kind, Outcome::Refused);
        EXPECT_EQ(o.text, c.text);
        EXPECT_EQ(o.title, c.title);
        // The field is named without protocol or control prefix; the editor needs it to put the
        // focus into the right box.
        EXPECT_EQ(o.field, c.field);
    }
    PageValues smtp = startValues(Protocol::Smtp);
    smtp.name = "Mail";
    // "587 STARTTLS" is a port text the record can hold, but a further word makes it invalid.
    smtp.port = "587 STARTTLS now";
    EXPECT_EQ(store.save(Protocol::Smtp, smtp, false).field, "Port");
    // Only the first Acme is left, so none of the refusals wrote a row.
    EXPECT_EQ(db->scalar("select count(*) from tw_carriers").toInt(), 1);
}

TEST_F(CarrierStoreTest, EditChangesTheRowInPlaceUnderItsOwnName)
{
    CarrierStore store(*db);
    ASSERT_EQ(store.save(Protocol::Tap, tap("Acme"), false).kind, Outcome::Done);
    // Gives the column a value that no page field holds, to show that an update writes it back to
    // 0.
    db->execute("update tw_carriers set tw_retries = 4");
    // The question mark would be refused when adding. When editing, the page's name is neither
    // checked nor stored: the row is found through the last argument without regard to case, and
    // keeps its spelling "Acme".
    PageValues v = tap("Renamed?", "5559999");
    const Outcome o = store.save(Protocol::Tap, v, true, "acme");
    EXPECT_EQ(o.text, "Carrier record updated");
    EXPECT_EQ(o.title, "Carrier Updated");
    EXPECT_EQ(db->scalar("select count(*) from tw_carriers").toInt(), 1);
    const auto row = store.find("ACME");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->tw_name, "Acme");
    EXPECT_EQ(row->tw_phone_number, "5559999");
    EXPECT_EQ(row->tw_retries, 0);
}

TEST_F(CarrierStoreTest, StoredNamesOutsideTheRuleCanStillBeEdited)
{
    // Inserted directly because save refuses the apostrophe and the blank in a new name. The
    // columns not listed stay unset and are filled by decode's start values before the row is
    // saved again.
    db->execute("insert into tw_carriers (tw_name, tw_dial_type, tw_maxchars, tw_priority) values (?, 'tap', 160, 100)",
                {QString("O'Brien Paging")});
    CarrierStore store(*db);
    const auto before = store.find("o'brien paging");
    ASSERT_TRUE(before);
    PageValues v = decode(*before).values;
    v.endpoint = "555";
    EXPECT_EQ(store.save(Protocol::Tap, v, true, "O'Brien Paging").kind, Outcome::Done);
    EXPECT_EQ(store.find("O'Brien Paging")->tw_phone_number, "555");
}

TEST_F(CarrierStoreTest, EditOfACarrierDeletedMeanwhileWritesNothing)
{
    CarrierStore store(*db);
    // No such row exists. An edit must report that and never turn into an insert, which would
    // bring back a carrier somebody else has deleted.
    const Outcome o = store.save(Protocol::Tap, tap("Gone"), true, "Gone");
    EXPECT_EQ(o.kind, Outcome::Gone);
    EXPECT_EQ(o.text, "The carrier Gone no longer exists");
    EXPECT_EQ(db->scalar("select count(*) from tw_carriers").toInt(), 0);
}
