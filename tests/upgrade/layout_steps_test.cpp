// The upgrade steps on fixture databases of each older layout, read back with sqlite3.
#include "tests/upgrade/sqlite_cli.h"
#include "tests/support/lib/gtest_qt_print.h"

#include "platform/db/database.h"
#include "twp/core/password_hash.h"
#include "twp/core/settings_store.h"
#include "twp/upgrade/layout_steps.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace upgradetest;

namespace {

// Builds databases of an older layout from SQL scripts, runs the upgrade steps on them and
// compares the outcome through the separate sqlite helper. The steps form a chain, 300 to 301,
// 302, 500, 501 and 502. Those up to 500 work on the global database and take outside options and
// presets, while the two after it also take the user database and a settings store loaded from
// both. Tests of failing steps compare snapshots of the files from before and after. Database
// handles are kept in short scopes or helper functions where a test needs them closed before it
// reads the files.
const QString kDots = QStringLiteral("<null>");

class LayoutSteps : public ::testing::Test {
protected:
    // The iteration count is set through a free function and so outlives a single test. A low
    // count keeps password hashing quick here, and TearDown sets it to 0 so that 1000 does not
    // carry over into other tests.
    void SetUp() override { core::set_password_hash_iterations(1000); }
    void TearDown() override { core::set_password_hash_iterations(0); }

    QString global() const { return dir.path() + QStringLiteral("/global.mdb"); }
    QString user() const { return dir.path() + QStringLiteral("/user.mdb"); }

    // Stands for what the step to 500 takes from outside the database. The spaces around the
    // sender are deliberate input: the sender setting keeps them, the mail address built from it
    // does not. A preset is given as description, message, recipient, which differs from the
    // column order the tests select.
    static upgrade::OlderSources sources()
    {
        upgrade::OlderSources s;
        s.options.sender = QStringLiteral(" ops desk ");
        s.options.spellCheck = true;
        s.options.maxMsgLength = 2000;
        s.options.connectionMonitorVisible = true;
        s.presets = {
            {"Reboot", "Please reboot db1", "alice"}, {"Lunch", "Lunch, anyone?", "ops"}, {"Two", "fields", ""}};
        s.modemDebugMarker = true;
        return s;
    }

    // Brings the global database to layout 500, entering the chain at the given layout. From 300
    // all three steps run, from 301 the last two, from 302 just the last. The handle closes on
    // return, before the test reads the file.
    void runOlderSteps(int from)
    {
        auto db = platform::db::Database::open(global());
        if (from < 301)
            upgrade::convert300to301(*db);
        if (from < 302)
            upgrade::convert301to302(*db);
        upgrade::convert302to500(*db, sources());
    }

    // Runs the steps after 500 on both databases. With from500 false the fixture must already be
    // at 501. The function in between is handed to the last step, which calls it after the user
    // database has committed and before the global one has, so a test can make it throw there.
    void runLaterSteps(bool exchangeGlobal, bool from500 = true, const std::function<void()>& between = {})
    {
        auto g = platform::db::Database::open(global());
        auto u = platform::db::Database::open(user());
        core::SettingsStore store;
        // Both steps share this store, so it has to be loaded from the global and the user
        // database before the first of them runs.
        store.load({*g, u.get()});
        if (from500)
            upgrade::convert500to501(*g, u.get(), store);
        upgrade::convert501to502(*g, u.get(), store, exchangeGlobal, between);
    }

