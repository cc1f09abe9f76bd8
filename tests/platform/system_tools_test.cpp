// The system's tools the tests run are found as a normal user's tests must find them: with a
// normal user's PATH, which leaves out /usr/sbin and /sbin, where Debian puts the daemons and the
// administration tools; a missing tool makes a reason to skip that names it.
#include "tests/support/lib/env_guard.h"
#include "tests/support/lib/system_tools.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemTools, FoundOnThePathAndInTheSystemFoldersANormalUsersPathLeavesOut)
{
    twtest::EnvGuard env;
    env.set("PATH", "/usr/local/bin:/usr/bin:/bin");
    const struct {
        const char* tool;
        const char* found;  // "" for none
    } cases[] = {
        {"sh", "/usr/bin/sh"},  {"useradd", "/usr/sbin/useradd"},  // not on the PATH
        {"/bin/sh", "/bin/sh"}, {"no-such-tool-here", ""},        {"/nowhere/sh", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        EXPECT_EQ(twtest::systemTool(QString::fromLatin1(c.tool)), QString::fromLatin1(c.found));
    }
    EXPECT_EQ(twtest::missingTools({"sh", "useradd"}), "");
    EXPECT_EQ(twtest::missingTools({"sh", "no-such-tool-here"}),
              "no-such-tool-here is not installed (scripts/setup installs the tools the tests use)");
}

}  // namespace
