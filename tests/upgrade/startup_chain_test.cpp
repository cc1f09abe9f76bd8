// The real main program started on databases of older layouts.
#include "tests/upgrade/fake_mdbtools.h"
#include "tests/upgrade/sqlite_cli.h"
#include "tests/support/lib/gtest_qt_print.h"

#include "platform/db/jet_converter.h"
#include "platform/registry/registry.h"
#include "tests/support/lib/env_guard.h"
#include "tests/support/lib/program_run.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace upgradetest;

namespace {

// Key of the value that tells a start has finished: startAndStop deletes it before each start and
// started() polls it for DBDir.
const QString kTransfer = QStringLiteral("SOFTWARE\\Corvane\\Transfer");
// Key the older options are read from; the layout 300 test fills it before its first start.
const QString kOlderKey = QStringLiteral("SOFTWARE\\Corvane\\TidewellPro");

// Each test gets its own object, and so its own temporary folders and program run. A test puts
// fixture files where the program looks for them, starts it, and then reads the files with sqlite3
// and the messages from run.prompts().
class StartupChain : public ::testing::Test {
protected:
    // sqlite3 creates a missing database file but not a missing folder, so both folders must exist
    // before build() is called.
    void SetUp() override
    {
        QDir().mkpath(globalFolder());
        QDir().mkpath(userFolder());
    }
    QString globalFolder() const { return folders.commonAppData() + "/Corvane/Tidewell Pro/5.0"; }
    QString userFolder() const { return folders.userAppData() + "/Corvane/Tidewell Pro/5.0"; }
    QString globalDb() const { return globalFolder() + "/twp.mdb"; }
    QString userDb() const { return userFolder() + "/twp.mdb"; }
    // True once DBDir can be read. This says something about the current start only because
    // startAndStop has removed the key beforehand.
    bool started()
    {
        platform::reg::setRegistry(nullptr);
        return platform::reg::registry().readValue(platform::reg::Root::LocalMachine, kTransfer, "DBDir").exists();
    }
    // Starts twp, waits until its start is complete and ends it again.
    void startAndStop()
    {
        platform::reg::setRegistry(nullptr);
        // An earlier start in the same test leaves DBDir behind. Without this deletion a second
        // call would find the old value at once and stop the program in the middle of its work.
        platform::reg::registry().deleteKey(platform::reg::Root::LocalMachine, kTransfer);
        run.start("twp");
        // The wait also ends when the program exits, so a start that gives up is reported by the
        // next check instead of using up the whole waiting time.
        ASSERT_TRUE(twtest::waitFor([&] { return started() || run.process().state() == QProcess::NotRunning; }));
        // Tells the two ends of the wait apart: a program that is no longer running fails here,
        // with its messages shown. An ASSERT leaves only this helper, so the calling test goes on
        // with its next statement.
        ASSERT_EQ(run.process().state(), QProcess::Running) << run.prompts().join("\n").toStdString();
        run.stop();
    }
    // A substring match that minds case. The prompts of several runs in one test add up, so the
    // count covers them together.
    QStringList fatalPrompts() const { return run.prompts().filter("Fatal"); }
    // The layout and the directory's rows; the settings, counter and unsent messages' numbers are
    // written by every start.
    QStringList layoutAndRows(const QString& path) const
    {
        // Lists objects by type, name and table, leaving out SQLite's own. Unlike snapshot() it
        // keeps the queue indexes, so it suits comparing two files that have both been opened by
        // the program.
        QStringList s = sqlite(path,
                               "SELECT type || ' ' || name || ' on ' || tbl_name FROM sqlite_master "
                               "WHERE name NOT LIKE 'sqlite%' ORDER BY name;");
        // Columns are compared for eight tables, rows below for only five of them, because the
        // other three change with each start.
        for (const char* t : {"tw_carriers", "tw_recipients", "tw_groups", "tw_oncalltable", "tw_presets",
                              "tw_settings", "tw_counters", "tw_messages"})
            s << columns(path, t);
        for (const char* t : {"tw_carriers", "tw_recipients", "tw_groups", "tw_oncalltable", "tw_presets"})
            s << sqlite(path, QStringLiteral("SELECT * FROM %1 ORDER BY rowid;").arg(t));
        // The one settings row that must stay the same between starts; a repeated conversion that
        // altered the version would show here.
        s << sqlite(path, "SELECT tw_value FROM tw_settings WHERE tw_name = 'version';");
        return s;
    }