    QTemporaryDir dir;
};

TEST_F(LayoutSteps, Layout300ComesOutAtLayout500WithCarriersSettingsPresetsAndCounter)
{
    build(global(), {"layout300.sql"});
    runOlderSteps(300);
    const QString g = global();

    // Skips the first eleven columns, so this also proves that the three named ones come last and
    // in this order.
    EXPECT_EQ(columns(g, "tw_recipients").mid(11), QStringList({"tw_remove_from", "tw_extra1", "tw_extra2"}));
    // Counts empty strings, which a Null would not match: the new fields must be filled for the
    // three existing recipients.
    EXPECT_EQ(sqlite(g, "SELECT count(*) FROM tw_recipients WHERE tw_extra1 = '' AND tw_extra2 = '';"),
              QStringList{"3"});
    EXPECT_EQ(columns(g, "tw_carriers"),
              QStringList({"tw_name", "tw_phone_number", "tw_modem_settings", "tw_maxchars", "tw_init_string",
                           "tw_retries", "tw_message_limit", "tw_dial_type", "tw_pulse", "tw_relay_mail",
                           "tw_relay_server", "tw_auth_type", "tw_auth_user", "tw_auth_pass"}));
    // The old password is split at its first bar. For Metro "ops" becomes the user and "s3cr|et"
    // the password, whose own bar looks like a column separator in this output. Mail shows the eml
    // case without a password: no authentication, relay on as -1, the relay server filled in and
    // the modem settings replaced by 25.
    EXPECT_EQ(sqlite(g,
                     "SELECT tw_name, tw_dial_type, tw_auth_type, tw_auth_user, tw_auth_pass, tw_relay_mail, "
                     "tw_relay_server, tw_modem_settings FROM tw_carriers ORDER BY rowid;"),
              QStringList({"Metro|tap|1|ops|s3cr|et|0||1200,E,7,1", "Mail|eml|0|||-1|relay.example.org|25",
                           "MailTls|emls|1|bob|pw|0||y", "Web|wct-0|11||secret|0||", "WebNone|wct-0|0|||0||",
                           "Fax|fax|0|u|p|0||", "Nothing|<null>|0||p|0||"}));
    // The dropped message field was indexed: its index went with it, the others stayed.
    EXPECT_FALSE(columns(g, "tw_messages").contains("tw_trustsend_index"));
    // Four index names are filtered out, so the result does not depend on whether they exist. The
    // other five must match exactly.
    EXPECT_EQ(
        sqlite(
            g,
            "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'tw_messages' "
            "AND name NOT IN ('tw_queue_order_index', 'tw_unscheduled_index', 'tw_transaction_index', 'tw_requested_index') ORDER BY name;"),
        QStringList({"sent_index", "tw_carrier_index", "tw_error_index", "tw_message_id_index", "tw_scheduled_index"}));
    EXPECT_EQ(sqlite(g, "SELECT tw_message_id, tw_message, tw_transaction FROM tw_messages ORDER BY tw_message_id;"),
              QStringList({"1|sent one|4700", "2|pending|4711", "3|failed|4705"}));

    EXPECT_EQ(columns(g, "tw_settings"), QStringList({"tw_id", "tw_category", "tw_name", "tw_value"}));
    const QStringList rows = sqlite(g, "SELECT tw_id, tw_category, tw_name, tw_value FROM tw_settings ORDER BY tw_id;");
    // The layout's single settings row becomes one row for each value: the emptied old row, then
    // 32 settings, 13 level rows and 34 more level rows, 80 in all. Ids count from 1 without gaps,
    // so rows[n] has the id n + 1; rows[33] is id 34, the first level row.
    ASSERT_EQ(rows.size(), 1 + 32 + 13 + 34);
    EXPECT_EQ(rows[0], "1|<null>|<null>|<null>");  // the old row, emptied
    // Flags are stored as text, -1 for set and 0 for clear. The sender keeps its outer spaces at
    // id 11, while the address at id 12 is trimmed and joined to the domain.
    EXPECT_EQ(rows.mid(1, 20),
              QStringList({"2|database|version|500",
                           "3|database|purge_after|30",
                           "4|database|rebuild_index|0",
                           "5|connector|retries|3",
                           "6|connector|retry_interval|60",
                           "7|connector|dial_prefix|9,",
                           "8|connector|port|COM2",
                           "9|connector|dns1|0.0.0.0",
                           "10|connector|dns2|0.0.0.0",
                           "11|connector|sender| ops desk ",
                           "12|connector|sender_email|ops desk@example.org",
                           "13|connector|subject_delimiter|",
                           "14|logging|level|2",
                           "15|logging|archive|-1",
                           "16|logging|length|100000",
                           "17|security|admin_password|<null>",
                           "18|security|super_password|",
                           "19|security|user_password|<null>",
                           "20|display|extra1_label|Comment1",
                           "21|display|extra2_label|Comment2"}));
    // This row and the next two checked carry values from sources(), not from the database.
    EXPECT_EQ(rows[21], "22|display|spell_check|-1");
    EXPECT_EQ(rows[25], "26|display|max_msg_length|2000");
    EXPECT_EQ(rows[32], "33|display|connection_monitor_visible|-1");
    EXPECT_EQ(rows[33], "34|level|user_presets|0");
    EXPECT_EQ(rows[46], "47|level|user_send_form_top|-1");
    EXPECT_EQ(rows.last(), "80|level|user_activity_height|-1");

    EXPECT_EQ(sqlite(g, "SELECT tw_id, tw_unique FROM tw_counters;"), QStringList{"1|4711"});
    const QStringList presets = sqlite(
        g, "SELECT tw_index, tw_description, tw_recipient, tw_message FROM tw_presets ORDER BY tw_id;");
    // The table is filled up to 100 presets. The three from sources() come first, and the places
    // from 4 on hold empty strings, not Nulls.
    ASSERT_EQ(presets.size(), 100);
    EXPECT_EQ(presets.mid(0, 4),
              QStringList({"1|Reboot|alice|Please reboot db1", "2|Lunch|ops|Lunch, anyone?", "3|Two||fields", "4|||"}));
    EXPECT_EQ(presets.last(), "100|||");
    EXPECT_EQ(sqlite(g,
                     "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name IN "
                     "('tw_settings', 'tw_presets', 'tw_counters') ORDER BY name;"),
              QStringList({"tw_counters_id_index", "tw_presets_id_index", "tw_settings_category_index",
                           "tw_settings_id_index"}));
}

TEST_F(LayoutSteps, Layout301RebuildsThePasswordLastKeepingValuesAndNulls)
{
    // The 40 character password checks that a long value survives the rebuild whole, next to the
    // Null password that the fixture already has.
    build(global(), {"layout300.sql", "as301.sql"},
          "INSERT INTO tw_carriers (tw_name, tw_password) VALUES ('Long', '" + QString(40, 'p') + "');");
    const QStringList before = sqlite(global(), "SELECT tw_name, tw_password FROM tw_carriers ORDER BY rowid;");
    {
        // The inner scope closes the database before sqlite3 reads the file.
        auto db = platform::db::Database::open(global());
        upgrade::convert301to302(*db);
    }
    // A rebuilt column is added at the end of the table, so the last place shows that the rebuild
    // took place. The helper column tw_temp must be gone afterwards.
    EXPECT_EQ(columns(global(), "tw_carriers").last(), "tw_password");
    EXPECT_FALSE(columns(global(), "tw_carriers").contains("tw_temp"));
    EXPECT_EQ(sqlite(global(), "SELECT tw_name, tw_password FROM tw_carriers ORDER BY rowid;"), before);
    // Makes sure the comparison above really covered a Null; if the fixture lost it, that check
    // would prove less than it seems to.
    EXPECT_TRUE(before.contains("Mail|<null>"));
    EXPECT_EQ(sqlite(global(), "SELECT type FROM pragma_table_info('tw_carriers') WHERE name = 'tw_password';"),
              QStringList{"TEXT(80)"});
    // The version goes up to 302 while the label in the same row is kept.
    EXPECT_EQ(sqlite(global(), "SELECT tw_dbversion, tw_extra1_label FROM tw_settings;"), QStringList{"302|Desk"});
    EXPECT_EQ(sqlite(global(), "SELECT tw_extra1 FROM tw_recipients WHERE tw_name = 'alice';"), QStringList{"desk 4"});
}

TEST_F(LayoutSteps, EmptyCarriersStillGetTheRebuiltPassword)
{
    // With no rows there are no passwords to copy, yet the column must still be rebuilt and the
    // version raised.
    build(global(), {"layout300.sql", "as301.sql"}, "DELETE FROM tw_carriers;");
    auto db = platform::db::Database::open(global());
    upgrade::convert301to302(*db);
    EXPECT_EQ(columns(global(), "tw_carriers").last(), "tw_password");
    EXPECT_EQ(sqlite(global(), "SELECT tw_dbversion FROM tw_settings;"), QStringList{"302"});
}

TEST_F(LayoutSteps, Layout302WithOrWithoutRemoveFromAndWithNullCountersAndLabels)
{
    // Drops a field that this layout may or may not have, and sets to Null the values that the
    // step reads from the settings row.
    build(global(), {"layout300.sql", "as301.sql", "as302.sql"},
          "ALTER TABLE tw_settings DROP COLUMN tw_remove_from;"
          "UPDATE tw_settings SET tw_unique = NULL, tw_extra1_label = NULL, tw_purge_after = NULL, tw_domain = NULL;");
    runOlderSteps(302);
    // A Null counter carries on above the history's highest transaction number.
    EXPECT_EQ(sqlite(global(), "SELECT tw_unique FROM tw_counters;"), QStringList{"4711"});
    // Nulls are not treated alike: purge_after becomes an empty string, extra1_label stays Null,
    // and a Null domain leaves the address ending at the @. ifnull is needed because joining text
    // with a Null gives Null in SQL and would hide the name as well.
    EXPECT_EQ(sqlite(global(),
                     "SELECT tw_name || '=' || ifnull(tw_value, '<null>') FROM tw_settings WHERE tw_name IN "
                     "('purge_after', 'extra1_label', 'extra2_label', 'sender_email') ORDER BY tw_id;"),
              QStringList({"purge_after=", "sender_email=ops desk@", "extra1_label=<null>", "extra2_label=Pager"}));
}

TEST_F(LayoutSteps, OldAccessPasswordsArriveAsHashesOfTheirClearText)
{
    // The older reversible form of "ab": each character's code with its bits reversed, in
    // reverse order: 'b' (98) -> 70, 'a' (97) -> 134.
    build(global(), {"layout300.sql", "as301.sql", "as302.sql"},
          "UPDATE tw_settings SET tw_admin_password = '070134';");
    runOlderSteps(302);
    const QStringList stored = sqlite(global(), "SELECT tw_value FROM tw_settings WHERE tw_name = 'admin_password';");
    ASSERT_EQ(stored.size(), 1);
    // The hash cannot be compared with a fixed text, so the test checks its form and then verifies
    // the clear text "ab" against it.
    EXPECT_TRUE(core::is_password_hash(stored[0]));
    EXPECT_TRUE(core::verify_password("ab", stored[0])) << stored[0].toStdString();
}

// Each fixture a step cannot convert: the step raises and the file is exactly as it was.
struct BrokenCase {
    const char* name;
    QStringList scripts;
    QString extra;
    // Takes both databases so that older and later steps fit one table; the older ones ignore the
    // user database.
    std::function<void(platform::db::Database&, platform::db::Database*)> step;
    QString message;
};

TEST_F(LayoutSteps, AStepThatCannotConvertLeavesEveryFileAsItWas)
{
    // Makes the step for a layout up to 302: 300 gives the first conversion, other values the one
    // from 302 to 500 with empty outside sources.
    const auto older = [](int layout) {
        return [layout](platform::db::Database& g, platform::db::Database*) {
            if (layout == 300)
                upgrade::convert300to301(g);
            else
                upgrade::convert302to500(g, upgrade::OlderSources{});
        };
    };
    // The store is loaded inside the step, from the databases of the case being run. The global
    // presets are to be exchanged, which the last case relies on.
    const auto later = [](platform::db::Database& g, platform::db::Database* u) {
        core::SettingsStore store;
        store.load({g, u});
        upgrade::convert501to502(g, u, store, true);
    };
    const QStringList l302{"layout300.sql", "as301.sql", "as302.sql"};
    // Each case breaks one assumption of its step, and its message must name the trouble. The
    // relay of 81 characters is one more than the 80 the case speaks of, and the error names the
    // new field tw_relay_server. The preset's 41 character message would have to move into the
    // recipient field, so the step gives up and names the preset.
    const std::vector<BrokenCase> cases{
        {"settings without their row", {"layout300.sql"}, "DELETE FROM tw_settings;", older(300), "No current record."},
        {"a field already present",
         {"layout300.sql"},
         "ALTER TABLE tw_settings ADD COLUMN tw_extra2_label TEXT(20);",
         older(300),
         "tw_extra2_label"},
        {"a field missing", l302, "ALTER TABLE tw_recipients DROP COLUMN tw_notify_code;", older(302),
         "tw_notify_code"},
        {"an eml relay longer than 80", l302, "UPDATE tw_settings SET tw_smtp_relay = '" + QString(81, 'r') + "';",
         older(302), "tw_relay_server"},
        {"a preset that cannot exchange",
         {"layout500.sql", "as501.sql"},
         "UPDATE tw_presets SET tw_message = '" + QString(41, 'm') + "' WHERE tw_index = 1;",
         later,
         "Preset 1 of the global"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share two file names, so the databases of the case before are removed to let
        // the scripts build new ones.
        QFile::remove(global());
        QFile::remove(user());
        build(global(), c.scripts, c.extra);
        build(user(), {"user500.sql"});
        // Taken after the extra statement, so the broken state itself is what must be found again.
        const QStringList before = snapshot(global());
        const QStringList userBefore = snapshot(user());
        try {
            // The handles live inside the try block, so they are closed before the snapshots
            // below, also when the step throws.
            auto g = platform::db::Database::open(global());
            auto u = platform::db::Database::open(user());
            c.step(*g, u.get());
            // This records a failure without leaving the loop, so the snapshots are still
            // compared.
            ADD_FAILURE() << "the step did not fail";
        } catch (const platform::TwError& e) {
            EXPECT_TRUE(e.description().contains(c.message)) << e.description().toStdString();
        }
        EXPECT_EQ(snapshot(global()), before);
        EXPECT_EQ(snapshot(user()), userBefore);
    }
}

TEST_F(LayoutSteps, Layout500GetsPrioritiesTheTwoIndexesAndExchangedPresets)
{
    build(global(), {"layout500.sql"});
    build(user(), {"user500.sql"});
    runLaterSteps(true);
    const QString g = global();
    // DISTINCT gives a single line only if all rows of the table hold 100, which shows that
    // existing rows were filled and not just new ones.
    for (const char* t : {"tw_recipients", "tw_carriers", "tw_messages"})
        EXPECT_EQ(sqlite(g, QStringLiteral("SELECT DISTINCT tw_priority FROM %1;").arg(t)), QStringList{"100"}) << t;
    EXPECT_EQ(sqlite(g, "SELECT count(*) FROM tw_messages;"), QStringList{"3"});
    EXPECT_FALSE(columns(g, "tw_carriers").contains("tw_pulse"));
    // Finds indexes by the field named in their definition. The queue order index also matches
    // this search and is left out by name.
    EXPECT_EQ(
        sqlite(g,
               "SELECT name || ' on ' || tbl_name FROM sqlite_master WHERE type = 'index' AND sql LIKE '%tw_priority%' "
               "AND name <> 'tw_queue_order_index' ORDER BY tbl_name;"),
        QStringList({"priority_index on tw_carriers", "tw_messages_priority_index on tw_messages"}));
    EXPECT_EQ(
        sqlite(g, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'tw_carriers' ORDER BY name;"),
        QStringList({"priority_index", "tw_carriers_tw_carrier_index"}));
    // Recipient and message have changed places: preset 1 reads "alice" and "Server down" here,
    // whereas the test below, which leaves the global presets alone, finds them the other way
    // round.
    EXPECT_EQ(sqlite(g, "SELECT tw_index, tw_recipient, tw_message FROM tw_presets ORDER BY tw_index;"),
              QStringList({"1|alice|Server down", "2||Call me", "3||kept", "4|<null>|kept too"}));
    EXPECT_EQ(sqlite(user(), "SELECT tw_recipient, tw_message FROM tw_presets;"), QStringList{"bob|Lunch?"});
    EXPECT_EQ(sqlite(g, "SELECT tw_value FROM tw_settings WHERE tw_category = 'database' AND tw_name = 'version';"),
              QStringList{"502"});
    EXPECT_EQ(sqlite(user(), "SELECT tw_category, tw_name, tw_value FROM tw_settings;"),
              QStringList{"display|small_font|-1"});
}

TEST_F(LayoutSteps, GlobalPresetsWrittenInTheirNewPlacesAreLeftAloneTheUsersExchanged)
{
    build(global(), {"layout500.sql", "as501.sql"});
    build(user(), {"user500.sql"});
    // Starts at 501 and asks for no exchange in the global database. The user's presets are
    // exchanged regardless of that flag.
    runLaterSteps(false, false);
    EXPECT_EQ(sqlite(global(), "SELECT tw_recipient, tw_message FROM tw_presets WHERE tw_index = 1;"),
              QStringList{"Server down|alice"});
    EXPECT_EQ(sqlite(user(), "SELECT tw_recipient, tw_message FROM tw_presets;"), QStringList{"bob|Lunch?"});
}

TEST_F(LayoutSteps, AGlobalFailureAfterTheUserCommittedPutsTheUserDatabaseBack)
{
    build(global(), {"layout500.sql", "as501.sql"});
    build(user(), {"user500.sql"});
    const QStringList before = snapshot(global());
    const QStringList userBefore = snapshot(user());
    // The function throws after the user database has committed, the one moment when the two files
    // could end up at different layouts. The error must reach the caller, and both files must
    // match their snapshots.
    EXPECT_THROW(
        runLaterSteps(true, false, [] { throw platform::db::DbError(platform::db::Condition::DiskIO, "disk full"); }),
        platform::db::DbError);
    EXPECT_EQ(snapshot(global()), before);
    EXPECT_EQ(snapshot(user()), userBefore);
    // No file with this suffix may remain beside the user database once it has been put back.
    EXPECT_FALSE(QFile::exists(user() + ".convert501to502"));
}

}  // namespace
