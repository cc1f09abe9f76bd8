// The engine's read-only settings: per-user routing, what is loaded, and what a failed load keeps.
#include "engine_db_fixture.h"

namespace enginetest {
namespace {

using Settings = EngineDbFixture;

// A nonzero level/user_sender in the global database sends connector/sender to the user database.
// With a zero, missing or non-numeric flag the load stays with the global value, even where a user
// row exists.
TEST_F(Settings, PerUserRouting)
{
    struct Case {
        const char* what;
        QVariant flag;  // level.user_sender (invalid: no row)
        QVariant globalValue;
        QVariant userValue;  // invalid: no row
        QVariant expected;  // invalid: none
    };
    // Both -1 and 1 count as set. The text "yes" must neither route nor stop the load, although
    // get_setting_flag halts on such text.
    const std::vector<Case> cases{
        {"flag set, user row wins", -1, "Global Desk", "My Desk", "My Desk"},
        {"flag set, no user row: the global value", 1, "Global Desk", {}, "Global Desk"},
        {"flag clear: the user row is ignored", 0, "Global Desk", "My Desk", "Global Desk"},
        {"no flag row: the user row is ignored", {}, "Global Desk", "My Desk", "Global Desk"},
        {"a flag that is no number routes nothing", "yes", "Global Desk", "My Desk", "Global Desk"},
        {"flag set, neither database has it", -1, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share the same two databases, so rows of the previous case have to go first.
        // Otherwise the second case would still find "My Desk", and the last one "Global Desk"
        // where it expects no value.
        twtest::deleteSetting(*db, "level", "user_sender");
        twtest::deleteSetting(*db, "connector", "sender");
        twtest::deleteSetting(*userDb, "connector", "sender");
        if (c.flag.isValid())
            setGlobal("level", "user_sender", c.flag);
        if (c.globalValue.isValid())
            setGlobal("connector", "sender", c.globalValue);
        if (c.userValue.isValid())
            setUser("connector", "sender", c.userValue);
        twpdial::mdlRHSched::load_settings();
        // The raw getter is used because an invalid QVariant tells a setting found nowhere from
        // one that holds empty text.
        EXPECT_EQ(twpdial::mdlRHSched::get_setting("connector", "sender"), c.expected);
    }
}

TEST_F(Settings, CopyToTheUserIsInMemoryOnly)
{
    setGlobal("level", "user_sender", -1);
    setGlobal("connector", "sender", "Global Desk");
    twpdial::mdlRHSched::load_settings();
    EXPECT_EQ(twpdial::mdlRHSched::get_setting_text("connector", "sender"), "Global Desk");
    // An invalid scalar means the query found no row: the load fell back to the global value
    // without writing it to the user table.
    EXPECT_FALSE(userDb->scalar("SELECT tw_value FROM tw_settings WHERE tw_name = 'sender'").isValid());
    // The copy lasts until the next load; a user row written since then is read after it.
    setUser("connector", "sender", "Mine");
    // Getters answer from what the last load took, so the new user row stays unseen until
    // load_settings runs again.
    EXPECT_EQ(twpdial::mdlRHSched::get_setting_text("connector", "sender"), "Global Desk");
    twpdial::mdlRHSched::load_settings();
    EXPECT_EQ(twpdial::mdlRHSched::get_setting_text("connector", "sender"), "Mine");
}

TEST_F(Settings, WhatIsLoadedAndHowNamesCompare)
{
    setGlobal("connector", "Retry_Interval", "45");
    setGlobal("security", "user_password", "secret");
    setGlobal("display", "spell_check", "1");
    setUser("level", "user_port", "-1");  // a level row of the user database is never read
    // These rows would give port 3 if the user's level row counted. The global database has no
    // user_port flag, so the global 0 must win.
    setUser("connector", "port", "3");
    setGlobal("connector", "port", "0");
    setGlobal("logging", "archive", QVariant());  // Null reads as the empty text
    // Plain inserts leave two rows under one category and name, which the load has to accept.
    for (const char* v : {"first", "second"})
        db->execute("PARAMETERS [1] Text; INSERT INTO tw_settings (tw_category, tw_name, tw_value) "
                    "VALUES ('connector', 'twice', [1])",
                    {QString::fromLatin1(v)});
    twpdial::mdlRHSched::load_settings();
    EXPECT_EQ(twpdial::mdlRHSched::get_setting_text("connector", "twice"), "second") << "the row read last wins";

    // Category and name are both asked for in another case than they were stored in.
    EXPECT_EQ(twpdial::mdlRHSched::get_setting_long("CONNECTOR", "retry_interval"), 45);
    // The row exists in the global table, yet the load leaves it out, as it does
    // display/spell_check below.
    EXPECT_FALSE(twpdial::mdlRHSched::get_setting("security", "user_password").isValid());
    EXPECT_FALSE(twpdial::mdlRHSched::get_setting("display", "spell_check").isValid());
    EXPECT_EQ(twpdial::mdlRHSched::get_setting_long("connector", "port"), 0);
    EXPECT_EQ(twpdial::mdlRHSched::get_setting("logging", "archive"), QString());
    // Empty text counts as a clear flag and does not halt, unlike text such as "sometimes".
    EXPECT_EQ(twpdial::mdlRHSched::get_setting_flag("logging", "archive"), 0);
    EXPECT_FALSE(twpdial::mdlRHSched::user_db_open()) << "the user database is open only during a load";
    EXPECT_TRUE(twpdial::mdlRHSched::global_db_open());
}

TEST_F(Settings, EscapesAreDecodedByTheTextGetter)
{
    // The three digits after a backslash are a decimal character code: 065 gives A and 066 gives
    // B. Read as octal, they would give 5 and 6.
    setGlobal("connector", "sender", "Desk\\065\\066");
    twpdial::mdlRHSched::load_settings();
    EXPECT_EQ(twpdial::mdlRHSched::get_setting_text("connector", "sender"), "DeskAB");
}

// A load replaces the settings as a whole or not at all, and a failure is logged instead of
// thrown, so the caller carries on with the old values.
TEST_F(Settings, AFailedLoadKeepsThePreviousSettings)
{
    setGlobal("database", "purge_after", "30");
    setGlobal("connector", "sender", "Desk");
    twpdial::mdlRHSched::load_settings();
    ASSERT_EQ(twpdial::mdlRHSched::get_setting_long("database", "purge_after"), 30);

    // The user table is gone (a damaged user database): nothing of the new load is taken.
    setGlobal("database", "purge_after", "7");
    userDb->execute("DROP TABLE tw_settings");
    twpdial::mdlRHSched::load_settings();
    // A 7 here would mean that global values were taken over before the user table had been read.
    EXPECT_EQ(twpdial::mdlRHSched::get_setting_long("database", "purge_after"), 30);
    EXPECT_EQ(twpdial::mdlRHSched::get_setting_text("connector", "sender"), "Desk");
    EXPECT_TRUE(logMessages().join('\n').contains("the previous settings stay in use"));

    // So is the global one.
    db->execute("DROP TABLE tw_settings");
    twpdial::mdlRHSched::load_settings();
    EXPECT_EQ(twpdial::mdlRHSched::get_setting_long("database", "purge_after"), 30);
}

// The load accepts any text for a flag; the conversion happens in the getter, so the halt comes at
// the first use. Error 13 is not retried, so a single failure raises ProgramExit after the halt
// line is logged.
TEST_F(Settings, AValueThatIsNoNumberHaltsTheFlagGetter)
{
    setGlobal("logging", "archive", "sometimes");
    twpdial::mdlRHSched::load_settings();
    EXPECT_THROW(twpdial::mdlRHSched::get_setting_flag("logging", "archive"), platform::ProgramExit);
    EXPECT_TRUE(logMessages().join('\n').contains("Program Halted. Error# 13"));
}

}  // namespace
}  // namespace enginetest
