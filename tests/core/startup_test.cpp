/*
 * Runs whole program starts in the test process and checks what they leave behind: database files,
 * settings, prompts and calls on the host. The fixture puts a fake clock, waiter and prompter in
 * place and points the program folder at a temporary one. Its start() wipes the in-memory state,
 * gives core::main a fresh FakeHost and turns an ended program into an exit code. The files on
 * disk outlive that wipe, so a test can call start() repeatedly and watch one start act on what
 * the last one saved. The command line parser is tested apart, without the fixture.
 */
#include "twp/core/startup.h"

#include "platform/db/database.h"
#include "platform/seams/clock.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "platform/seams/error_trap.h"
#include "twp/core/access_passwords.h"
#include "twp/core/password_hash.h"
#include "twp/core/db_access.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"
#include "twp/schema/create_database.h"
#include "tests/support/lib/temp_folders.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Stands in for the main window by logging the calls made on it as strings in one list, so a test
// can check their order as well as their presence.
class FakeHost : public core::StartupHost {
public:
    QStringList calls;
    QStringList captions;
    QStringList passwords;  // answers to the start password; empty list = cancel
    void load_main_window() override
    {
        // Logged once however often it is called, so the exact list a test expects does not depend
        // on repeated loads.
        if (!calls.contains("load"))
            calls << "load";
    }
    std::optional<QString> ask_password(const QString& prompt) override
    {
        calls << "ask:" + prompt;
        // Scripted answers that run out count as Cancel too, so a start that asks more often than
        // expected ends instead of hanging.
        if (passwords.isEmpty())
            return std::nullopt;
        return passwords.takeFirst();
    }
    void caption_quick_buttons(const QStringList& c) override
    {
        captions = c;
        calls << "captions";
    }
    void show_users() override { calls << "users"; }
    quint32 main_window_handle() override { return 77; }
    void start_heartbeat(int ms) override { calls << QString("heartbeat:%1").arg(ms); }
    void show_main_window() override { calls << "show"; }
    void unload_main_window() override { calls << "unload"; }
    void run_shown(const QString& text, const std::function<void()>& work) override
    {
        calls << "shown:" + text;
        // The work must run before this returns: the start hands over its compaction here, and
        // skipping it would leave the compaction undone.
        work();
    }
};

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        core::reset_state();
        core::settings_store().clear();
        qputenv("TWP_PROGRAM_DIR", folders.path("prog").toLocal8Bit());
        QDir().mkpath(folders.path("prog"));
        platform::setClock(&clock);
        platform::setWaiter(&waiter);
        platform::setPrompter(&prompts);
        // Ending the program becomes a ProgramExit exception, which start() catches; otherwise the
        // test process itself would end.
        platform::setEndProgramThrows(true);
        core::set_password_hash_iterations(1000);
    }
    void TearDown() override
    {
        // The databases are closed here because the temporary folders are a fixture member and are
        // destroyed after TearDown.
        core::close_database();
        core::close_user_database();
        core::reset_state();
        core::settings_store().clear();
        core::password_state() = {};
        qunsetenv("TWP_PROGRAM_DIR");
        platform::setErrorPolicy(nullptr);
        platform::setEndProgramThrows(false);
        // The prompter, waiter and clock are members of the fixture, so the global pointers to
        // them must be cleared before it is destroyed.
        platform::setPrompter(nullptr);
        platform::setWaiter(nullptr);
        platform::setClock(nullptr);
    }
    // Runs the start; the exit status when it ended the program, -1 when it returned.
    int start(const QStringList& args = {})
    {
        // Closing and resetting stand for the end of the previous process; only what was saved to
        // disk carries over.
        core::close_database();
        core::close_user_database();
        core::reset_state();
        core::settings_store().clear();
        host = FakeHost();
        // The host uses up its own copy, so the fixture's list stays whole for the next start. The
        // prompter is not reset here, so its shown prompts add up until a test clears them.
        host.passwords = passwords;
        try {
            core::main(args, host);
        } catch (const platform::ProgramExit& e) {
            return e.code;
        }
        // An exit whose own code was -1 would look the same as a normal return.
        return -1;
    }
    twtest::TempFolders folders;
    platform::FakeClock clock;
    // Members are built in the order declared, so the clock must stay above the waiter that refers
    // to it.
    platform::FastWaiter waiter{clock, 500};
    platform::ScriptedPrompter prompts;
    FakeHost host;
    QStringList passwords;
};

