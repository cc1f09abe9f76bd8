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

using twreg::Root;

class Integration : public ::testing::Test {
protected:
    void SetUp() override
    {
        TWNet::reset_state();
        auto& s = TWNet::state();
        s.app_folder = folders.path("prog/");
        s.global_db_folder = folders.path("global/");
        s.user_db_folder = folders.path("user/");
        QDir().mkpath(s.global_db_folder);
        QDir().mkpath(s.user_db_folder);
        twreg::setRegistry(nullptr);
    }
    void TearDown() override
    {
        TWNet::UpdateIntegrationRunning(0);
        TWNet::reset_state();
    }
    twtest::TempFolders folders;
};

TEST_F(Integration, SettingsNameTheFoldersAndCommands)
{
    for (bool local : {false, true}) {
        TWNet::state().local_db_mode = local;
        TWNet::reg_create_key(TWNet::kTransferKey);
        TWNet::reg_write_machine(TWNet::kTransferKey, "Stop", 1, TWNet::REG_DWORD);
        TWNet::UpdateIntegrationSettings(1234);
        auto read = [](const char* n) { return TWNet::reg_read_machine(TWNet::kTransferKey, n); };
        const QString prog = folders.path("prog/") + "twp";
        EXPECT_EQ(read("PollingDirectory").toString(), folders.path("global/"));
        EXPECT_EQ(read("DBDir").toString(), folders.path("global/"));
        EXPECT_EQ(read("StartCommand").toString(), prog + (local ? " /localdb /minimized" : " /minimized"));
        EXPECT_EQ(read("SendCommand").toString(), prog + (local ? " /localdb" : ""));
        EXPECT_EQ(read("Handle").toInt(), 1234);
        EXPECT_EQ(read("Stop").toInt(), 0);  // a stop left from an earlier run is cleared
        EXPECT_TRUE(twreg::registry().keyExists(Root::LocalMachine, TWNet::kMessagesKey));
    }
}

TEST_F(Integration, StopRequestReadsNumberOneInEitherForm)
{
    TWNet::reg_create_key(TWNet::kTransferKey);
    EXPECT_FALSE(TWNet::IntegrationStopRequest());
    const struct { QVariant v; int type; bool stop; } cases[] = {
        {1, TWNet::REG_DWORD, true}, {0, TWNet::REG_DWORD, false}, {2, TWNet::REG_DWORD, false},
        {"1", TWNet::REG_SZ, true}, {" 1 ", TWNet::REG_SZ, true}, {"yes", TWNet::REG_SZ, false},
    };
    for (const auto& c : cases) {
        TWNet::reg_write_machine(TWNet::kTransferKey, "Stop", c.v, c.type);
        EXPECT_EQ(TWNet::IntegrationStopRequest(), c.stop) << c.v.toString().toStdString();
    }
}

TEST_F(Integration, RunningValueAndMarkerFollowTheState)
{
    TWNet::UpdateIntegrationRunning(1);
    EXPECT_EQ(TWNet::reg_read_machine(TWNet::kTransferKey, "Running").toInt(), 1);
    EXPECT_TRUE(twproc::NamedLock::heldByAnyone(twproc::kRunningMarker));
    TWNet::UpdateIntegrationRunning(1);  // again: still one marker
    TWNet::UpdateIntegrationRunning(0);
    EXPECT_EQ(TWNet::reg_read_machine(TWNet::kTransferKey, "Running").toInt(), 0);
    EXPECT_FALSE(twproc::NamedLock::heldByAnyone(twproc::kRunningMarker));
}

