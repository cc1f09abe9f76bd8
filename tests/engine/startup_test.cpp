// Start-up of the engine in this process: folders, registry values, single instance, the
// database and version checks and the start lines.
#include "platform/process/engine_lock.h"
#include "platform/registry/registry.h"
#include "platform/seams/clock.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/recording_main_window.h"
#include "tests/support/lib/temp_folders.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/poll_timer.h"
#include "twpdial/engine/startup.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The registry() helper puts its values under this key of the local machine, where the start-up
// looks for LocalDB and DB_Password.
const QString kKey = QStringLiteral("SOFTWARE\\Corvane\\TidewellPro");

// Each test prepares folders, registry values or databases, calls start() and then checks the
// outcome, the engine's state, the log and the prompts. The engine keeps its state in objects of
// the whole process, so SetUp and TearDown both reset them; otherwise one test would start with
// the settings, log level or timer of another.
class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The start-up makes the program folder the current directory, so TearDown needs the old
        // one to go back to.
        savedCurrent = QDir::currentPath();
        platform::setClock(&clock);
        platform::setWaiter(&waiter);
        platform::setPrompter(&prompts);
        // Ending the program becomes an exception here, since a real exit would take the whole
        // test process with it.
        platform::setEndProgramThrows(true);
        programDir = folders.path(QStringLiteral("program"));
        QDir().mkpath(programDir);
        // Points the engine to an empty program folder instead of the one that holds the test
        // program.
        qputenv("TWP_PROGRAM_DIR", programDir.toLocal8Bit());
        twpdial::mdlRHSched::reset_state();
        twpdial::mdlRHSched::settings_store() = {};
        twpdial::frmRHSched::repeat_timer() = {};
        twpdial::engineLog().clearLevel();
        // The trailing slash matters: file names are appended directly, and the engine's own
        // folder strings are compared with these character for character.
        globalFolder = folders.commonAppData() + QStringLiteral("/Corvane/Tidewell Pro/5.0/");
        userFolder = folders.userAppData() + QStringLiteral("/Corvane/Tidewell Pro/5.0/");
    }
    void TearDown() override
    {
        // start() has released the lock already, so a release without a held lock must do no harm.
        twpdial::mdlRHSched::release_instance_lock();
        twpdial::mdlRHSched::reset_state();
        twpdial::mdlRHSched::settings_store() = {};
        twpdial::engineLog().setFolder({});
        twpdial::engineLog().clearLevel();
        qunsetenv("TWP_PROGRAM_DIR");
        QDir::setCurrent(savedCurrent);
        platform::setEndProgramThrows(false);
        // The prompter, waiter and clock are members of this fixture, so the process must let go
        // of the pointers before they are destroyed.
        platform::setPrompter(nullptr);
        platform::setWaiter(nullptr);
        platform::setClock(nullptr);
    }

    // The assertions inside end only this helper, as in any void function of the test library; the
    // calling test records the failure but runs on.
    void registry(const QString& name, const platform::reg::Value& v)
    {
        auto& r = platform::reg::registry();
        ASSERT_EQ(r.createKey(platform::reg::Root::LocalMachine, kKey), platform::reg::Status::Ok);
        // The kind of value decides the registry type, because the engine has to cope with both
        // text and numbers under one name.
        const auto st = v.isText() ? r.writeText(platform::reg::Root::LocalMachine, kKey, name, v.text)
                                   : r.writeDword(platform::reg::Root::LocalMachine, kKey, name, v.dword);
        ASSERT_EQ(st, platform::reg::Status::Ok);
    }
    // 502 is the version that the start-up accepts. The folders are made first, since the database
    // files are created inside them.
    void databases(const QVariant& version = 502)
    {
        QDir().mkpath(globalFolder);
        QDir().mkpath(userFolder);
        twtest::createEngineDatabases(globalFolder, userFolder, version);
    }
    QStringList logMessages(const QString& folder) const { return twtest::logMessages(folder); }
    // main() returns as soon as the start-up is decided, with the timer set but no tick run.
    // Releasing the lock afterwards lets the next start in the same process take it again.
    twpdial::StartOutcome start(const QStringList& args = {})
    {
        const twpdial::StartOutcome o = twpdial::mdlRHSched::main(args);
        twpdial::mdlRHSched::release_instance_lock();
        return o;
    }

    twtest::TempFolders folders;
    QString savedCurrent;
    QString programDir;
    QString globalFolder;
    QString userFolder;
    // Must stay above the waiter, which is built with a reference to it; members are constructed
    // in the order of their declaration.
    platform::FakeClock clock;
    platform::FastWaiter waiter{clock, 100};
    platform::ScriptedPrompter prompts;
    twtest::RecordingMainWindow mainWindow;
};