TEST(StartupCommandLine, SwitchesAreCaseSensitiveAndRemovedEverywhere)
{
    // Cutting "/localdb" from between alice and bob leaves the space on each side, hence the two
    // in the expected message, while two switches alone leave an empty message.
    // "/minimized/minimized" shows that repeats within one argument are cut as well.
    const struct {
        QStringList args;
        bool local, min;
        const char* msg;
    } cases[] = {
        {{}, false, false, ""},
        {{"/localdb", "/minimized"}, true, true, ""},
        {{"/LOCALDB", "/Minimized"}, false, false, "/LOCALDB /Minimized"},
        {{"alice", "/localdb", "bob", "hello there"}, true, false, "alice  bob hello there"},
        {{"/minimized/minimized"}, false, true, ""},
    };
    for (const auto& c : cases) {
        const auto r = core::parse_command_line(c.args);
        EXPECT_EQ(r.localdb, c.local);
        EXPECT_EQ(r.minimized, c.min);
        EXPECT_EQ(r.message, QString(c.msg));
    }
}

TEST_F(Startup, FirstStartCreatesBothDatabasesAndShowsTheWindow)
{
    ASSERT_EQ(start(), -1);
    const auto& s = core::state();
    EXPECT_EQ(s.global_db_folder, folders.commonAppData() + "/Corvane/Tidewell Pro/5.0/");
    EXPECT_EQ(s.user_db_folder, folders.userAppData() + "/Corvane/Tidewell Pro/5.0/");
    EXPECT_TRUE(QFile::exists(s.global_db_folder + "twp.mdb"));
    EXPECT_TRUE(QFile::exists(s.user_db_folder + "twp.mdb"));
    // The exact list also proves that a first start asks for no password and compacts nothing.
    EXPECT_EQ(host.calls, QStringList({"load", "captions", "users", "heartbeat:100", "show"}));
    EXPECT_EQ(host.captions, QStringList({"Prog 1", "Prog 2", "Prog 3", "Prog 4", "Prog 5"}));
    EXPECT_TRUE(s.first_tick);
    EXPECT_EQ(s.startup_mark, 2);
    EXPECT_TRUE(prompts.shown().empty());
    // The settings were written back with the compaction counter raised.
    auto db = platform::db::Database::open(s.global_db_folder + "twp.mdb");
    // Read through a separate connection, so the value is known to be in the file and not just in
    // memory.
    EXPECT_EQ(db->scalar("select tw_value from tw_settings where tw_name = 'rebuild_index'").toString(), "1");
}

// The older single-carrier product's database is offered at a first start only; Yes takes it
// over as the global database, No starts on a new one.
TEST_F(Startup, FirstStartOffersTheOlderProductsDatabase)
{
    const QString older = folders.path("older/tidewell.mdb");
    QDir().mkpath(folders.path("older"));
    schema::CreateNewGlobalDatabase(older);
    {
        // The inner block closes this connection before the start opens the same file.
        auto db = platform::db::Database::open(older);
        db->execute("insert into tw_carriers (tw_name) values ('old carrier')");
    }
    qputenv("TWP_OLDER_PRODUCT_DB", older.toLocal8Bit());
    prompts.script({platform::Answer::No});
    ASSERT_EQ(start(), -1);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].title, "Import From Tidewell 32");
    EXPECT_EQ(prompts.shown()[0].buttons, platform::Buttons::YesNo);
    EXPECT_EQ(core::global_db().scalar("select count(*) from tw_carriers").toInt(), 0);

    core::close_database();
    core::close_user_database();
    // Removing the global file, with SQLite's write-ahead log and shared memory files, is enough
    // to bring the offer back; the user database stays. It must be closed first.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(core::state().global_db_folder + "twp.mdb" + suffix);
    prompts.clear();
    prompts.script({platform::Answer::Yes});
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(prompts.texts(),
              QStringList({prompts.shown()[0].text, "The Tidewell 32 information was successfully imported"}));
    EXPECT_EQ(core::global_db().scalar("select tw_name from tw_carriers").toString(), "old carrier");

    prompts.clear();  // a later start asks nothing
    ASSERT_EQ(start(), -1);
    EXPECT_TRUE(prompts.shown().empty());
    qunsetenv("TWP_OLDER_PRODUCT_DB");
}

TEST_F(Startup, LocalModeKeepsTheDataBesideTheProgram)
{
    ASSERT_EQ(start({"/localdb"}), -1);
    EXPECT_EQ(core::state().global_db_folder, folders.path("prog/GlobalDB/"));
    EXPECT_EQ(core::state().user_db_folder, folders.path("prog/UserDB/"));
    EXPECT_TRUE(core::state().local_db_mode);
}

