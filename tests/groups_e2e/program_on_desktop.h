#pragma once
// A test of the real main program on an accessible desktop: its own data folders with both
// databases, the global one filled by a sqlite3 script, the engine in the program folder (the main
// program starts it from there), the main program started on the desktop, and both ended with the
// test.
#include "tests/groups_e2e/accessible_desktop.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/sqlite_cli.h"
#include "twp/schema/create_database.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace groups_e2e {

class ProgramOnDesktop : public ::testing::Test {
protected:
    using Node = AccessibleDesktop::Node;

    // The desktop, the folders and both databases; the global one gets the script of that file
    // (below the source folder), then `more`.
    void prepare(const char* fixture, const QString& more = {})
    {
        ASSERT_TRUE(desktop.ready()) << desktop.error().toStdString();
        ASSERT_TRUE(QDir().mkpath(globalFolder()));
        ASSERT_TRUE(QDir().mkpath(folders.userAppData() + kFolder));
        schema::CreateNewGlobalDatabase(globalDb());
        schema::CreateNewUserDatabase(userDb());
        QFile script(QStringLiteral(TW_SOURCE_DIR "/") + QString::fromUtf8(fixture));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly)) << fixture;
        twtest::sqliteScript(globalDb(), QString::fromUtf8(script.readAll()) + more);
        ASSERT_TRUE(run.installEngine());
    }

    void TearDown() override
    {
        if (twp.state() != QProcess::NotRunning) {
            twp.kill();
            twp.waitForFinished(10000);
        }
        // The engine outlives the main program by design: end every copy started from our folder.
        run.killEngines();
    }

    QString globalFolder() const { return folders.commonAppData() + kFolder; }
    QString globalDb() const { return globalFolder() + QStringLiteral("twp.mdb"); }
    QString userDb() const { return folders.userAppData() + kFolder + QStringLiteral("twp.mdb"); }

    // Rows as the sqlite3 program prints them, columns joined by "|".
    QStringList sqlite(const QString& sql, const QString& db = {})
    {
        return twtest::sqliteRows(db.isEmpty() ? globalDb() : db, sql);
    }

    // Starts the main program on the desktop, with dates in one known form (the system locale's
    // short date and long time) and whatever `adjust` changes in its environment; waits until it
    // shows on the accessibility bus.
    void startTwp(const std::function<void(QProcessEnvironment&)>& adjust = {})
    {
        QProcessEnvironment env = run.environment();
        desktop.prepare(env);
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        if (adjust)
            adjust(env);
        twp.setProcessEnvironment(env);
        desktop.prepare(twp);
        twp.setProcessChannelMode(QProcess::ForwardedChannels);
        twp.start(twtest::ProgramRun::builtProgram(QStringLiteral("twp")), {});
        ASSERT_TRUE(twp.waitForStarted(20000));
        app = desktop.application(QStringLiteral("twp"), 60000);
        ASSERT_TRUE(app.valid()) << run.prompts().join(u'\n').toStdString();
    }

    // The main program as a keyboard user meets it: message boxes shown as boxes (no prompt log),
    // listened to for focus from its start, its window (of that caption) given the keyboard.
    void startTwpWithKeyboard(const QString& mainCaption)
    {
        ASSERT_TRUE(desktop.listen_for_focus());
        ASSERT_NO_FATAL_FAILURE(
            startTwp([](QProcessEnvironment& env) { env.remove(QStringLiteral("TWP_PROMPT_LOG")); }));
        ASSERT_TRUE(desktop.find(app, QStringLiteral("frame"), mainCaption).valid());
        ASSERT_TRUE(twtest::waitFor([&] { return desktop.focus_window(mainCaption); }, 30000));
    }

    // A menu item of the main window, through its menu, as a screen reader's menu walk presses it.
    void menu(const char* top, const char* item)
    {
        const Node m = desktop.find(app, QStringLiteral("menu item"), QString::fromUtf8(top));
        ASSERT_TRUE(m.valid()) << top;
        const Node i = desktop.find(m, QStringLiteral("menu item"), QString::fromUtf8(item));
        ASSERT_TRUE(i.valid()) << item;
        ASSERT_TRUE(desktop.press(i));
    }
    // The printer dialog ("Print"), opening: once it has the keyboard, its file printer (the last of
    // its list) and `path` typed into its file box. On a loaded machine typed keys can come before
    // the box has the focus, or go to its completions: the path is then put there through the bus.
    void choose_file_printer(const QString& path)
    {
        const Node printer = window(QStringLiteral("Print"));
        ASSERT_TRUE(printer.valid());
        twtest::waitFor([&] { return desktop.within(desktop.last_focused(), printer); });
        ASSERT_TRUE(desktop.key(QStringLiteral("alt+n End alt+f ctrl+a")));
        ASSERT_TRUE(desktop.type(path));
        const auto focusedBox = [&] {
            const Node f = desktop.last_focused();
            return desktop.role(f) == QLatin1String("text") ? f : Node{};
        };
        if (!twtest::waitFor([&] { return focusedBox().valid() && desktop.text(focusedBox()) == path; }, 15000)) {
            const Node box = focusedBox();
            ASSERT_TRUE(box.valid()) << "the file box has not the focus";
            ASSERT_TRUE(desktop.set_text(box, path)) << desktop.text(box).toStdString();
        }
    }
    Node window(const QString& caption, int timeoutMs = 30000)
    {
        return desktop.find(app, QStringLiteral("dialog"), caption, timeoutMs);
    }
    bool gone(const QString& caption)
    {
        return twtest::waitFor([&] { return !window(caption, 0).valid(); }, 30000);
    }

    inline static const QString kFolder = QStringLiteral("/Corvane/Tidewell Pro/5.0/");

    AccessibleDesktop desktop;
    twtest::TempFolders folders;
    twtest::ProgramRun run{folders};
    QProcess twp;
    Node app;
};

}  // namespace groups_e2e
