// A user's own presets with the real main program, worked through the accessibility bus: Presets
// switched to User in "User/Global Settings", preset 3 edited in the preset list, the program
// ended and started again. The databases are read with the sqlite3 program.
#include "accessible_desktop.h"

#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/sqlite_cli.h"
#include "tests/support/lib/system_tools.h"
#include "twp/schema/create_database.h"

#include <QDir>
#include <gtest/gtest.h>

namespace groups_e2e {
namespace {

using Node = AccessibleDesktop::Node;

// Starts the real program on private data folders, works its windows through the accessibility bus
// and compares the rows left in the global and the user database. SetUp fills the global database
// before any start, so that the program finds named presets. The test hands the `app` node to the
// menu, window, press and gone helpers, and start() replaces it at each start. Rows that may be
// written after a window has closed are polled, not read once.
const QString kFolder = QStringLiteral("/Corvane/Tidewell Pro/5.0/");

class UserPresetsOnTheDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        TWTEST_NEED_TOOLS("sqlite3");
        ASSERT_TRUE(desktop.ready()) << desktop.error().toStdString();
        ASSERT_TRUE(run.installEngine(QStringLiteral(TW_STANDIN_ENGINE)));
        // The folder comes first, because the database file is created inside it.
        ASSERT_TRUE(QDir().mkpath(folders.commonAppData() + kFolder));
        schema::CreateNewGlobalDatabase(globalDb());
        // Each preset gets a text carrying its own index, such as "Global 3", so a button caption
        // or a copied row shows which preset it came from.
        twtest::sqliteScript(globalDb(), "UPDATE tw_presets SET tw_description = 'Global ' || tw_index;");
    }
    // Runs after a failed assertion too, so a test that stops halfway does not leave the program
    // running.
    void TearDown() override { run.kill(); }

    QString globalDb() const { return folders.commonAppData() + kFolder + "twp.mdb"; }
    QString userDb() const { return folders.userAppData() + kFolder + "twp.mdb"; }

    void start()
    {
        app = desktop.start(run, QStringLiteral("twp"));
        ASSERT_TRUE(app.valid());
    }

    // A menu item by its path of captions from the menu bar.
    void menu(const QStringList& path)
    {
        // Each caption is looked for below the item found before it, so "Settings" is matched
        // under "Tools" and not elsewhere. The last item alone is pressed.
        Node at = app;
        for (const QString& caption : path) {
            at = desktop.find(at, "menu item", caption);
            ASSERT_TRUE(at.valid()) << caption.toStdString();
        }
        ASSERT_TRUE(desktop.press(at));
    }
    Node window(const char* caption) { return desktop.find(app, "dialog", QString::fromUtf8(caption), 30000); }
    void press(const Node& in, const QString& role, const char* name)
    {
        const Node b = desktop.find(in, role, QString::fromUtf8(name));
        ASSERT_TRUE(b.valid()) << name;
        ASSERT_TRUE(desktop.press(b)) << name;
    }
    bool gone(const char* caption)
    {
        // The 0 makes each look an immediate probe; the waiting is done by waitFor.
        return twtest::waitFor([&] { return !desktop.find(app, "dialog", QString::fromUtf8(caption), 0).valid(); });
    }
    QStringList userPreset(int n)
    {
        // Callers compare the whole list, so a missing or doubled row fails as surely as a wrong
        // text.
        return twtest::sqliteRows(userDb(),
                                  QStringLiteral("SELECT tw_description FROM tw_presets WHERE tw_index = %1").arg(n));
    }

    AccessibleDesktop desktop;
    twtest::TempFolders folders;
    twtest::ProgramRun run{folders};
    Node app;
};

TEST_F(UserPresetsOnTheDesktop, AnEditedUserPresetIsKeptAcrossARestart)
{
    start();
    ASSERT_TRUE(desktop.find(app, "push button", QStringLiteral("Global 3")).valid());

    // Presets: User. The user starts with a copy of the global presets.
    menu({"Tools", "Settings", "User/Global"});
    const Node levels = window("User/Global Settings");
    ASSERT_TRUE(levels.valid());
    press(levels, "radio button", "Presets User");
    press(levels, "push button", "Apply");
    ASSERT_TRUE(gone("User/Global Settings"));
    ASSERT_TRUE(twtest::waitFor([&] { return userPreset(3) == QStringList{"Global 3"}; }))
        << userPreset(3).join(',').toStdString();
    // A second index, far from 3, shows that the copy was not limited to the preset edited below.
    EXPECT_EQ(userPreset(100), QStringList{"Global 100"});

    // Preset 3 edited in the preset list.
    menu({"Tools", "Preset Messages"});
    const Node list = window("Preset Messages");
    ASSERT_TRUE(list.valid());
    // Rows count from 0, so row 2 is the third one, preset 3.
    ASSERT_TRUE(desktop.select_row(desktop.find(list, "table", QStringLiteral("Preset Messages")), 2));
    press(list, "push button", "Edit");
    const Node editor = window("Edit Preset Message");
    ASSERT_TRUE(editor.valid());
    const Node description = desktop.find(editor, "text", QStringLiteral("Description"));
    ASSERT_TRUE(desktop.set_text(description, QStringLiteral("Mine three")));
    press(editor, "push button", "Apply");
    ASSERT_TRUE(gone("Edit Preset Message"));
    EXPECT_TRUE(twtest::waitFor([&] { return userPreset(3) == QStringList{"Mine three"}; }))
        << userPreset(3).join(',').toStdString();
    press(list, "push button", "Close");
    ASSERT_TRUE(gone("Preset Messages"));
    // The main window must take up the new text while it is still running, before the restart.
    ASSERT_TRUE(desktop.find(app, "push button", QStringLiteral("Mine three")).valid());

    // Ended and started again: the quick button shows the user's preset, the global one is as it was.
    menu({"File", "Exit"});
    // The second start uses the same `run`, so the first process must have ended.
    ASSERT_TRUE(run.process().waitForFinished(30000));
    EXPECT_EQ(twtest::sqliteRows(globalDb(), "SELECT tw_description FROM tw_presets WHERE tw_index = 3"),
              QStringList{"Global 3"});
    // The switch to User is kept in the global database, as -1, while the edited texts go to the
    // user's.
    EXPECT_EQ(twtest::sqliteRows(globalDb(),
                                 "SELECT tw_value FROM tw_settings WHERE tw_category = 'level' "
                                 "AND tw_name = 'user_presets'"),
              QStringList{"-1"});
    start();
    EXPECT_TRUE(desktop.find(app, "push button", QStringLiteral("Mine three")).valid());
    // No wait is needed for the absent caption: the line before has already found the button under
    // its new one.
    EXPECT_FALSE(desktop.find(app, "push button", QStringLiteral("Global 3"), 0).valid());
    EXPECT_EQ(run.prompts(), QStringList());
}

}  // namespace
}  // namespace groups_e2e