TEST_F(Startup, UnsentWorkIsRenumberedAboveTheMarkAndCarrierRetriesReset)
{
    ASSERT_EQ(start(), -1);
    {
        auto& db = core::global_db();
        db.execute(
            "insert into tw_messages (tw_recipient, tw_sent, tw_transaction) values ('a', False, 5), ('b', True, 6), ('c', False, 7)");
        db.execute("insert into tw_carriers (tw_name, tw_retries) values ('Metro', 3)");
    }
    ASSERT_EQ(start(), -1);
    // Fetched again because the second start closed the database behind the earlier reference. The
    // mark is likewise the second start's.
    auto& db = core::global_db();
    const long mark = core::state().startup_mark;
    auto rs = db.query("select tw_recipient, tw_transaction from tw_messages order by tw_recipient");
    EXPECT_GT(rs.number("tw_transaction"), mark);
    rs.moveNext();
    EXPECT_EQ(rs.number("tw_transaction"), 6);  // sent rows keep theirs
    rs.moveNext();
    EXPECT_GT(rs.number("tw_transaction"), mark);
    EXPECT_EQ(db.scalar("select tw_retries from tw_carriers").toInt(), 0);
}

TEST_F(Startup, AnotherLayoutEndsTheStartWithoutSavingAnything)
{
    ASSERT_EQ(start(), -1);
    core::global_db().execute(
        "update tw_settings set tw_value = '503' where tw_category = 'database' and tw_name = 'version'");
    // Taken before the next start, which resets the state the path comes from.
    const QString path = core::global_db_path();
    EXPECT_NE(start(), -1);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].title, "Version Mismatch");
    EXPECT_TRUE(host.calls.contains("unload"));
    auto db = platform::db::Database::open(path);
    // Still the 1 saved by the first start; a completed second start would have raised it.
    EXPECT_EQ(db->scalar("select tw_value from tw_settings where tw_name = 'rebuild_index'").toString(), "1");
}

TEST_F(Startup, StartPasswordAllowsThreeTriesAndAcceptsTheAdministratorToo)
{
    ASSERT_EQ(start(), -1);
    core::set_access_password(core::settings_store(), core::password_state(), core::AccessPassword::User, "user1");
    core::set_access_password(core::settings_store(), core::password_state(), core::AccessPassword::Admin, "admin1");
    // start() clears the settings store, so the passwords must be in the database for the next
    // start to find them.
    core::save_settings(core::OpenDatabases{core::global_db(), nullptr});

    passwords = {"x", "y", "admin1"};
    EXPECT_EQ(start(), -1);
    EXPECT_EQ(host.calls.filter("ask:").size(), 3);
    passwords = {"x", "y", "z"};
    EXPECT_NE(start(), -1);
    passwords = {};
    EXPECT_NE(start(), -1);  // Cancel
    passwords = {"user1"};
    EXPECT_EQ(start(), -1);
}

TEST_F(Startup, EveryEleventhStartCompacts)
{
    // The counter stands at 1 after the first start and 10 after the tenth; the eleventh compacts
    // and leaves 0.
    for (int i = 1; i <= 10; ++i)
        ASSERT_EQ(start(), -1);
    EXPECT_FALSE(QFile::exists(core::state().global_db_folder + "twptmp.mdb"));
    // The host is new for each start, so this covers the tenth start's calls only.
    EXPECT_TRUE(host.calls.filter("shown:").isEmpty());
    ASSERT_EQ(start(), -1);
    EXPECT_TRUE(QFile::exists(core::state().global_db_folder + "twptmp.mdb"));
    // Each file's compaction ran through the window that says what the start is doing.
    EXPECT_EQ(host.calls.filter("shown:"),
              QStringList({"shown:Compacting the global database...", "shown:Compacting the user database..."}));
    EXPECT_EQ(core::get_setting_long("database", "rebuild_index"), 0);
}

TEST_F(Startup, CommandLineMessageForAnUnknownRecipientEndsTheProgramWithAFailure)
{
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(start({"nobody", "me", "hello"}), 2);
    // A start that ended the program cannot be relied on to leave the database open.
    core::open_database();
    core::global_db().execute("insert into tw_recipients (tw_name, tw_carrier) values ('alice', 'Metro')");
    EXPECT_EQ(start({"alice", "me", "hello"}), -1);
    EXPECT_TRUE(core::state().start_minimized);
    // One row after both attempts: the message to the unknown recipient was not stored. Adding
    // alice as a recipient was enough, with no Metro row in the carriers table.
    EXPECT_EQ(core::global_db().scalar("select count(*) from tw_messages").toInt(), 1);
}

}  // namespace
