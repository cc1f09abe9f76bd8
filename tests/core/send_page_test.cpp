/*
 * Covers a message given on the command line, from splitting its text to the row it leaves in
 * tw_messages. The tests that queue messages build database files in a temporary folder, let
 * SendPage find them through the state's folder paths, and read the result through a connection of
 * their own. Time comes from a fake clock that stands still, so stored times can be compared
 * exactly.
 */
#include "twp/core/send_page.h"

#include "platform/seams/clock.h"
#include "twp/core/db_access.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"
#include "twp/schema/create_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Both blanks must be there and some text after the second. In "alice  text after two blanks" the
// second blank follows the first at once, so the sender is empty and the line still passes. Later
// blanks belong to the text, a trailing one included.
TEST(CommandLineMessage, SplitsAtTheFirstTwoBlanks)
{
    const struct {
        const char* line;
        bool ok;
        const char* to;
        const char* from;
        const char* text;
    } cases[] = {
        {"alice", false, "", "", ""},
        {"alice ", false, "", "", ""},
        {"alice bob", false, "", "", ""},
        {"alice bob ", false, "", "", ""},
        {"alice bob hi", true, "alice", "bob", "hi"},
        {"alice bob server is down", true, "alice", "bob", "server is down"},
        {"alice  text after two blanks", true, "alice", "", "text after two blanks"},
        {"Alice O'Brien \"db1\" | down ", true, "Alice", "O'Brien", "\"db1\" | down "},
    };
    for (const auto& c : cases) {
        core::CommandLineMessage m;
        EXPECT_EQ(core::split_command_line_message(QString::fromUtf8(c.line), m), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(m.recipient, c.to);
            EXPECT_EQ(m.sender, c.from);
            EXPECT_EQ(m.text, c.text);
        }
    }
}

class SendPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core::reset_state();
        core::settings_store().clear();
        core::state().global_db_folder = dir.path() + '/';
        core::state().user_db_folder = dir.path() + '/';
        platform::setClock(&clock);
    }
    void TearDown() override
    {
        core::reset_state();
        // The clock is a member of the fixture, so it is taken out of use before it is destroyed.
        platform::setClock(nullptr);
    }
    QTemporaryDir dir;
    platform::FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3))};
};

TEST_F(SendPageTest, NeverCreatesADatabase)
{
    EXPECT_FALSE(core::SendPage("alice bob hello"));
    EXPECT_FALSE(QFile::exists(core::global_db_path()));
}

TEST_F(SendPageTest, QueuesOneScheduledRowForAKnownRecipient)
{
    schema::CreateNewGlobalDatabase(core::global_db_path());
    auto db = platform::db::Database::open(core::global_db_path());
    db->execute("insert into tw_recipients (tw_name, tw_carrier) values ('alice', 'Metro'), ('nocarrier', Null)");
    db->execute("update tw_settings set tw_value = '60' where tw_name = 'retry_interval'");

    EXPECT_FALSE(core::SendPage("stranger bob hi"));
    // Twenty characters more than tw_from keeps, to show that a long sender is shortened and the
    // message still queued.
    const QString longSender(100, 'x');
    EXPECT_TRUE(core::SendPage("ALICE " + longSender + " it's \"down\" | now"));
    EXPECT_TRUE(core::SendPage("nocarrier bob hi"));
    EXPECT_FALSE(core::global_db_open());  // left closed as found

    auto rs = db->query("select * from tw_messages order by tw_message_id");
    ASSERT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.text("tw_recipient"), "ALICE");  // as typed
    EXPECT_EQ(rs.text("tw_carrier"), "Metro");
    EXPECT_EQ(rs.text("tw_message"), "it's \"down\" | now");
    EXPECT_EQ(rs.text("tw_from"), QString(80, 'x'));  // cut to its field
    EXPECT_EQ(rs.text("tw_pin"), "");
    EXPECT_FALSE(rs.flag("tw_sent") || rs.flag("tw_error") || rs.flag("tw_scheduled"));
    EXPECT_EQ(rs.date("tw_date_time_requested"), clock.now());
    // One retry interval back from now: with the 60 seconds set above, 09:07:03 becomes 09:06:03.
    EXPECT_EQ(rs.date("tw_last_try"), clock.now().addSecs(-60));
    EXPECT_TRUE(rs.isNull("tw_priority"));
    EXPECT_GT(rs.number("tw_transaction"), 1);
    rs.moveNext();
    EXPECT_EQ(rs.text("tw_carrier"), "");
}

// Before the settings are loaded the interval is read from the files as the settings getters read
// it: a number with blanks inside, and a per-user value from the user database.
TEST_F(SendPageTest, ReadsTheRetryIntervalAsTheSettingsDo)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("user"));
    // Apart from the global folder, unlike in SetUp, so that each database has settings of its own
    // and the result tells which one was read.
    core::state().user_db_folder = dir.path() + "/user/";
    schema::CreateNewGlobalDatabase(core::global_db_path());
    schema::CreateNewUserDatabase(core::user_db_path());
    auto db = platform::db::Database::open(core::global_db_path());
    auto user = platform::db::Database::open(core::user_db_path());
    db->execute("insert into tw_recipients (tw_name, tw_carrier) values ('alice', 'Metro')");
    // Gives the interval SendPage used, as the distance between the newest row's last try and the
    // halted clock.
    const auto lastTryAgo = [&] {
        const QDateTime t =
            db->query("select tw_last_try from tw_messages order by tw_message_id desc").date("tw_last_try");
        return t.secsTo(clock.now());
    };

    db->execute("update tw_settings set tw_value = ' 1 20' where tw_name = 'retry_interval'");
    ASSERT_TRUE(core::SendPage("alice bob one"));
    EXPECT_EQ(lastTryAgo(), 120);

    // This row sends the lookup of retry_interval to the user database. The global ' 1 20', read
    // as 120, is still there, so 300 can come only from the user's file. It also shows that the
    // interval is read afresh for the second message.
    db->execute(
        "insert into tw_settings (tw_category, tw_name, tw_value) values ('level', 'user_retry_interval', '1')");
    user->execute(
        "insert into tw_settings (tw_category, tw_name, tw_value) values ('connector', 'retry_interval', '300')");
    ASSERT_TRUE(core::SendPage("alice bob two"));
    EXPECT_EQ(lastTryAgo(), 300);
}

}  // namespace
