// The preset store: which database holds the presets, the copy into a new user's database and
// the marker that keeps a user's own set.
#include "settings_db.h"

#include "platform/seams/prompt.h"
#include "tests/support/lib/main_program_state.h"
#include "twp/core/db_access.h"
#include "twp/core/preset_store.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"
#include "twp/schema/create_database.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace core;
using namespace schema;
using settings_test::DbFixture;

namespace {

// Checks which of two databases the preset table is read from and written to, first by calling the
// store functions on the fixture's databases, then through the program's own procedures on
// database files in a temporary folder. With the flag off the global database serves both ways;
// with it on the user's database does, after a first load has copied the global presets into it.
// Global descriptions begin with "Global" and the user's start out empty, so a text shows which
// database it came from. A row numbered -1 in the user's table marks the set as the user's own.
class PresetStoreDb : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        addPresetRows(*global, "Global ");
        addPresetRows(*user, "");  // a new user database: 100 empty presets
    }
    // The marker is an ordinary row of tw_presets, so it also counts in a query on that table that
    // has no condition.
    bool hasMarker(platform::db::Database& db)
    {
        return db.scalar("SELECT COUNT(*) FROM tw_presets WHERE (tw_index = -1)").toInt() > 0;
    }
    PresetTable table;
};

TEST_F(PresetStoreDb, FlagOffUsesOnlyTheGlobalDatabase)
{
    load_presets(table, false, dbs());
    EXPECT_EQ(table[1][0], " 1");
    EXPECT_EQ(table[1][1], "Global 1");
    EXPECT_EQ(table[1][2], "Global  text 1");
    EXPECT_EQ(table[100][1], "Global 100");
    table[3][1] = "changed";
    EXPECT_TRUE(save_presets(table, false, dbs()).refused.empty());
    EXPECT_EQ(presetDescription(*global, 3), "changed");
    // The user's row is still empty after a load and a save, so neither of them wrote there.
    EXPECT_EQ(presetDescription(*user, 1), "");
    EXPECT_FALSE(hasMarker(*user));
}

TEST_F(PresetStoreDb, NewUserStartsWithACopyOfTheGlobalPresets)
{
    // The result holds a value when the load made a copy, and tells how writing it went. The
    // assertion has to come before the dereference below.
    const std::optional<PresetSave> copy = load_presets(table, true, dbs());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->written);
    EXPECT_EQ(table[1][1], "Global 1");
    EXPECT_EQ(presetDescription(*user, 1), "Global 1");
    EXPECT_EQ(presetDescription(*user, 100), "Global 100");
    EXPECT_TRUE(hasMarker(*user));

    // From now on the user's own rows are read.
    global->execute("UPDATE tw_presets SET tw_description = 'Changed globally'");
    // A fresh table, since texts left by the first load would satisfy the check even if nothing
    // were read.
    PresetTable again;
    load_presets(again, true, dbs());
    EXPECT_EQ(again[1][1], "Global 1");
    EXPECT_EQ(again[0][0], "");  // the marker lands nowhere
}

TEST_F(PresetStoreDb, AnEmptyUserTableIsNotMarkedAndKeepsShowingTheGlobalPresets)
{
    user->execute("DELETE FROM tw_presets");
    // The second round loads from what the first left behind. A marker written without any copied
    // rows would make it take the empty table for the user's own set.
    for (int start = 1; start <= 2; ++start) {
        PresetTable t;
        load_presets(t, true, dbs());
        EXPECT_EQ(t[1][1], "Global 1") << "start " << start;
        EXPECT_FALSE(hasMarker(*user)) << "start " << start;
    }
}

TEST_F(PresetStoreDb, ClearingPresetOneKeepsTheUsersSet)
{
    load_presets(table, true, dbs());
    // An empty first preset is also how a new user's database looks. Only the marker from the load
    // above keeps the next load from copying the global presets over this set.
    table[1][1] = "";
    table[2][1] = "Mine";
    save_presets(table, true, dbs());
    global->execute("UPDATE tw_presets SET tw_description = 'Changed globally'");

    PresetTable again;
    load_presets(again, true, dbs());
    EXPECT_EQ(again[1][1], "");
    EXPECT_EQ(again[2][1], "Mine");
    EXPECT_EQ(presetDescription(*user, 2), "Mine");
}

TEST_F(PresetStoreDb, OlderUserSetWithAFilledFirstPresetIsKeptAndMarked)
{
    // The rows are filled but no marker exists yet, so the filled first preset alone has to show
    // that the set is in use.
    user->execute("UPDATE tw_presets SET tw_description = 'Personal'");
    load_presets(table, true, dbs());
    EXPECT_EQ(table[1][1], "Personal");
    EXPECT_EQ(presetDescription(*global, 1), "Global 1");  // nothing written anywhere but the marker
    EXPECT_TRUE(hasMarker(*user));
}