TEST_F(Integration, NameListsAreRebuiltFromTheDirectory)
{
    TWNet::open_database();
    auto& db = TWNet::global_db();
    db.execute("insert into tw_recipients (tw_name, tw_group) values ('alice', False), ('ops', True), ('bob', False)");
    TWNet::reg_create_key(TWNet::kRecipientsKey);
    TWNet::reg_write_machine(TWNet::kRecipientsKey, "gone", 0, TWNet::REG_DWORD);
    TWNet::export_recipient_names();
    TWNet::export_group_names();
    auto names = [](const QString& key) {
        QStringList out;
        for (const auto& v : twreg::registry().values(Root::LocalMachine, key))
            out << v.name;
        out.sort();
        return out;
    };
    EXPECT_EQ(names(TWNet::kRecipientsKey), QStringList({"alice", "bob"}));
    EXPECT_EQ(names(TWNet::kGroupsKey), QStringList({"ops"}));
    TWNet::close_database();
}

TEST_F(Integration, RegistryValuesOfTheProgramKey)
{
    TWNet::reg_create_key(TWNet::kProgramKey);
    TWNet::reg_write_machine(TWNet::kProgramKey, "DB_Password", "  s3cret ", TWNet::REG_SZ);
    const struct { QVariant v; int type; bool local; } cases[] = {
        {1, TWNet::REG_DWORD, true}, {0, TWNet::REG_DWORD, false}, {"True", TWNet::REG_SZ, true},
        {"0", TWNet::REG_SZ, false}, {"-1", TWNet::REG_SZ, true}, {"maybe", TWNet::REG_SZ, false},
    };
    for (const auto& c : cases) {
        TWNet::state().local_db_registry = false;
        TWNet::reg_write_machine(TWNet::kProgramKey, "LocalDB", c.v, c.type);
        TWNet::get_reg_values();
        EXPECT_EQ(TWNet::state().local_db_registry, c.local) << c.v.toString().toStdString();
    }
    EXPECT_EQ(TWNet::state().db_password, "s3cret");
    TWNet::state().db_password = "other";
    TWNet::put_reg_values();
    EXPECT_EQ(TWNet::reg_read_machine(TWNet::kProgramKey, "DB_Password").toString(), "other");
}

TEST_F(Integration, AnUnchangedNameListLeavesTheHiveAlone)
{
    // Each start lists every name again; with ten thousand names a rewrite of the hive is the
    // start's largest cost, so an unchanged list must not cause one.
    TWNet::open_database();
    auto& db = TWNet::global_db();
    db.execute("insert into tw_recipients (tw_name, tw_group) values ('alice', False), ('bob', False)");
    TWNet::export_recipient_names();
    const QString hive = folders.registry() + "/machine.reg";
    const auto fileId = [&] {
        struct stat st {};
        ::stat(QFile::encodeName(hive).constData(), &st);
        return std::pair(st.st_ino, st.st_mtim.tv_nsec);
    };
    const auto before = fileId();
    TWNet::export_recipient_names();
    EXPECT_EQ(fileId(), before);

    const struct { const char* sql; QStringList names; } changes[] = {
        {"update tw_recipients set tw_name = 'Bob' where tw_name = 'bob'", {"Bob", "alice"}},
        {"delete from tw_recipients where tw_name = 'alice'", {"Bob"}},
        {"insert into tw_recipients (tw_name, tw_group) values ('carol', False)", {"Bob", "carol"}},
    };
    for (const auto& c : changes) {
        db.execute(c.sql);
        TWNet::export_recipient_names();
        QStringList out;
        for (const auto& v : twreg::registry().values(Root::LocalMachine, TWNet::kRecipientsKey))
            out << v.name;
        out.sort();
        EXPECT_EQ(out, c.names) << c.sql;
    }
    // A stray subkey or a value of another kind is a difference too.
    TWNet::reg_create_key(TWNet::kRecipientsKey + "\\stray");
    TWNet::export_recipient_names();
    EXPECT_TRUE(twreg::registry().subkeys(Root::LocalMachine, TWNet::kRecipientsKey).isEmpty());
    TWNet::reg_write_machine(TWNet::kRecipientsKey, "carol", "x", TWNet::REG_SZ);
    TWNet::export_recipient_names();
    EXPECT_EQ(TWNet::reg_read_machine(TWNet::kRecipientsKey, "carol").toInt(), 0);
    TWNet::close_database();
}

}  // namespace
