/*
 * Runs the core functions that publish this program's state to the machine-wide registry and read
 * requests and settings back from it. A test prepares registry values, state fields or rows of the
 * recipient table, calls one of those functions, then reads the keys again to see what changed.
 * The fixture supplies temporary folders and resets the shared state around each test; the name
 * list tests also open a database in those folders and close it themselves.
 */
#include "twp/core/integration.h"

#include "platform/process/named_lock.h"
#include "platform/registry/registry.h"
#include "twp/core/db_access.h"
#include "twp/core/twnet_state.h"
#include "tests/support/lib/temp_folders.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <gtest/gtest.h>

namespace {

using platform::reg::Root;

class Integration : public ::testing::Test {
protected:
    // The folder texts end in a slash because names are joined straight onto them: prog/ plus twp
    // is the command the settings test expects. They are assigned after reset_state so that the
    // reset cannot undo them.
    void SetUp() override
    {
        core::reset_state();
        auto& s = core::state();
        s.app_folder = folders.path("prog/");
        s.global_db_folder = folders.path("global/");
        s.user_db_folder = folders.path("user/");
        QDir().mkpath(s.global_db_folder);
        QDir().mkpath(s.user_db_folder);
        platform::reg::setRegistry(nullptr);
    }
    void TearDown() override
    {
        // Running goes back to 0 here even when a test stopped early with it at 1, so the marker
        // is not still held when the next test looks for it.
        core::UpdateIntegrationRunning(0);
        core::reset_state();
    }
    twtest::TempFolders folders;
};

TEST_F(Integration, SettingsNameTheFoldersAndCommands)
{
    for (bool local : {false, true}) {
        core::state().local_db_mode = local;
        core::reg_create_key(core::kTransferKey);
        // Planted in each pass, since an absent Stop would also read as 0 below; only a 1 that
        // turned into 0 shows that the update cleared it.
        core::reg_write_machine(core::kTransferKey, "Stop", 1, core::REG_DWORD);
        core::UpdateIntegrationSettings(1234);
        auto read = [](const char* n) { return core::reg_read_machine(core::kTransferKey, n); };
        const QString prog = folders.path("prog/") + "twp";
        EXPECT_EQ(read("PollingDirectory").toString(), folders.path("global/"));
        EXPECT_EQ(read("DBDir").toString(), folders.path("global/"));
        EXPECT_EQ(read("StartCommand").toString(), prog + (local ? " /localdb /minimized" : " /minimized"));
        EXPECT_EQ(read("SendCommand").toString(), prog + (local ? " /localdb" : ""));
        EXPECT_EQ(read("Handle").toInt(), 1234);
        EXPECT_EQ(read("Stop").toInt(), 0);  // a stop left from an earlier run is cleared
        EXPECT_TRUE(platform::reg::registry().keyExists(Root::LocalMachine, core::kMessagesKey));
    }
}

// Just the number 1 asks for a stop, stored as a DWORD or as text with blanks around it: " 1 "
// counts, while 2 and "yes" do not. A key without the value is no request.
TEST_F(Integration, StopRequestReadsNumberOneInEitherForm)
{
    core::reg_create_key(core::kTransferKey);
    EXPECT_FALSE(core::IntegrationStopRequest());
    const struct {
        QVariant v;
        int type;
        bool stop;
    } cases[] = {
        {1, core::REG_DWORD, true}, {0, core::REG_DWORD, false}, {2, core::REG_DWORD, false},
        {"1", core::REG_SZ, true},  {" 1 ", core::REG_SZ, true}, {"yes", core::REG_SZ, false},
    };
    for (const auto& c : cases) {
        core::reg_write_machine(core::kTransferKey, "Stop", c.v, c.type);
        EXPECT_EQ(core::IntegrationStopRequest(), c.stop) << c.v.toString().toStdString();
    }
}

TEST_F(Integration, RunningValueAndMarkerFollowTheState)
{
    core::UpdateIntegrationRunning(1);
    EXPECT_EQ(core::reg_read_machine(core::kTransferKey, "Running").toInt(), 1);
    EXPECT_TRUE(platform::proc::NamedLock::heldByAnyone(platform::proc::kRunningMarker));
    core::UpdateIntegrationRunning(1);  // again: still one marker
    // One 0 has to undo both calls with 1. A marker taken once per call would still be held after
    // it.
    core::UpdateIntegrationRunning(0);
    EXPECT_EQ(core::reg_read_machine(core::kTransferKey, "Running").toInt(), 0);
    EXPECT_FALSE(platform::proc::NamedLock::heldByAnyone(platform::proc::kRunningMarker));
}

TEST_F(Integration, NameListsAreRebuiltFromTheDirectory)
{
    core::open_database();
    auto& db = core::global_db();
    db.execute("insert into tw_recipients (tw_name, tw_group) values ('alice', False), ('ops', True), ('bob', False)");
    core::reg_create_key(core::kRecipientsKey);
    // No recipient has this name, so it can vanish only if the export removes old entries as well
    // as adding new ones.
    core::reg_write_machine(core::kRecipientsKey, "gone", 0, core::REG_DWORD);
    core::export_recipient_names();
    core::export_group_names();
    auto names = [](const QString& key) {
        QStringList out;
        for (const auto& v : platform::reg::registry().values(Root::LocalMachine, key))
            out << v.name;
        out.sort();
        return out;
    };
    EXPECT_EQ(names(core::kRecipientsKey), QStringList({"alice", "bob"}));
    EXPECT_EQ(names(core::kGroupsKey), QStringList({"ops"}));
    core::close_database();
}

TEST_F(Integration, RegistryValuesOfTheProgramKey)
{
    core::reg_create_key(core::kProgramKey);
    core::reg_write_machine(core::kProgramKey, "DB_Password", "  s3cret ", core::REG_SZ);
    const struct {
        QVariant v;
        int type;
        bool local;
    } cases[] = {
        {1, core::REG_DWORD, true}, {0, core::REG_DWORD, false}, {"True", core::REG_SZ, true},
        {"0", core::REG_SZ, false}, {"-1", core::REG_SZ, true},  {"maybe", core::REG_SZ, false},
    };
    for (const auto& c : cases) {
        // Cleared before each case so that a true comes from the value just written and not from
        // the case before. "-1" counts as true like 1 and "True", while "maybe" gives false.
        core::state().local_db_registry = false;
        core::reg_write_machine(core::kProgramKey, "LocalDB", c.v, c.type);
        core::get_reg_values();
        EXPECT_EQ(core::state().local_db_registry, c.local) << c.v.toString().toStdString();
    }
    EXPECT_EQ(core::state().db_password, "s3cret");
    core::state().db_password = "other";
    core::put_reg_values();
    EXPECT_EQ(core::reg_read_machine(core::kProgramKey, "DB_Password").toString(), "other");
}

TEST_F(Integration, AnUnchangedNameListLeavesTheHiveAlone)
{
    // Each start lists every name again; with ten thousand names a rewrite of the hive is the
    // start's largest cost, so an unchanged list must not cause one.
    core::open_database();
    auto& db = core::global_db();
    db.execute("insert into tw_recipients (tw_name, tw_group) values ('alice', False), ('bob', False)");
    core::export_recipient_names();
    const QString hive = folders.registry() + "/machine.reg";
    // Inode and modification time together catch both ways of rewriting a file: a replacement by
    // rename brings a new inode, a write in place a new time.
    const auto fileId = [&] {
        struct stat st {};
        ::stat(QFile::encodeName(hive).constData(), &st);
        return std::pair(st.st_ino, st.st_mtim.tv_nsec);
    };
    const auto before = fileId();
    core::export_recipient_names();
    EXPECT_EQ(fileId(), before);

    // The changes build on each other: bob becomes Bob, alice goes, carol comes. The first alters
    // nothing but letter case, so the export must compare names case-sensitively to notice it. Bob
    // sorts before alice because capitals come first.
    const struct {
        const char* sql;
        QStringList names;
    } changes[] = {
        {"update tw_recipients set tw_name = 'Bob' where tw_name = 'bob'", {"Bob", "alice"}},
        {"delete from tw_recipients where tw_name = 'alice'", {"Bob"}},
        {"insert into tw_recipients (tw_name, tw_group) values ('carol', False)", {"Bob", "carol"}},
    };
    for (const auto& c : changes) {
        db.execute(c.sql);
        core::export_recipient_names();
        QStringList out;
        for (const auto& v : platform::reg::registry().values(Root::LocalMachine, core::kRecipientsKey))
            out << v.name;
        out.sort();
        EXPECT_EQ(out, c.names) << c.sql;
    }
    // A stray subkey or a value of another kind is a difference too.
    core::reg_create_key(core::kRecipientsKey + "\\stray");
    core::export_recipient_names();
    EXPECT_TRUE(platform::reg::registry().subkeys(Root::LocalMachine, core::kRecipientsKey).isEmpty());
    core::reg_write_machine(core::kRecipientsKey, "carol", "x", core::REG_SZ);
    core::export_recipient_names();
    EXPECT_EQ(core::reg_read_machine(core::kRecipientsKey, "carol").toInt(), 0);
    core::close_database();
}

}  // namespace
