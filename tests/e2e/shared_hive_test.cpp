// The machine hive as the members of a shared group meet it: programs of other members rewrite it,
// and the real main program must keep it open to the group when it rewrites it itself, and tell its
// user once, where the user sees it, when it cannot read it.
#include "platform/registry/file_registry.h"
#include "platform/registry/registry.h"
#include "tests/support/lib/program_run.h"
#include "twp/core/integration.h"

#include <QFile>
#include <gtest/gtest.h>

#include <grp.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::reg::Root;
using platform::reg::Status;

const QString kMessage = core::kMessagesKey + QStringLiteral("\\m1");

class SharedHive : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::reg::setRegistry(nullptr);
        hive = platform::reg::FileRegistry::defaultHivePath(Root::LocalMachine);
        // A ready message for a name the directory does not hold: taking it up rewrites the hive
        // (Status 2).
        platform::reg::Registry& r = platform::reg::registry();
        ASSERT_EQ(r.createKey(Root::LocalMachine, kMessage), Status::Ok);
        r.writeText(Root::LocalMachine, kMessage, "To", "nobody");
        r.writeText(Root::LocalMachine, kMessage, "Message", "hello");
        r.writeDword(Root::LocalMachine, kMessage, "Ready", 1);
    }
    void TearDown() override
    {
        twp.stop();
        twp.killEngines();
        platform::reg::setRegistry(nullptr);
    }

    bool takenUp()
    {
        return platform::reg::registry().readValue(Root::LocalMachine, kMessage, "Status")
            == platform::reg::Value::ofDword(2);
    }
    struct stat hiveStat() const
    {
        struct stat st {};
        ::stat(QFile::encodeName(hive).constData(), &st);
        return st;
    }
    void setOwner(uid_t uid, gid_t gid, mode_t mode)
    {
        const QByteArray p = QFile::encodeName(hive);
        ASSERT_EQ(::chown(p.constData(), uid, gid), 0);
        ASSERT_EQ(::chmod(p.constData(), mode), 0);
    }

    twtest::TempFolders folders;
    twtest::ProgramRun twp{folders};
    QString hive;
};

// A group other than this process's own that it may give a file: any as root, else one of its
// supplementary groups; its own when it has none.
gid_t anotherGroup()
{
    if (::geteuid() == 0)
        return 65534;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] != ::getegid())
            return groups[i];
    std::cout << "[   NOTE   ] no supplementary group: the group is checked with the process's own\n";
    return ::getegid();
}

TEST_F(SharedHive, TheMainProgramsRewriteKeepsTheGroupAndModeTheHiveHad)
{
    // The folder prepared for a group (set-group-id, no access for others).
    ASSERT_EQ(::chmod(QFile::encodeName(folders.registry()).constData(), 02770), 0);
    const gid_t group = anotherGroup();
    setOwner(::geteuid(), group, 0660);
    twp.start("twp");
    ASSERT_TRUE(twtest::waitFor([&] { return takenUp(); }, 30000)) << twp.prompts().join("\n").toStdString();
    const struct stat st = hiveStat();
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_TRUE(twp.prompts().isEmpty()) << twp.prompts().join("\n").toStdString();
}

// Another member's program left the hive to its own user only. The main program cannot read it: it
// says so once (not at every heartbeat), goes on running, and takes the message in once the hive
// is readable again.
TEST_F(SharedHive, AHiveItCannotReadIsToldOnceAndTakenInWhenReadableAgain)
{
    if (::geteuid() == 0) {
        // Root reads every file: the program runs without that right, and the hive is another user's.
        twp.setWithoutFileAccessOverride();
        setOwner(65534, 65534, 0600);
    } else {
        setOwner(::geteuid(), ::getegid(), 0000);
    }
    twp.start("twp");
    const QString told = "TidewellPro Warning\tThe registry file " + hive
        + " cannot be opened: Permission denied. Messages that other programs leave in the registry "
          "are not taken in until Tidewell Pro can read it again. A program that rewrites the file "
          "must give it the group and mode the old file had.";
    ASSERT_TRUE(twtest::waitFor([&] { return !twp.prompts().isEmpty(); }, 20000));
    // Two more heartbeats (five seconds apart) say nothing more.
    EXPECT_FALSE(twtest::waitFor([&] { return twp.prompts().size() > 1; }, 11000));
    EXPECT_EQ(twp.prompts(), QStringList{told});
    EXPECT_EQ(twp.process().state(), QProcess::Running);

    setOwner(::geteuid(), ::getegid(), 0600);
    EXPECT_TRUE(twtest::waitFor([&] { return takenUp(); }, 20000));
    EXPECT_EQ(twp.prompts().size(), 1);
}

}  // namespace
