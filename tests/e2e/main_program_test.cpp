// The real main program started as a user would, on empty temporary folders.
#include "platform/db/database.h"
#include "platform/registry/registry.h"
#include "tests/support/lib/program_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <csignal>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Key under which a starting program publishes its integration values. The tests only read it, and
// take the presence of DBDir there as the sign that the start is over.
const QString kTransfer = QStringLiteral("SOFTWARE\\Corvane\\Transfer");

// Main program runs that share one set of temporary folders, so `second` meets whatever `first`
// created or still holds. The tests wait for started() before they open a database or start
// `second`, because the databases exist only once the first start has made them.
class MainProgram : public ::testing::Test {
protected:
    QString globalDb() const { return folders.commonAppData() + "/Corvane/Tidewell Pro/5.0/twp.mdb"; }
    QString userDb() const { return folders.userAppData() + "/Corvane/Tidewell Pro/5.0/twp.mdb"; }
    // The start has finished once it has published its integration values.
    bool started()
    {
        // The value is written by another process, so each poll drops the current registry object
        // and reads through a new one.
        platform::reg::setRegistry(nullptr);
        return platform::reg::registry().readValue(platform::reg::Root::LocalMachine, kTransfer, "DBDir").exists();
    }

    // Must stay declared before the two runs: members are built in this order and both runs are
    // constructed from it, and they are destroyed before it.
    twtest::TempFolders folders;
    twtest::ProgramRun first{folders};
    twtest::ProgramRun second{folders};
};

TEST_F(MainProgram, FirstStartCreatesTheDatabasesAndASecondCopyEnds)
{
    first.start("twp");
    ASSERT_TRUE(twtest::waitFor([&] { return started(); }));
    // A program that published its values and then ended would satisfy the wait too, and the
    // second copy would then find no rival.
    ASSERT_EQ(first.process().state(), QProcess::Running);
    {
        // The inner block closes both databases before the second copy starts.
        auto db = platform::db::Database::open(globalDb());
        EXPECT_EQ(db->tableNames().size(), 8);
        EXPECT_EQ(db->scalar("select tw_value from tw_settings where tw_category = 'database' and tw_name = 'version'")
                      .toString(),
                  "502");
        auto user = platform::db::Database::open(userDb());
        EXPECT_EQ(user->tableNames().size(), 2);
    }
    EXPECT_TRUE(first.prompts().isEmpty());

    EXPECT_EQ(second.run("twp"), 0);
    // A prompt is recorded as title, tab, text.
    EXPECT_EQ(second.prompts(),
              QStringList({"Duplicate Application\tAnother copy of Tidewell Pro is already running.  Quitting..."}));
    // Started minimised, the second copy ends without a word.
    EXPECT_EQ(second.run("twp", {"/minimized"}), 0);
    // Prompts add up over the runs of one ProgramRun, so a count still at 1 means the minimised
    // run added none.
    EXPECT_EQ(second.prompts().size(), 1);
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

TEST_F(MainProgram, CommandLineMessageIsQueuedByASecondStartOrRefused)
{
    first.start("twp");
    ASSERT_TRUE(twtest::waitFor([&] { return started(); }));
    {
        auto db = platform::db::Database::open(globalDb());
        // Only a recipient row is needed for queueing; no carrier row named Metro exists here.
        db->execute("insert into tw_recipients (tw_name, tw_carrier) values ('alice', 'Metro')");
    }
    EXPECT_EQ(second.run("twp", {"alice", "ops", "Server \"db1\" is down"}), 0);
    EXPECT_NE(second.run("twp", {"nobody", "ops", "hello"}), 0);  // not queued: a failure status
    EXPECT_TRUE(second.prompts().isEmpty());
    auto db = platform::db::Database::open(globalDb());
    auto rs = db->query("select tw_recipient, tw_from, tw_message from tw_messages");
    // One row for two hand-ins: the refused message to 'nobody' left nothing behind.
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.text("tw_message"), "Server \"db1\" is down");
    EXPECT_EQ(rs.text("tw_from"), "ops");
}

// Words that Qt would take for its own options are the message's: every word after the sender is
// queued, and none of them reaches the toolkit.
TEST_F(MainProgram, CommandLineWordsThatLookLikeToolkitOptionsAreTheMessage)
{
    first.start("twp");
    ASSERT_TRUE(twtest::waitFor([&] { return started(); }));
    {
        auto db = platform::db::Database::open(globalDb());
        db->execute("insert into tw_recipients (tw_name, tw_carrier) values ('alice', 'Metro')");
    }
    const QStringList texts = {"-reverse proxy down", "build -platform broken", "-style fusion -stylesheet x.qss"};
    // Each word goes over as an argument of its own, so the third text arrives as four: -style,
    // fusion, -stylesheet, x.qss. The program has to join them again with single spaces for the
    // row to equal the text.
    for (const QString& text : texts)
        EXPECT_EQ(second.run("twp", QStringList{"alice", "ops"} + text.split(' ')), 0) << text.toStdString();
    EXPECT_TRUE(second.prompts().isEmpty());
    auto db = platform::db::Database::open(globalDb());
    // Ordered by transaction, so the rows can be compared with `texts` as a whole list, which also
    // catches a lost or doubled message.
    auto rs = db->query("select tw_message from tw_messages order by tw_transaction");
    QStringList queued;
    for (; !rs.eof(); rs.moveNext())
        queued << rs.text("tw_message");
    EXPECT_EQ(queued, texts);
}