TEST_F(Startup, StartsAndLogsItsStartLines)
{
    databases();
    ASSERT_EQ(start(), twpdial::StartOutcome::Running);
    const auto& s = twpdial::mdlRHSched::state();
    // The state holds the folder with a slash at its end, while the current directory is reported
    // without one.
    EXPECT_EQ(s.app_folder, programDir + '/');
    EXPECT_EQ(QDir::currentPath(), programDir);
    EXPECT_EQ(s.global_db_folder, globalFolder);
    EXPECT_EQ(s.user_db_folder, userFolder);
    EXPECT_TRUE(twpdial::mdlRHSched::global_db_open());
    // Start-up only notes the folder of the user database; of the two, only the global one is left
    // open.
    EXPECT_FALSE(twpdial::mdlRHSched::user_db_open());
    EXPECT_TRUE(twpdial::frmRHSched::repeat_timer().enabled);
    // The first tick comes after one second; the longer interval of 3000 is set by the ticks
    // themselves.
    EXPECT_EQ(twpdial::frmRHSched::repeat_timer().interval, 1000);
    // These are the sixteen characters from 0x30 to 0x3F in unbroken order, so a value from 0 to
    // 15 is also the index of its character: 9 gives "9", 10 gives ":" and 15 gives "?".
    EXPECT_EQ(s.tap_digits, "0123456789:;<=>?");
    // Neither program file lies in the program folder: both versions are empty.
    EXPECT_EQ(logMessages(globalFolder),
              QStringList({"Delivery Engine Started (twp.exe= twpdial.exe=)", "Program directory: " + programDir + '/',
                           "Global Database directory: " + globalFolder, "User Database directory: " + userFolder}));
    // The engine's load: the main window shows the engine idle.
    ASSERT_EQ(mainWindow.records.size(), 1u);
    EXPECT_EQ(mainWindow.records[0].kind, platform::ipc::COPYDATA_STATUS);
    EXPECT_EQ(mainWindow.records[0].text, "");
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(Startup, TheStartLineCarriesTheProgramVersions)
{
    // Our own test program carries no version block; the engine program does.
    const QString engine = QStringLiteral(TW_BUILD_DIR "/twpdial/twpdial");
    // Needs the engine program to have been built before this test runs.
    ASSERT_TRUE(QFile::copy(engine, programDir + "/twpdial"));
    databases();
    ASSERT_EQ(start(), twpdial::StartOutcome::Running);
    const QString first = logMessages(globalFolder).value(0);
    // Only the leading "5." is compared, so a new minor version does not break the test. The main
    // program was not copied, so its version stays empty.
    EXPECT_TRUE(first.startsWith("Delivery Engine Started (twp.exe= twpdial.exe=5.")) << first.toStdString();
    EXPECT_TRUE(first.endsWith(")"));
}

TEST_F(Startup, LocalMode)
{
    struct Case {
        const char* what;
        QStringList args;
        QVariant registryLocal;  // invalid: no value
        bool local;
    };
    // The switch is searched for as a piece of text with its case kept: "x/localdby" contains it,
    // "/LOCALDB" does not. In the registry a number other than zero or the text True turns the
    // mode on, and a text that cannot be read as a truth value counts as false instead of stopping
    // the start.
    const std::vector<Case> cases{
        {"switch", {"/localdb"}, {}, true},
        {"switch in capitals", {"/LOCALDB"}, {}, false},
        {"switch inside other text", {"x/localdby"}, {}, true},
        {"switch among arguments", {"-q", "/localdb"}, {}, true},
        {"registry number", {}, 1, true},
        {"registry text True", {}, "True", true},
        {"registry zero", {}, 0, false},
        {"registry text that is no truth value", {}, "perhaps", false},
        {"nothing", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole table, so each case clears the folders and the registry
        // value of the one before. The checks for folders that must not exist depend on this.
        QDir(folders.root()).removeRecursively();
        QDir().mkpath(programDir);
        QDir().mkpath(folders.registry());
        if (c.registryLocal.isValid())
            registry("LocalDB",
                     c.registryLocal.typeId() == QMetaType::QString
                         ? platform::reg::Value::ofText(c.registryLocal.toString())
                         : platform::reg::Value::ofDword(c.registryLocal.toUInt()));
        twpdial::mdlRHSched::reset_state();
        // No database is created, so every case ends here. The folders are chosen and made before
        // the database is looked for, so they can still be checked.
        EXPECT_EQ(start(c.args), twpdial::StartOutcome::DatabaseMissing);
        const auto& s = twpdial::mdlRHSched::state();
        if (c.local) {
            EXPECT_EQ(s.global_db_folder, programDir + "/GlobalDB/");
            EXPECT_EQ(s.user_db_folder, programDir + "/UserDB/");
            EXPECT_TRUE(QDir(programDir + "/GlobalDB").exists());
            EXPECT_TRUE(QDir(programDir + "/UserDB").exists());
            // Local mode must leave no trace in the shared data folders, not even an empty folder.
            EXPECT_FALSE(QDir(folders.commonAppData() + "/Corvane").exists());
            EXPECT_FALSE(QDir(folders.userAppData() + "/Corvane").exists());
        } else {
            EXPECT_EQ(s.global_db_folder, globalFolder);
            EXPECT_EQ(s.user_db_folder, userFolder);
            EXPECT_TRUE(QDir(globalFolder).exists());
            EXPECT_TRUE(QDir(userFolder).exists());
            EXPECT_FALSE(QDir(programDir + "/GlobalDB").exists());
        }
    }
}

TEST_F(Startup, MissingDatabase)
{
    EXPECT_EQ(start(), twpdial::StartOutcome::DatabaseMissing);
    // This is the whole log: the lines that report a start are written only once the database has
    // been found.
    EXPECT_EQ(logMessages(globalFolder), QStringList({"Delivery Engine stopped. Database not found"}));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Database not found... Please run the TWP.exe file first");
    EXPECT_EQ(prompts.shown()[0].title, "Database Error");
    EXPECT_EQ(prompts.shown()[0].buttons, platform::Buttons::Ok);
    EXPECT_FALSE(QFile::exists(globalFolder + "twp.mdb")) << "the engine never creates a database";
    EXPECT_FALSE(twpdial::frmRHSched::repeat_timer().enabled);
}

TEST_F(Startup, VersionCheck)
{
    // The version must match exactly: a missing one, an older one and a newer one stored as text
    // are all refused. The good one comes last and shows that the earlier refusals leave nothing
    // behind that blocks a start.
    for (const QVariant& version : {QVariant(), QVariant(501), QVariant("503"), QVariant(502)}) {
        SCOPED_TRACE(version.toString().toStdString());
        QDir(folders.root()).removeRecursively();
        QDir().mkpath(programDir);
        databases(version);
        twpdial::mdlRHSched::reset_state();
        // Without this the prompts of earlier rounds would add up and the count of one below would
        // fail.
        prompts.clear();
        const bool ok = version == QVariant(502);
        EXPECT_EQ(start(), ok ? twpdial::StartOutcome::Running : twpdial::StartOutcome::VersionConflict);
        if (ok)
            continue;
        EXPECT_EQ(logMessages(globalFolder), QStringList({"Delivery Engine stopped. Database version conflict"}));
        ASSERT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(prompts.shown()[0].text, "The database version doesn't match this dialer's version.");
        EXPECT_EQ(prompts.shown()[0].title, "Version Conflict");
        // The database had to be opened to read its version, so this checks that the refusal also
        // closes it.
        EXPECT_FALSE(twpdial::mdlRHSched::global_db_open());
    }
}

TEST_F(Startup, ASecondEngineOfTheSameGlobalDatabaseEndsSilently)
{
    // The lock of this global database, as an engine that another user started holds it.
    platform::proc::EngineLock other(globalFolder);
    // The lock file lies in this folder, so the folder must exist before the lock is taken, though
    // not before the lock object is built.
    QDir().mkpath(globalFolder);
    ASSERT_EQ(other.acquire(), platform::proc::LockResult::Acquired);
    // There is no database here either, yet the outcome is not DatabaseMissing: the instance test
    // comes before the database is looked for.
    EXPECT_EQ(start(), twpdial::StartOutcome::AnotherInstance);
    EXPECT_TRUE(QDir(globalFolder).exists()) << "the folders come before the instance test";
    EXPECT_TRUE(logMessages(globalFolder).isEmpty());
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_FALSE(twpdial::mdlRHSched::global_db_open());
}

TEST_F(Startup, TheEngineOfAnotherGlobalDatabaseDoesNotCount)
{
    databases();
    // The local mode's database beside the program is another database with an engine of its own.
    platform::proc::EngineLock local(programDir + "/GlobalDB");
    // The lock belongs to a folder and not to the program, so holding this one leaves the engine
    // of the shared folder free to start.
    QDir().mkpath(programDir + "/GlobalDB");
    ASSERT_EQ(local.acquire(), platform::proc::LockResult::Acquired);
    EXPECT_EQ(start(), twpdial::StartOutcome::Running);
}

TEST_F(Startup, ALockFileThatCannotBeOpenedEndsTheEngineWithAWord)
{
    // Whether another engine runs cannot be told: running on could deliver everything twice.
    databases();
    const QString lockFile = globalFolder + "twpdial.lock";
    ASSERT_TRUE(QFile::link(lockFile, lockFile));  // a loop that no user, root neither, can open
    // This outcome is kept apart from AnotherInstance, which ends without a word; here the user
    // has something to put right and must be told.
    EXPECT_EQ(start(), twpdial::StartOutcome::LockUnusable);
    const QString problem = "The lock file " + lockFile
        + ", which shows whether the delivery engine runs, cannot be opened: it is a symbolic "
          "link (to "
        + lockFile
        + "), which Tidewell Pro does not follow in its data folders; remove "
          "the link.";
    // The log and the prompt carry the same explanation; only the log puts the stop message in
    // front of it.
    EXPECT_EQ(logMessages(globalFolder), QStringList{"Delivery Engine stopped. " + problem});
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, problem);
    EXPECT_EQ(prompts.shown()[0].title, "Delivery Engine");
    EXPECT_FALSE(twpdial::mdlRHSched::global_db_open());
}

TEST_F(Startup, ThePasswordIsTrimmedAndTheLevelSet)
{
    databases();
    {
        // The inner block closes both databases again before the engine opens the files itself.
        auto g = platform::db::Database::open(globalFolder + "twp.mdb");
        g->setPassword("s3cret");
        twtest::setSetting(*g, "logging", "level", 3);
        auto u = platform::db::Database::open(userFolder + "twp.mdb");
        u->setPassword("s3cret");
    }
    // The files are locked with the bare word, so the start can succeed only if the engine strips
    // the spaces before using it.
    registry("DB_Password", platform::reg::Value::ofText("  s3cret  "));
    ASSERT_EQ(start(), twpdial::StartOutcome::Running);
    EXPECT_EQ(twpdial::mdlRHSched::state().db_password, "s3cret");
    // Level 3 does not clear the flags, it leaves them as they are; they are off because SetUp
    // cleared them.
    EXPECT_FALSE(twpdial::engineLog().logEnabled()) << "level 3 leaves the flags off";
    EXPECT_FALSE(twpdial::engineLog().logDetail());
}

}  // namespace