TEST_F(PresetStoreDb, RowsOutsideOneToAHundred)
{
    // With the fixture's rows gone, only the rows added below exist, and most numbers from 1 to
    // 100 have none.
    global->execute("DELETE FROM tw_presets");
    addPreset(*global, 0, "spare low");
    addPreset(*global, 101, "spare high");
    addPreset(*global, 102, "ignored");
    addPreset(*global, -5, "ignored");
    addPreset(*global, 7, QVariant(), QVariant(), QVariant());  // Null texts read as empty
    addPreset(*global, 8, "first");
    addPreset(*global, 8, "second");  // two rows with one number: the later one wins
    table[50][1] = "untouched";  // a number without a row keeps what the table held

    load_presets(table, false, dbs());
    EXPECT_EQ(table[0][1], "spare low");
    EXPECT_EQ(table[101][1], "spare high");
    EXPECT_EQ(table[7], (core::PresetRow{" 7", "", "", ""}));
    EXPECT_EQ(table[8][1], "second");
    EXPECT_EQ(table[50][1], "untouched");

    // Saving writes the numbers that have rows (both rows of 8) and adds none.
    table[8][1] = "both";
    EXPECT_TRUE(save_presets(table, false, dbs()).refused.empty());
    EXPECT_EQ(global->scalar("SELECT COUNT(*) FROM tw_presets WHERE (tw_description = 'both')").toInt(), 2);
    // The rows are 0, 101, 102, -5, 7 and twice 8, seven in all. A save that inserted the missing
    // numbers would raise the count.
    EXPECT_EQ(global->scalar("SELECT COUNT(*) FROM tw_presets").toInt(), 7);
}

TEST_F(PresetStoreDb, TooLongTextKeepsThatPresetsStoredRow)
{
    load_presets(table, false, dbs());
    table[4][1] = QString(101, 'd');
    table[5][1] = "fits";
    const PresetSave saved = save_presets(table, false, dbs());
    EXPECT_TRUE(saved.written);
    // One refused preset does not stop the save: written stays true, preset 5 is stored, and the
    // list names preset 4 by its number.
    EXPECT_EQ(saved.refused, std::vector<int>{4});
    EXPECT_EQ(presetDescription(*global, 4), "Global 4");
    EXPECT_EQ(presetDescription(*global, 5), "fits");
}

TEST_F(PresetStoreDb, UnreadableGlobalTableLeavesTheTableAsItWas)
{
    global->execute("DROP TABLE tw_presets");
    // This text tells a table left alone from one that was cleared before the read failed.
    table[1][1] = "before";
    load_presets(table, false, dbs());
    EXPECT_EQ(table[1][1], "before");
}

// The program's own procedures, on the databases as the program keeps them: the global one open,
// the user one closed between uses.
class ProgramPresets : public ::testing::Test {
protected:
    // The order matters: the folders are set and made before the database files are created in
    // them, and the setting is put once the databases are open.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        core::State& st = core::state();
        st.global_db_folder = dir.path() + "/global/";
        st.user_db_folder = dir.path() + "/user/";
        ASSERT_TRUE(QDir().mkpath(st.global_db_folder));
        ASSERT_TRUE(QDir().mkpath(st.user_db_folder));
        schema::CreateNewGlobalDatabase(core::global_db_path());
        schema::CreateNewUserDatabase(core::user_db_path());
        core::open_database();
        // The & joins text and number, so row 3 becomes "Global 3".
        core::global_db().execute("UPDATE tw_presets SET tw_description = 'Global ' & tw_index");
        core::put_setting("level", "user_presets", true);
    }
    // Reads through a connection of its own, so the program's user database stays closed and the
    // checks of user_db_open() keep their meaning. The condition goes into the SQL as it is given.
    QStringList userDescriptions(const QString& where)
    {
        auto db = platform::db::Database::open(core::user_db_path());
        QStringList out;
        for (auto r = db->query("SELECT tw_description FROM tw_presets WHERE " + where + " ORDER BY tw_index");
             !r.eof(); r.moveNext())
            out << r.text("tw_description");
        return out;
    }

    // Declared before the program state and so destroyed after it: the folder outlives that state.
    QTemporaryDir dir;
    twtest::MainProgramState program;
};

TEST_F(ProgramPresets, UserPresetsReachTheUserDatabaseThatIsKeptClosed)
{
    core::load_presets();  // the first load copies the global presets
    EXPECT_FALSE(core::user_db_open());
    EXPECT_EQ(userDescriptions("tw_index IN (1, 3)"), QStringList({"Global 1", "Global 3"}));

    core::preset_table()[3][1] = "Mine";
    EXPECT_TRUE(core::save_presets());
    EXPECT_FALSE(core::user_db_open());
    EXPECT_EQ(userDescriptions("tw_index = 3"), QStringList{"Mine"});
    EXPECT_EQ(core::global_db().scalar("SELECT tw_description FROM tw_presets WHERE tw_index = 3").toString(),
              "Global 3");
    EXPECT_TRUE(program.prompts.shown().empty());
}

TEST_F(ProgramPresets, ASaveThatCannotWriteSaysSo)
{
    core::load_presets();
    // Dropped after the load and through a separate connection, so the presets are in memory but
    // the save finds no table to write to.
    platform::db::Database::open(core::user_db_path())->execute("DROP TABLE tw_presets");
    core::preset_table()[3][1] = "Mine";
    EXPECT_FALSE(core::save_presets());
    EXPECT_EQ(program.prompts.texts(), QStringList{"The preset messages could not be saved."});

    // Some presets refused: those are named.
    program.prompts.clear();
    // With the flag off the save goes to the global database, whose table still exists, so what
    // fails now is preset 4 alone.
    core::put_setting("level", "user_presets", false);
    core::preset_table()[4][1] = QString(101, 'd');
    EXPECT_FALSE(core::save_presets());
    EXPECT_EQ(program.prompts.texts(), QStringList{"These presets could not be saved: 4"});
}

}  // namespace
