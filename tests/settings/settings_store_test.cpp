// The settings store: routing of per-user settings, load and save over both databases.
#include "settings_db.h"

#include "platform/seams/prompt.h"
#include "twp/core/password_hash.h"
#include "twp/core/settings_store.h"

#include <gtest/gtest.h>

using namespace core;
using settings_test::DbFixture;

namespace {

// Lists the names in the order and spelling the dictionary holds. The pointer must not be null,
// which is what the user side of `level` gives.
QStringList names(const SettingDictionary* d)
{
    QStringList n;
    for (const auto& e : d->entries())
        n << e.name;
    return n;
}

// ---- in memory --------------------------------------------------------------------------------

TEST(SettingsStoreMemory, CategoryAndNameIgnoreCase)
{
    SettingsStore s;
    s.put("DISPLAY", "Bad_Top", 120);
    EXPECT_EQ(s.getLong("display", "bad_top"), 120);
    // The list compares with case, so this also fixes that put holds a new name in lower case. A
    // name that came from a table keeps the spelling of its row, as `Version` does in the load
    // test.
    EXPECT_EQ(names(s.dictionary(SettingsDb::Global, "display")), QStringList{"bad_top"});
}

TEST(SettingsStoreMemory, MissingSettingsAndUnknownCategories)
{
    SettingsStore s;
    EXPECT_FALSE(s.get("display", "nothing").isValid());
    EXPECT_EQ(s.getText("display", "nothing"), "");
    EXPECT_EQ(s.getLong("display", "nothing"), 0);
    EXPECT_EQ(s.getFlag("display", "nothing"), 0);
    // A put to an unknown category is dropped without an error, and reading it back gives an
    // invalid value.
    s.put("colours", "x", "1");
    EXPECT_FALSE(s.get("colours", "x").isValid());
    for (const QString& c : SettingsStore::categories()) {
        EXPECT_EQ(s.dictionary(SettingsDb::Global, c)->size(), 0) << c.toStdString();
        if (c != "level") {
            EXPECT_EQ(s.dictionary(SettingsDb::User, c)->size(), 0) << c.toStdString();
        }
    }
    // The `level` category holds the routing flags and exists on the global side alone, so the
    // user side answers null, not an empty dictionary. Callers have to check before they use it.
    EXPECT_EQ(s.dictionary(SettingsDb::User, "level"), nullptr);
}

TEST(SettingsStoreMemory, PerUserSettingRoutesBothWays)
{
    SettingsStore s;
    s.put("connector", "sender", "office");  // flag off: global
    // The flag for a setting is called `user_` plus the setting's name, and it sits in `level`,
    // not in the setting's own category.
    s.put("level", "user_sender", true);

    // Flag on, name only global: answered from global and copied to the user once.
    EXPECT_EQ(s.getText("connector", "sender"), "office");
    // The getText above changed the store: a read with the flag on makes the user's copy. From
    // here on the two values live apart, which the put of "alice" shows.
    EXPECT_EQ(s.dictionary(SettingsDb::User, "connector")->value("sender"), QVariant("office"));
    s.put("connector", "sender", "alice");
    EXPECT_EQ(s.getText("connector", "sender"), "alice");
    EXPECT_EQ(s.dictionary(SettingsDb::Global, "connector")->value("sender"), QVariant("office"));
    s.put("level", "user_sender", false);  // no longer reaches this user

    // Flag off: global again; the user's copy stays and comes back with the flag.
    EXPECT_EQ(s.getText("connector", "sender"), "office");
    s.put("connector", "sender", "shared");
    EXPECT_EQ(s.dictionary(SettingsDb::User, "connector")->value("sender"), QVariant("alice"));
    // The number -1 turns the flag on just as true did above.
    s.put("level", "user_sender", -1);
    EXPECT_EQ(s.getText("connector", "sender"), "alice");

    // The flag names no category: it routes the same name in every routed category.
    s.put("display", "sender", "d");
    EXPECT_TRUE(s.dictionary(SettingsDb::User, "display")->contains("sender"));
}

TEST(SettingsStoreMemory, FlagSetButNoValueAnywhereCreatesNothing)
{
    SettingsStore s;
    // The flag may also be text; "-1" counts as on, as it does when it comes from the table.
    s.put("level", "user_spell_check", "-1");
    EXPECT_FALSE(s.get("display", "spell_check").isValid());
    // A read that finds no value must not leave an empty entry behind, since the next save would
    // write it to the user database as a personal value.
    EXPECT_EQ(s.dictionary(SettingsDb::User, "display")->size(), 0);
}

TEST(SettingsStoreMemory, FlagThatIsNoNumberRoutesNothing)
{
    SettingsStore s;
    // A text without a number counts as flag off, so the put below goes to the global side.
    s.put("level", "user_sender", "yes");
    s.put("connector", "sender", "x");
    EXPECT_TRUE(s.dictionary(SettingsDb::Global, "connector")->contains("sender"));
    EXPECT_EQ(s.dictionary(SettingsDb::User, "connector")->size(), 0);
}

TEST(SettingsStoreMemory, SecuritySettingsAreNeverHeldInTheClear)
{
    // This test has no fixture, so it lowers the hash cost itself and sets it again at the end. It
    // uses EXPECT throughout, which does not return early and so cannot skip that last line.
    set_password_hash_iterations(1000);
    SettingsStore s;
    s.put("security", "admin_password", "secret");
    const QString stored = s.getText("security", "admin_password");
    EXPECT_NE(stored, "secret");
    EXPECT_TRUE(verify_password("secret", stored));
    // Settings that were read and put back must stay usable: hashing the hash again would make
    // "secret" fail against the stored text.
    s.put("security", "admin_password", stored);  // a hash is kept as it is
    EXPECT_EQ(s.getText("security", "admin_password"), stored);
    s.put("security", "admin_password", "");  // empty: no password
    EXPECT_EQ(s.getText("security", "admin_password"), "");
    set_password_hash_iterations(0);
}

// ---- load and save --------------------------------------------------------------------------------

class SettingsStoreDb : public DbFixture {};

TEST_F(SettingsStoreDb, LoadReadsBothDatabases)
{
    addSetting(*global, "database", "Version", "502");
    addSetting(*global, "DISPLAY", "bad_top", QVariant());  // Null value reads as empty text
    addSetting(*global, "display", QVariant(), "lost");  // a row without a name is skipped
    addSetting(*global, "display", "max", "1");
    addSetting(*global, "display", "MAX", "2");  // a repeated name: the row read last wins
    addSetting(*global, "level", "user_max", "-1");
    addSetting(*user, "display", "max", "9");
    addSetting(*user, "level", "user_other", "-1");  // the user database holds no level rows

    SettingsStore s;
    // Put before the load to show that load replaces the contents of the store and does not merge
    // into them.
    s.put("display", "stale", "gone after load");
    s.load(dbs());

    EXPECT_EQ(names(s.dictionary(SettingsDb::Global, "database")), QStringList{"Version"});
    EXPECT_EQ(s.getLong("database", "version"), 502);
    EXPECT_EQ(s.get("display", "bad_top"), QVariant(""));
    // Order and spelling count here. The two rows `max` and `MAX` make one entry that keeps the
    // first row's name and takes the second row's value, 2.
    EXPECT_EQ(names(s.dictionary(SettingsDb::Global, "display")), (QStringList{"bad_top", "max"}));
    EXPECT_EQ(s.dictionary(SettingsDb::Global, "display")->value("max"), QVariant("2"));
    // The global row `user_max` is on, so the answer is the user's 9 and not the global 2.
    EXPECT_EQ(s.getLong("display", "max"), 9);
    EXPECT_FALSE(s.get("level", "user_other").isValid());
}

TEST_F(SettingsStoreDb, SaveWritesExactlyTheStore)
{
    addSetting(*global, "database", "Version", "501");
    addSetting(*global, "colours", "x", "unknown categories are dropped");
    addSetting(*user, "level", "user_x", "-1");
    SettingsStore s;
    s.load(dbs());
    s.put("database", "version", 502);
    s.put("display", "spell_check", true);
    s.put("display", "ratio", 2.5);
    // The flag has to come before the value: put decides by the flags of the moment, so with these
    // two lines swapped the 300 would land in the global database.
    s.put("level", "user_bad_top", true);
    s.put("display", "bad_top", 300);

    const SaveSettingsResult r = s.save(dbs());
    EXPECT_TRUE(r.globalSaved);
    EXPECT_TRUE(r.userSaved);
    EXPECT_TRUE(r.refused.empty());
    // The whole table is compared, so leftovers count as failures: the `colours` row is gone, and
    // so is the user's `level` row below. `Version` keeps its spelling although the put used lower
    // case, true is written as -1 and 2.5 as "2.5".
    const std::map<QString, QString> g = {{"database.Version", "502"},
                                          {"display.spell_check", "-1"},
                                          {"display.ratio", "2.5"},
                                          {"level.user_bad_top", "-1"}};
    EXPECT_EQ(settingRows(*global), g);
    const std::map<QString, QString> u = {{"display.bad_top", "300"}};
    EXPECT_EQ(settingRows(*user), u);

    // What was saved loads back the same.
    SettingsStore again;
    again.load(dbs());
    EXPECT_EQ(again.getLong("display", "bad_top"), 300);
    EXPECT_EQ(again.getFlag("display", "spell_check"), -1);
}

TEST_F(SettingsStoreDb, PersonalCopyReachesTheUserDatabase)
{
    addSetting(*global, "level", "user_sender", "-1");
    addSetting(*global, "connector", "sender", "office");
    SettingsStore s;
    s.load(dbs());
    // This read is what creates the personal copy; the save below then has a user row to write.
    EXPECT_EQ(s.getText("connector", "sender"), "office");
    s.save(dbs());
    EXPECT_EQ(settingRows(*user), (std::map<QString, QString>{{"connector.sender", "office"}}));

    // Later changes of the global value no longer reach this user.
    s.put("level", "user_sender", false);
    // With the flag off for a moment, this put changes the global value. Once the flag is on again
    // the user's older "office" wins over "new office".
    s.put("connector", "sender", "new office");
    s.put("level", "user_sender", true);
    s.save(dbs());
    SettingsStore again;
    again.load(dbs());
    EXPECT_EQ(again.getText("connector", "sender"), "office");
}

TEST_F(SettingsStoreDb, ReaderNeverSeesAPartlyWrittenTable)
{
    // The counts carry the test: 20 rows before the save, 20 old and 30 new ones after it, 50 in
    // all.
    for (int i = 0; i < 20; ++i)
        addSetting(*global, "display", QString("old%1").arg(i), "x");
    SettingsStore s;
    s.load(dbs());
    for (int i = 0; i < 30; ++i)
        s.put("connector", QString("new%1").arg(i), i);

    // Another connection (the engine) reads while the save writes, after every row.
    auto reader = platform::db::Database::open(globalPath());
    int reads = 0;
    // The hook runs inside save while rows are being written. The second connection must go on
    // seeing the 20 old rows until the save is complete, neither an empty table nor a mix.
    s.setSaveRowHook([&] {
        ++reads;
        const auto rows = settingRows(*reader);
        // A failed ASSERT leaves this one call of the hook, not the test; the save goes on.
        ASSERT_EQ(rows.size(), 20u);
        EXPECT_EQ(rows.count("display.old0"), 1u);
    });
    EXPECT_TRUE(s.save(dbs()).globalSaved);
    // The hook refers to locals of this test, so it is taken out while they still exist.
    s.setSaveRowHook({});
    // One read for each of the 50 rows at least; this also proves that the hook ran, without which
    // the checks inside it would mean nothing.
    EXPECT_GE(reads, 50);
    EXPECT_EQ(settingRows(*reader).size(), 50u);
}

TEST_F(SettingsStoreDb, TooLongValueIsReportedAndTheRestSaved)
{
    platform::ScriptedPrompter prompter;
    // The prompter is a local object, so the pointer to it is taken back right after the save,
    // before an ASSERT could end the test early.
    platform::setPrompter(&prompter);
    addSetting(*global, "display", "keep", "old");
    // The free functions work on the store the whole process shares, not on a local one, which is
    // why the test empties it at the end.
    load_settings(dbs());
    // The columns hold 255 characters for a value and 40 for a name, so 300 and 41 are both too
    // long, one case for each column.
    const QString longValue = QString(300, 'v');
    put_setting("display", "keep", "new");
    put_setting("display", "long_one", longValue);
    put_setting("display", QString(41, 'n'), "name too long");
    put_setting("display", "after", "1");

    const SaveSettingsResult r = save_settings(dbs());
    platform::setPrompter(nullptr);

    EXPECT_TRUE(r.globalSaved);
    const auto rows = settingRows(*global);
    // `after` was put after both refused settings and is still written, so a refusal skips its own
    // row and does not end the save.
    EXPECT_EQ(rows, (std::map<QString, QString>{{"display.keep", "new"}, {"display.after", "1"}}));
    ASSERT_EQ(r.refused.size(), 2u);
    EXPECT_EQ(r.refused[0].name, "long_one");
    EXPECT_EQ(r.refused[0].valueLength, 300);
    EXPECT_EQ(r.refused[1].name, QString(41, 'n'));
    // Two settings were refused but one message is shown, so the refusals are gathered and told
    // together.
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_TRUE(prompter.shown()[0].text.contains("display.long_one"));
    EXPECT_FALSE(prompter.shown()[0].text.contains(longValue));  // names and lengths, never a value
    EXPECT_EQ(get_setting_text("display", "long_one"), longValue);  // still in memory
    settings_store().clear();
}

TEST_F(SettingsStoreDb, SecurityValuesReachTheTableOnlyAsHashes)
{
    SettingsStore s;
    s.put("security", "super_password", "hunter2");
    s.save(dbs());
    // `at` throws when the row is missing, so a password that was not saved fails the test too.
    const QString stored = settingRows(*global).at("security.super_password");
    EXPECT_TRUE(is_password_hash(stored));
    // A longer hash would not fit tw_value and would be refused like any other value that is too
    // long.
    EXPECT_LE(stored.size(), 255);
    EXPECT_FALSE(stored.contains("hunter2"));
}

TEST_F(SettingsStoreDb, MissingUserDatabaseLeavesTheUserPartAlone)
{
    addSetting(*user, "display", "x", "1");
    SettingsStore s;
    s.put("display", "y", "2");
    // Without a user database the save still writes the global part and reports the two parts
    // separately; userSaved is false and the user's row stays as it was.
    const SaveSettingsResult r = s.save({*global, nullptr});
    EXPECT_TRUE(r.globalSaved);
    EXPECT_FALSE(r.userSaved);
    EXPECT_EQ(settingRows(*user).size(), 1u);
}

}  // namespace
