// The output option of the report dialogs changed as a screen reader changes it (its toggle
// action on the accessibility bus, which never "clicks" the button): the file box follows the
// option and Apply writes the file, with the real main program on its own desktop.
#include "tests/groups_e2e/accessible_desktop.h"

#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/program_run.h"
#include "twp/schema/create_database.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using groups_e2e::AccessibleDesktop;
using Node = AccessibleDesktop::Node;

// Each test gets its own accessible desktop, temporary folders and running twp. Setup stops at the
// first failed step, since every later one builds on it, and the global database is created before
// the program starts.
class OutputChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.ready()) << desktop.error().toStdString();
        ASSERT_TRUE(run.installEngine());
        const QString global = folders.commonAppData() + "/Corvane/Tidewell Pro/5.0/";
        ASSERT_TRUE(QDir().mkpath(global));
        schema::CreateNewGlobalDatabase(global + "twp.mdb");
        app = desktop.start(run, QStringLiteral("twp"));
        ASSERT_TRUE(app.valid());
    }
    void TearDown() override
    {
        // The program goes before the engines because it is what starts them.
        run.kill();
        run.killEngines();
    }

    // The result may be an invalid node, so callers check valid() before relying on it; in the
    // nested menu lookup only the last node is checked.
    Node find(const Node& in, const char* role, const char* name)
    {
        return desktop.find(in, QString::fromUtf8(role), QString::fromUtf8(name));
    }

    AccessibleDesktop desktop;
    twtest::TempFolders folders;
    // Holds on to folders, which therefore has to be declared first: members are built in this
    // order and destroyed in reverse.
    twtest::ProgramRun run{folders};
    Node app;
};

TEST_F(OutputChoice, TheFileBoxFollowsTheOptionAScreenReaderChanges)
{
    const struct {
        const char* submenu;
        const char* item;
        const char* caption;
        bool write;  // Apply writes the report (the list would first need a recipient picked)
    } dialogs[] = {{"Statistics", "by Date/Time", "Statistics", true},
                   {"Lists", "Recipients", "Recipient List", false}};
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.caption);
        const Node item = find(find(find(app, "menu item", "Reports"), "menu item", d.submenu), "menu item", d.item);
        ASSERT_TRUE(item.valid());
        ASSERT_TRUE(desktop.press(item));
        const Node dialog = desktop.find(app, "dialog", QString::fromUtf8(d.caption), 30000);
        ASSERT_TRUE(dialog.valid());
        const Node box = find(dialog, "text", "Report file");
        ASSERT_TRUE(box.valid());
        // The starting state matters: were the box already enabled, the wait after the first
        // toggle would pass without proving anything.
        EXPECT_FALSE(desktop.enabled(box));

        ASSERT_TRUE(desktop.press(find(dialog, "radio button", "Write report to file")));  // its toggle action
        // The program reacts in its own process, so the state is polled. Browse is then looked at
        // once, without a wait of its own.
        EXPECT_TRUE(twtest::waitFor([&] { return desktop.enabled(box); }, 10000));
        EXPECT_TRUE(desktop.enabled(find(dialog, "push button", "Browse")));
        ASSERT_TRUE(desktop.press(find(dialog, "radio button", "Print report")));
        EXPECT_TRUE(twtest::waitFor([&] { return !desktop.enabled(box); }, 10000));
        // A second switch to the file option shows that it still works after going back to Print
        // report, and leaves the box enabled for the path typed below.
        ASSERT_TRUE(desktop.press(find(dialog, "radio button", "Write report to file")));
        EXPECT_TRUE(twtest::waitFor([&] { return desktop.enabled(box); }, 10000));

        if (d.write) {
            const QString path = folders.path(QStringLiteral("statistics.txt"));
            ASSERT_TRUE(desktop.set_text(box, path));
            ASSERT_TRUE(desktop.press(find(dialog, "push button", "Apply")));
            EXPECT_TRUE(twtest::waitFor([&] { return QFile::exists(path); }, 20000));
            // The file can exist before its prompt is logged, hence a separate wait. The exact
            // comparison also fails if any other prompt came up since the program started.
            EXPECT_TRUE(twtest::waitFor([&] { return !run.prompts().isEmpty(); }, 20000));
            EXPECT_EQ(run.prompts(), QStringList{"File Saved\tThe file has been written"});
        }
        ASSERT_TRUE(desktop.press(find(dialog, "push button", "Close")));
        // Waiting until the dialog is gone keeps the next pass from opening its menu while this
        // one still stands.
        ASSERT_TRUE(twtest::waitFor(
            [&] { return !desktop.find(app, "dialog", QString::fromUtf8(d.caption), 0).valid(); }, 20000));
    }
}

}  // namespace
