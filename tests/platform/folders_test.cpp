/*
 * Checks how environment variables decide the user, all-users and program folders, and what is
 * used when the overrides are unset. Each test sets the variables through an EnvGuard before it
 * asks for a folder, so the expected paths don't hang on the caller's environment.
 */
#include "platform/folders/folders.h"
#include "tests/support/lib/env_guard.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

TEST(Folders, UserApplicationData)
{
    struct Case {
        const char* what;
        const char* override_;
        const char* xdg;
        const char* expected;
    };
    // Rows run from the strongest source to the weakest. The first also expects the trailing slash
    // to go: "/t/user/" gives "/t/user".
    const Case cases[] = {
        {"override wins", "/t/user/", "/x/data", "/t/user"},
        {"XDG data home", nullptr, "/x/data", "/x/data"},
        {"relative XDG path is ignored", nullptr, "rel/data", "/home/u/.local/share"},
        {"empty means unset", "", "", "/home/u/.local/share"},
        {"default", nullptr, nullptr, "/home/u/.local/share"},
    };
    for (const Case& c : cases) {
        twtest::EnvGuard env;
        env.set("HOME", "/home/u");
        // A null entry unsets the variable while "" sets it to empty, so the "empty means unset"
        // and "default" rows take different paths to the same folder.
        c.override_ ? env.set("TWP_USER_APPDATA", c.override_) : env.unset("TWP_USER_APPDATA");
        c.xdg ? env.set("XDG_DATA_HOME", c.xdg) : env.unset("XDG_DATA_HOME");
        EXPECT_EQ(platform::folders::userAppData(), QString(c.expected)) << c.what;
    }
}

TEST(Folders, AllUsersApplicationDataAndProgramFolder)
{
    twtest::EnvGuard env;
    env.set("TWP_COMMON_APPDATA", "/t/common");
    env.set("TWP_PROGRAM_DIR", "/opt/tw/bin/");
    EXPECT_EQ(platform::folders::commonAppData(), "/t/common");
    EXPECT_EQ(platform::folders::programDir(), "/opt/tw/bin");

    // With the overrides still set, the checks below would never reach the fallbacks.
    env.unset("TWP_COMMON_APPDATA");
    env.unset("TWP_PROGRAM_DIR");
    // Whichever the machine offers this user (folders_choice_test.cpp).
    EXPECT_EQ(platform::folders::commonAppData(),
              platform::folders::chooseCommonAppData("/var/lib", platform::folders::userAppData()));
    // The folder of this test program.
    EXPECT_EQ(platform::folders::programDir(), QFileInfo(TW_BUILD_DIR "/tests/platform").canonicalFilePath());
}

}  // namespace
