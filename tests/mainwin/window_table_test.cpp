// The window table against the program: every window is built, every menu opener is the main
// window's item in its menu with its caption, and every menu item of the main window opens a
// window of the table or is one of the window's own commands.
#include "mainwin_fixture.h"
#include "twp/core/ui/window_factories.h"
#include "twp/mainwin/ui/program_windows.h"
#include "twp/core/window_table.h"
#include "twp/mainwin/ui/send_form.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <memory>

namespace {

TEST(WindowTable, EveryWindowIsBuilt)
{
    QSet<QString> names;
    for (const core::WindowInfo& w : core::window_infos()) {
        SCOPED_TRACE(w.name);
        EXPECT_FALSE(names.contains(w.name)) << "named twice";
        names.insert(w.name);
        EXPECT_EQ(&core::window_info(w.id), &w) << "id twice";
        EXPECT_TRUE(mainwin::program_windows().built(w.id));
    }
}

TEST(WindowTable, OpenersAreUniqueAndGatedOnesSayWhy)
{
    QSet<QString> items;
    for (const core::WindowOpener& o : core::window_openers()) {
        SCOPED_TRACE(o.item);
        EXPECT_FALSE(items.contains(o.item));
        items.insert(o.item);
        EXPECT_EQ(core::find_opener(o.item), &o);
        EXPECT_EQ(o.gate == core::Gate::None, QString(o.prompt).isEmpty());
        EXPECT_EQ(QString(o.menu).isEmpty(), QString(o.caption).isEmpty());
        EXPECT_NO_THROW(core::window_info(o.window));
    }
    EXPECT_EQ(core::find_opener(u"no_such_item"), nullptr);
    EXPECT_EQ(core::gate_level(core::Gate::Setup), 1);
    EXPECT_EQ(core::gate_level(core::Gate::Maintenance), 0);
}

class WindowTableOnTheMainWindow : public mainwin_test::MainwinDb {
protected:
    // Menu path ("&Tools/&Settings") of every item below `menu`.
    void collect(QMenu* menu, const QString& path)
    {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            if (a->menu())
                collect(a->menu(), path + "/" + a->menu()->title());
            else
                items.insert(a->objectName(), {path, a});
        }
    }

    QHash<QString, std::pair<QString, QAction*>> items;
};

TEST_F(WindowTableOnTheMainWindow, MenusAreTheTablesItemsAndTheWindowsOwnCommands)
{
    auto w = std::make_unique<mainwin::send_form>();
    for (QAction* top : w->menuBar()->actions())
        collect(top->menu(), top->menu()->title());

    for (const core::WindowOpener& o : core::window_openers()) {
        if (!*o.menu)
            continue;
        SCOPED_TRACE(o.item);
        ASSERT_TRUE(items.contains(o.item));
        const auto& [path, action] = items.take(o.item);
        EXPECT_EQ(path, o.menu);
        EXPECT_EQ(action->text(), o.caption);
        EXPECT_EQ(action->isEnabled(), mainwin::program_windows().built(o.window));
    }
    QStringList commands = items.keys();
    commands.sort();
    EXPECT_EQ(commands,
              (QStringList{"Contents", "check_spell", "exit", "help_website", "keyboard_shortcuts", "mouse_shortcuts",
                           "view_connection_monitor"}));
}

TEST_F(WindowTableOnTheMainWindow, BuiltWindowsCarryTheirTableNames)
{
    core::ComposeModel compose;
    QWidget owner;
    for (const core::WindowInfo& info : core::window_infos()) {
        const core::WindowFactory* make = mainwin::program_windows().find(info.id);
        if (!make)
            continue;
        SCOPED_TRACE(info.name);
        const core::WindowParams params;
        std::unique_ptr<QWidget> window((*make)(core::WindowContext{params, &owner, &compose}));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->objectName(), info.name);
        // A free-standing window (the message lists, the activity log) has no owner: it is not
        // kept above the main window.
        if (info.modality != core::Modality::FreeStanding) {
            EXPECT_EQ(window->parentWidget(), &owner);
        }
    }
}

}  // namespace
