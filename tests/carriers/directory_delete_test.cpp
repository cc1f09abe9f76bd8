// Deleting from the pickers: the in-use tests and what goes with a deleted row.
#include "platform/db/database.h"
#include "platform/seams/program_exit.h"
#include "twp/carriers/directory_delete.h"
#include "twp/schema/create_database.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace carriers;

namespace {

// Starts each test with four emptied tables and one carrier. The apostrophe in its name would
// break any statement that pastes names into its text instead of binding them.
class DirectoryDeleteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setEndProgramThrows(true);
        ASSERT_TRUE(dir.isValid());
        schema::CreateNewGlobalDatabase(dir.path() + "/twp.mdb");
        db = platform::db::Database::open(dir.path() + "/twp.mdb");
        // Table names cannot be bound as parameters, so they are put into the text; they come from
        // this fixed list.
        for (const char* t : {"tw_carriers", "tw_recipients", "tw_groups", "tw_messages"})
            db->execute(QString("DELETE FROM %1").arg(t));
        db->execute("insert into tw_carriers (tw_name, tw_dial_type) values (?, 'tap')", {QString("O'Hara.Net")});
    }
    void TearDown() override { platform::setEndProgramThrows(false); }
    int count(const QString& sql, const QString& name) { return db->scalar(sql, {name}).toInt(); }
    // Writes a message with just the columns the in-use tests look at; one that is not sent counts
    // as pending.
    void message(const QString& recipient, const QString& carrier, bool sent)
    {
        db->execute("insert into tw_messages (tw_recipient, tw_carrier, tw_sent) values (?, ?, ?)",
                    {recipient, carrier, sent});
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::db::Database> db;
};

}  // namespace

TEST_F(DirectoryDeleteTest, CarrierInUseIsRefusedUnusedIsDeleted)
{
    const QString name = "O'Hara.Net";
    db->execute("insert into tw_recipients (tw_name, tw_carrier) values ('bob', ?)", {name});
    // Asked for in small letters, the carrier and its recipient must still be found, or the test
    // for use would miss the recipient.
    Outcome o = deleteCarrier(*db, "o'hara.net");
    EXPECT_EQ(o.kind, Outcome::Refused);
    EXPECT_EQ(o.text, "A carrier can not be deleted if there are recipients using it");
    EXPECT_EQ(o.title, "Unalbe to Delete");

    // Removes the first reason for refusal, so the next one can only come from the pending
    // message.
    db->execute("delete from tw_recipients");
    message("bob", name, false);
    o = deleteCarrier(*db, name);
    EXPECT_EQ(o.text, "A carrier can not be deleted if there are tw_messages pending for it");
    EXPECT_EQ(o.title, "Unable to Delete");
    EXPECT_EQ(count("select count(*) from tw_carriers where tw_name = ?", name), 1);

    // Sent messages do not hold a carrier back, although they still name it.
    db->execute("update tw_messages set tw_sent = true");
    EXPECT_EQ(deleteCarrier(*db, name).kind, Outcome::Done);
    EXPECT_EQ(count("select count(*) from tw_carriers where tw_name = ?", name), 0);
    EXPECT_EQ(count("select count(*) from tw_messages where tw_carrier = ?", name), 1);  // history stays
}

TEST_F(DirectoryDeleteTest, RecipientGoesWithItsGroupRowsUnlessMessagesWait)
{
    db->execute("insert into tw_recipients (tw_name, tw_carrier) values ('bob', 'x')");
    db->execute("insert into tw_groups (tw_group, tw_recipient) values ('ops', 'bob')");
    // The carrier is left empty, so the refusal rests on the recipient alone.
    message("bob", "", false);
    Outcome o = deleteRecipient(*db, "BOB");
    EXPECT_EQ(o.text, "A recipient can not be deleted if there are tw_messages pending for it");
    // The group row is still there, which shows that nothing is deleted before the pending
    // messages have been checked.
    EXPECT_EQ(count("select count(*) from tw_groups where tw_recipient = ?", "bob"), 1);

    db->execute("update tw_messages set tw_sent = true");
    // The name is given in capitals, yet the rows stored as "bob" must go from both tables. A
    // comparison that respects case in one of them would leave a group with a member that no
    // longer exists.
    EXPECT_EQ(deleteRecipient(*db, "BOB").kind, Outcome::Done);
    EXPECT_EQ(count("select count(*) from tw_recipients where tw_name = ?", "bob"), 0);
    EXPECT_EQ(count("select count(*) from tw_groups where tw_recipient = ?", "bob"), 0);
}