    // Must stay declared before run, which is initialised from it. Members are built in the order
    // of declaration and destroyed in reverse, so run goes first.
    twtest::TempFolders folders;
    twtest::ProgramRun run{folders};
};

// Takes the longest way through the chain, from 300 to 502, together with what lies outside the
// database: registry options, a preset text file and a marker file. A second start then has to
// leave the result alone.
TEST_F(StartupChain, Layout300WithOlderOptionsAndPresetFileEndsAtLayout502)
{
    build(globalDb(), {"layout300.sql"});
    const QString presetFile = folders.path("presets.txt");
    QFile f(presetFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 120; ++i)
        f.write(QStringLiteral("\"Preset %1\",\"Text, %1\",r%1\r\n").arg(i).toUtf8());
    f.close();
    platform::reg::setRegistry(nullptr);
    platform::reg::Registry& reg = platform::reg::registry();
    reg.createKey(platform::reg::Root::LocalMachine, kOlderKey);
    reg.writeText(platform::reg::Root::LocalMachine, kOlderKey, "Sender", "ops");
    // The word True has to arrive as -1 in the settings table.
    reg.writeText(platform::reg::Root::LocalMachine, kOlderKey, "SpellCheck", "True");
    // Expected as 4 below. Rounding half up and rounding half to even both give 4 for 3.5, so this
    // value does not tell the two apart.
    reg.writeText(platform::reg::Root::LocalMachine, kOlderKey, "MaxMsgLength", "3.5");
    // The blanks around the path have to be trimmed; taken as part of the name they would point to
    // no file, and the preset count below would fail.
    reg.writeText(platform::reg::Root::LocalMachine, kOlderKey, "PresetFile", " " + presetFile + " ");
    // The file stays empty, so its presence is all the start can react to.
    QFile marker(run.programDir() + "/modem.dbg");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    startAndStop();
    EXPECT_TRUE(fatalPrompts().isEmpty()) << run.prompts().join("\n").toStdString();
    const QString g = globalDb();
    // Metro's password contains the column separator itself: "ops|s3cr|et" is the user ops and the
    // password s3cr|et. Two bars side by side are an empty text, while Null shows as <null>, as in
    // the dial type of the last row.
    EXPECT_EQ(sqlite(g,
                     "SELECT tw_name, tw_dial_type, tw_auth_type, tw_auth_user, tw_auth_pass, tw_relay_mail, "
                     "tw_relay_server, tw_modem_settings, tw_priority FROM tw_carriers ORDER BY rowid;"),
              QStringList({"Metro|tap|1|ops|s3cr|et|0||1200,E,7,1|100", "Mail|eml|0|||-1|relay.example.org|25|100",
                           "MailTls|emls|1|bob|pw|0||y|100", "Web|wct-0|11||secret|0|||100",
                           "WebNone|wct-0|0|||0|||100", "Fax|fax|0|u|p|0|||100", "Nothing|<null>|0||p|0|||100"}));
    EXPECT_EQ(sqlite(g, "SELECT tw_name, tw_priority FROM tw_recipients ORDER BY rowid;"),
              QStringList({"alice|100", "bob|100", "ops|100"}));
    EXPECT_EQ(sqlite(g, "SELECT count(*) FROM tw_groups;"), QStringList{"2"});
    EXPECT_EQ(sqlite(g, "SELECT count(*) FROM tw_oncalltable;"), QStringList{"1"});
    EXPECT_EQ(sqlite(g, "SELECT tw_message, tw_priority FROM tw_messages ORDER BY tw_message_id;"),
              QStringList({"sent one|100", "pending|100", "failed|100"}));
    EXPECT_EQ(sqlite(g, "SELECT count(*) FROM tw_counters;"), QStringList{"1"});
    const QStringList presets = sqlite(
        g, "SELECT tw_index, tw_description, tw_recipient, tw_message FROM tw_presets ORDER BY tw_index;");
    // An ASSERT, because first() and last() below must not be called on an empty list. Presets 101
    // to 120 of the text file are not taken.
    ASSERT_EQ(presets.size(), 100);
    EXPECT_EQ(presets.first(), "1|Preset 1|r1|Text, 1");
    EXPECT_EQ(presets.last(), "100|Preset 100|r100|Text, 100");
    // Looks a value up by category and name. A missing row gives an empty list, which differs from
    // a row holding an empty text, so a setting that was never written fails the comparison.
    auto setting = [&](const char* category, const char* name) {
        return sqlite(g,
                      QStringLiteral("SELECT tw_value FROM tw_settings WHERE tw_category = '%1' AND tw_name = '%2';")
                          .arg(category, name));
    };
    EXPECT_EQ(setting("database", "version"), QStringList{"502"});
    EXPECT_EQ(setting("connector", "sender_email"), QStringList{"ops@example.org"});
    EXPECT_EQ(setting("display", "spell_check"), QStringList{"-1"});
    EXPECT_EQ(setting("display", "max_msg_length"), QStringList{"4"});
    EXPECT_EQ(setting("logging", "level"), QStringList{"2"});
    EXPECT_EQ(setting("level", "user_send_form_top"), QStringList{"-1"});
    // Columns of the older layouts that must be gone at the end. contains() compares whole names,
    // so a longer name that includes one of these does not count.
    for (const auto& [table, old] : std::vector<std::pair<QString, QString>>{{"tw_carriers", "tw_password"},
                                                                             {"tw_carriers", "tw_pulse"},
                                                                             {"tw_recipients", "tw_trustsend"},
                                                                             {"tw_messages", "tw_trustsend_index"},
                                                                             {"tw_settings", "tw_dbversion"},
                                                                             {"tw_settings", "tw_unique"}})
        EXPECT_FALSE(columns(g, table).contains(old)) << old.toStdString();
    // The backups from before the chain, as the layout-300 file was.
    ASSERT_TRUE(QFile::exists(g + ".v300.bak"));
    // The old layout keeps its version in a column of tw_settings, the current one in a row named
    // version. That this query works at all shows the copy has the old layout.
    EXPECT_EQ(sqlite(g + ".v300.bak", "SELECT tw_dbversion FROM tw_settings;"), QStringList{"300"});
    // The copy holds the carriers' passwords in plain text, so group and others must not be able
    // to read it.
    EXPECT_EQ(QFile::permissions(g + ".v300.bak") & (QFile::ReadGroup | QFile::ReadOther), 0);
    // No script of this test builds a user database, yet a copy with the same ending is expected
    // in the user folder as well.
    EXPECT_TRUE(QFile::exists(userDb() + ".v300.bak"));

    // A second start converts nothing.
    const QStringList before = layoutAndRows(g);
    startAndStop();
    EXPECT_EQ(layoutAndRows(g), before);
    // A second conversion would have left one more copy under another version's ending.
    EXPECT_EQ(QDir(globalFolder()).entryList({"*.bak"}), QStringList{"twp.mdb.v300.bak"});
}

// Starts from layout 500 with a database in both folders. The exchange of two preset columns is
// the delicate part, since doing it twice would undo it.
TEST_F(StartupChain, Layout500GetsPrioritiesAndPresetsExchangedOnce)
{
    build(globalDb(), {"layout500.sql"});
    build(userDb(), {"user500.sql"});
    startAndStop();
    EXPECT_TRUE(fatalPrompts().isEmpty()) << run.prompts().join("\n").toStdString();
    const QString g = globalDb();
    EXPECT_FALSE(columns(g, "tw_carriers").contains("tw_pulse"));
    EXPECT_EQ(sqlite(g, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE '%priority_index';"),
              QStringList{"2"});
    EXPECT_EQ(sqlite(g, "SELECT DISTINCT tw_priority FROM tw_messages;"), QStringList{"100"});
    // The rows after the exchange. Swapped a second time, row 1 would read "1|Server down|alice".
    // Row 3 has an empty recipient and row 4 a Null one, and the two must stay distinct.
    const QStringList exchanged = {"1|alice|Server down", "2||Call me", "3||kept", "4|<null>|kept too"};
    EXPECT_EQ(sqlite(g, "SELECT tw_index, tw_recipient, tw_message FROM tw_presets ORDER BY tw_index;"), exchanged);
    EXPECT_EQ(sqlite(userDb(), "SELECT tw_recipient, tw_message FROM tw_presets WHERE tw_index = 1;"),
              QStringList{"bob|Lunch?"});
    EXPECT_TRUE(QFile::exists(g + ".v500.bak"));
    // Runs on the converted files; the same rows as before show that the exchange is tied to the
    // version and not repeated.
    startAndStop();
    EXPECT_EQ(sqlite(g, "SELECT tw_index, tw_recipient, tw_message FROM tw_presets ORDER BY tw_index;"), exchanged);
    EXPECT_EQ(sqlite(userDb(), "SELECT tw_recipient, tw_message FROM tw_presets WHERE tw_index = 1;"),
              QStringList{"bob|Lunch?"});
}

// The fixture is brought to layout 302 by scripts, then given a value the next step refuses. The
// failed step must leave the content as it was and the version at 302, so that the next start
// meets the same state.
TEST_F(StartupChain, AFixtureAStepCannotConvertEndsTheProgramWithItsFileUnchanged)
{
    // The 81 characters go into the old column tw_smtp_relay, while the expected message names the
    // new column tw_relay_server, where the step fails to store them.
    build(globalDb(), {"layout300.sql", "as301.sql", "as302.sql"},
          "UPDATE tw_settings SET tw_smtp_relay = '" + QString(81, 'r') + "';");
    const QStringList before = snapshot(globalDb());
    EXPECT_NE(run.run("twp"), 0);
    const QStringList fatal = fatalPrompts();
    // Must hold before fatal[0] is read.
    ASSERT_EQ(fatal.size(), 1) << run.prompts().join("\n").toStdString();
    EXPECT_TRUE(fatal[0].startsWith("TWP Fatal Error - convert302to500\tError # 3163  The field 'tw_relay_server'"))
        << fatal[0].toStdString();
    EXPECT_TRUE(fatal[0].contains(globalDb() + ".v302.bak"));
    EXPECT_EQ(snapshot(globalDb()), before);
    EXPECT_EQ(sqlite(globalDb() + ".v302.bak", "SELECT tw_dbversion FROM tw_settings;"), QStringList{"302"});
    // The next start runs the step again and stops the same way, the file still unchanged.
    EXPECT_NE(run.run("twp"), 0);
    // The list still contains the first run's message, so two means one from each start.
    EXPECT_EQ(fatalPrompts().size(), 2);
    EXPECT_EQ(snapshot(globalDb()), before);
}

// Sets PATH for the programs this test starts, and puts it back.
class PathGuard {
public:
    // The old value is saved by the member initialiser, which runs before the body overwrites the
    // variable. Programs started while the guard lives inherit the new PATH.
    explicit PathGuard(const QString& path) : m_old(qgetenv("PATH")) { qputenv("PATH", path.toLocal8Bit()); }
    ~PathGuard() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

// A file that cannot be opened reads as empty, so a database that vanished differs from the bytes
// taken before the start.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file the start refuses, or whose upgrade step fails, is left exactly as it was: its bytes, its
// journal mode, nothing beside it but the copies from before the step, and those copies hold the
// layout as it was, without the indexes a program adds once the layout is current. So is the user
// database.
TEST_F(StartupChain, ARefusedOrFailedUpgradeLeavesBothFilesByteForByte)
{
    // One way for a start to end early, with the fixture that leads to it and the traces it may
    // leave.
    struct Case {
        const char* name;
        QStringList scripts;
        QString extra;
        QString prompt;  // the start of the last message shown
        QString backup;  // the copies' ending; empty: none taken
    };
    // The first case is refused by its version, 299 being below the lowest layout taken, before a
    // copy is made. The other two fail inside a step, so copies with the version that step started
    // from must remain.
    const std::vector<Case> cases{
        {"too old",
         {"layout300.sql"},
         "UPDATE tw_settings SET tw_dbversion = 299;",
         "Can't Upgrade Database\tThe existing database is too old to upgrade.",
         {}},
        {"a failing step 302 to 500",
         {"layout300.sql", "as301.sql", "as302.sql"},
         "UPDATE tw_settings SET tw_smtp_relay = '" + QString(81, 'r') + "';",
         "TWP Fatal Error - convert302to500\t",
         ".v302.bak"},
        {"a failing step 501 to 502",
         {"layout500.sql", "as501.sql"},
         "UPDATE tw_presets SET tw_message = '" + QString(41, 'm') + "' WHERE tw_index = 1;",
         "TWP Fatal Error - convert501to502\t",
         ".v501.bak"},
    };
    // Includes the SQL text and SQLite's own objects, so an index added to a copy shows up as an
    // extra line.
    const QString layout = "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name;";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one pair of folders. Leftovers would make the scripts run on existing
        // tables and would add the previous case's copies to the file lists checked below.
        for (const QString& folder : {globalFolder(), userFolder()})
            for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(folder + "/" + f);
        build(globalDb(), c.scripts, c.extra);
        build(userDb(), {"user500.sql"});
        const QByteArray global = fileBytes(globalDb());
        const QByteArray user = fileBytes(userDb());
        const QStringList globalLayout = sqlite(globalDb(), layout);
        const QStringList userLayout = sqlite(userDb(), layout);

        EXPECT_NE(run.run("twp"), 0);
        ASSERT_FALSE(run.prompts().isEmpty());
        EXPECT_TRUE(run.prompts().last().startsWith(c.prompt)) << run.prompts().last().toStdString();
        // The bytes are compared inside EXPECT_TRUE, so a difference does not print a whole
        // database.
        EXPECT_TRUE(fileBytes(globalDb()) == global);
        EXPECT_TRUE(fileBytes(userDb()) == user);
        // Write-ahead logging is recorded in the file itself and outlives the program; "delete" is
        // SQLite's default mode.
        for (const QString& db : {globalDb(), userDb()})
            EXPECT_EQ(sqlite(db, "PRAGMA journal_mode;"), QStringList{"delete"}) << db.toStdString();
        // In the order of QDir::Name, as entryList returns it. Hidden files are listed too, so a
        // forgotten journal or temporary file fails the check.
        const QStringList kept = c.backup.isEmpty() ? QStringList{"twp.mdb"}
                                                    : QStringList{"twp.mdb", "twp.mdb" + c.backup};
        EXPECT_EQ(QDir(globalFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name), kept);
        EXPECT_EQ(QDir(userFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name), kept);
        if (!c.backup.isEmpty()) {
            EXPECT_EQ(sqlite(globalDb() + c.backup, layout), globalLayout);
            EXPECT_EQ(sqlite(userDb() + c.backup, layout), userLayout);
        }
    }
}

// At a first start the older product's file is taken over; one that reads as a Jet file but cannot
// be converted is not kept: the start goes on with a new database, and so does the next one.
TEST_F(StartupChain, AnOlderProductsFileThatCannotBeConvertedIsNotTakenOver)
{
    FakeMdbTools tools;
    build(tools.source(), {"layout300.sql"});
    FakeMdbTools::setMode("fail");
    const QString older = folders.path("older/tidewell.mdb");
    QDir().mkpath(folders.path("older"));
    FakeMdbTools::writeJetFile(older);
    const QByteArray olderBytes = fileBytes(older);
    twtest::EnvGuard env;
    env.set("TWP_OLDER_PRODUCT_DB", older.toLocal8Bit());
    PathGuard path(tools.folder() + ":/usr/bin:/bin");

    startAndStop();
    // The list is compared whole: the question first, then the notice of failure, and nothing
    // else. A change of one letter in either text fails here.
    EXPECT_EQ(run.prompts(),
              QStringList({"Import From Tidewell 32\tAn copy of Tidewell 32 was found on your system.  Do you want to "
                           "import the settings from the Tidewell 32 database into this version of Tidewell Pro?",
                           "Import Failed\tThe Tidewell 32 information was NOT able to be imported"}));
    EXPECT_EQ(sqlite(globalDb(), "SELECT tw_value FROM tw_settings WHERE tw_name = 'version';"), QStringList{"502"});
    // A copy ending in .jet stays only after a conversion that worked, as in the next test.
    EXPECT_FALSE(QFile::exists(globalDb() + ".jet"));

    startAndStop();
    // Still the two messages of the first start, so the second one neither asked nor reported
    // anything.
    EXPECT_EQ(run.prompts().size(), 2) << run.prompts().join("\n").toStdString();
    EXPECT_EQ(sqlite(globalDb(), "SELECT tw_value FROM tw_settings WHERE tw_name = 'version';"), QStringList{"502"});
    EXPECT_TRUE(fileBytes(older) == olderBytes);
}

TEST_F(StartupChain, AJetDatabaseFromWindowsIsConvertedKeptAndUpgraded)
{
    FakeMdbTools tools;
    build(tools.source(), {"layout300.sql"});
    FakeMdbTools::writeJetFile(globalDb());
    PathGuard path(tools.folder() + ":/usr/bin:/bin");
    startAndStop();
    EXPECT_TRUE(fatalPrompts().isEmpty()) << run.prompts().join("\n").toStdString();
    EXPECT_EQ(sqlite(globalDb(), "SELECT tw_value FROM tw_settings WHERE tw_name = 'version';"), QStringList{"502"});
    EXPECT_EQ(sqlite(globalDb(),
                     "SELECT tw_name, tw_dial_type, tw_auth_user, tw_auth_pass, tw_priority FROM tw_carriers "
                     "WHERE tw_name IN ('Metro', 'Web') ORDER BY rowid;"),
              QStringList({"Metro|tap|ops|s3cr|et|100", "Web|wct-0||secret|100"}));
    EXPECT_EQ(sqlite(globalDb(), "SELECT tw_message_id, tw_message FROM tw_messages ORDER BY tw_message_id;"),
              QStringList({"1|sent one", "2|pending", "3|failed"}));
    // The original stays beside the converted database under its own ending, apart from the
    // .v300.bak copy taken before the upgrade steps.
    EXPECT_TRUE(platform::db::isJetFile(globalDb() + ".jet"));
    EXPECT_TRUE(QFile::exists(globalDb() + ".v300.bak"));
}

TEST_F(StartupChain, WithoutTheJetToolsTheProgramNamesThePackageAndChangesNothing)
{
    FakeMdbTools::writeJetFile(globalDb());
    QTemporaryDir empty;
    // PATH names one empty folder, so the conversion tools cannot be found even on a machine that
    // has them.
    PathGuard path(empty.path());
    EXPECT_NE(run.run("twp"), 0);
    const QStringList shown = run.prompts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Database Conversion\tThe database " + globalDb())) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("Debian package mdbtools"));
    EXPECT_TRUE(platform::db::isJetFile(globalDb()));
    // Neither a half-made database nor a copy may be left beside the original.
    EXPECT_EQ(QDir(globalFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"twp.mdb"});
}

}  // namespace