TEST_F(MainProgram, LocalModeFromTheRegistry)
{
    platform::reg::setRegistry(nullptr);
    platform::reg::registry().createKey(platform::reg::Root::LocalMachine, "SOFTWARE\\Corvane\\TidewellPro");
    // Has to be in place before the start, which chooses the database folders by it.
    platform::reg::registry().writeDword(platform::reg::Root::LocalMachine, "SOFTWARE\\Corvane\\TidewellPro", "LocalDB",
                                         1);
    first.start("twp");
    ASSERT_TRUE(twtest::waitFor([&] { return started(); }));
    EXPECT_TRUE(QFile::exists(first.programDir() + "/GlobalDB/twp.mdb"));
    EXPECT_TRUE(QFile::exists(first.programDir() + "/UserDB/twp.mdb"));
    // Local mode replaces the common folder as the database's place; it does not add a second copy
    // there.
    EXPECT_FALSE(QFile::exists(globalDb()));
}

// A runtime folder the program cannot trust (another user's, or one open to others) keeps it from
// starting, and the start says why, naming the folder, even when minimised: no other copy runs.
TEST(RuntimeFolder, OneItCannotTrustEndsTheStartWithTheRealReason)
{
    struct Case {
        const char* what;
        uid_t owner;  // 0: the test's own user
        mode_t mode;
        QString reason;
    };
    const std::vector<Case> cases{
        {"another user's", 65534, 0700, "belongs to another user."},
        {"open to others", 0, 0755, "is open to other users (mode 0755; it must be 0700)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only root may give a folder away. `continue` drops just this case, where GTEST_SKIP
        // would leave the whole test and the remaining case with it.
        if (c.owner != 0 && ::geteuid() != 0) {
            std::cout << "[  SKIPPED ] the case of " << c.what << " folder needs root to give it away\n";
            continue;
        }
        twtest::TempFolders folders;
        const QString base = folders.path("run");
        const QString dir = base + "/tidewell";
        ASSERT_TRUE(QDir().mkpath(dir));
        // The parent is private in each case, so only the inner folder can be the cause of the
        // refusal. chmod sets the exact mode, whatever the umask made of mkpath's.
        ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0700), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), c.mode), 0);
        if (c.owner != 0) {
            ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), c.owner, c.owner), 0);
        }
        twtest::ProgramRun twp{folders};
        twp.setEnvironmentValue("XDG_RUNTIME_DIR", base);

        // Status 1 sets this refusal apart from a duplicate copy, which ends with 0.
        EXPECT_EQ(twp.run("twp"), 1);
        EXPECT_EQ(twp.run("twp", {"/minimized"}), 1);
        const QString text = "Runtime Folder Refused\tTidewell Pro cannot start. The folder " + dir + " " + c.reason
            + " Remove the folder, or have its owner remove it, and start Tidewell Pro again.";
        EXPECT_EQ(twp.prompts(), QStringList({text, text}));
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0);
        // The mask strips the file type bits: a directory's 040755 becomes 0755, which compares
        // with the case's mode.
        EXPECT_EQ(st.st_mode & 07777, c.mode) << "the folder is left as it was";
        EXPECT_TRUE(QDir(dir).isEmpty());
    }
}

// Two data sets of one user, each with its main program and a copy of the engine in its program
// folder: the second main program starts its own engine though the first one's runs.
class TwoDataSets : public ::testing::Test {
protected:
    // One user's separate world: own folders, own main program, own log. `folders` comes first
    // because `twp` is constructed from it.
    struct DataSet {
        twtest::TempFolders folders;
        twtest::ProgramRun twp{folders};
        QString log() const
        {
            QFile f(folders.commonAppData() + "/Corvane/Tidewell Pro/5.0/TWP.log");
            // A log that does not exist yet reads as empty, so engineStarted() is false and the
            // poll goes on.
            return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
        }
        bool engineStarted() const { return log().contains("Delivery Engine Started"); }
    };

    void SetUp() override
    {
        for (DataSet* d : {&a, &b})
            ASSERT_TRUE(d->twp.installEngine());
    }
    void TearDown() override
    {
        // Runs after a failed test too. The engine is a process of its own that stopping the main
        // program does not end at once, so it is ended explicitly.
        for (DataSet* d : {&a, &b}) {
            d->twp.stop();
            d->twp.killEngines();
        }
    }

    DataSet a;
    DataSet b;
};

TEST_F(TwoDataSets, AnotherDataSetsEngineDoesNotKeepOursFromStarting)
{
    a.twp.start("twp");
    // The first engine must be up before the second main program starts, or the test would not
    // show that a running one is no obstacle.
    ASSERT_TRUE(twtest::waitFor([&] { return a.engineStarted(); }, 30000)) << a.twp.prompts().join("\n").toStdString();
    ASSERT_EQ(a.twp.enginePids().size(), 1u);

    b.twp.start("twp");
    ASSERT_TRUE(twtest::waitFor([&] { return b.engineStarted(); }, 30000)) << b.twp.prompts().join("\n").toStdString();
    EXPECT_EQ(b.twp.enginePids().size(), 1u);
    // Counted again because the second start must neither end the first engine nor add another to
    // that data set.
    EXPECT_EQ(a.twp.enginePids().size(), 1u);  // each data set has its one engine
    EXPECT_TRUE(a.twp.prompts().isEmpty()) << a.twp.prompts().join("\n").toStdString();
    EXPECT_TRUE(b.twp.prompts().isEmpty()) << b.twp.prompts().join("\n").toStdString();
}

}  // namespace
