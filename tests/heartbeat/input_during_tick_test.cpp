// A key typed while the heartbeat ticks, into a window whose key opens a modal window: the real
// heartbeat in a small program on a private display (standin/ticking_window.cpp), the key sent
// through the X test extension while the first tick lets events run. Then the same for a button and
// a menu item pressed by their accessibility actions, as a screen reader or voice tool does.
#include "tests/groups_e2e/accessible_desktop.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/temp_folders.h"
#include "tests/support/lib/x_display.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The ticking window, started in the environment given, ended with the test.
class TickingWindow {
public:
    ~TickingWindow()
    {
        program.kill();
        program.waitForFinished(5000);
    }
    bool start(const QProcessEnvironment& env)
    {
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(TW_TICKING_WINDOW), {folders.root()});
        return program.waitForStarted(10000);
    }
    bool parked() const { return QFile::exists(folders.path(QStringLiteral("parked"))); }
    int ticks() const
    {
        QFile f(folders.path(QStringLiteral("ticks")));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toInt() : 0;
    }

    twtest::TempFolders folders;
    QProcess program;
};

TEST(InputDuringATick, AKeyThatOpensAModalWindowWaitsForTheTickAndTheHeartbeatGoesOn)
{
    twtest::XDisplay x;
    ASSERT_TRUE(x.isValid()) << x.error().toStdString();
    TickingWindow ticking;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.name());
    ASSERT_TRUE(ticking.start(env));

    // The first tick waits, letting events run, until the title changes.
    ASSERT_TRUE(twtest::waitFor([&] { return x.hasWindow(QStringLiteral("Ticking")) && ticking.parked(); }, 30000));
    ASSERT_TRUE(x.focus(QStringLiteral("Ticking")));
    ASSERT_TRUE(twtest::waitFor([&] { return x.focusTitle() == QStringLiteral("Ticking"); }, 15000));
    x.key(QStringLiteral("e"));
    ASSERT_TRUE(x.rename(QStringLiteral("Ticking"), QStringLiteral("Typed into")));

    // The key is handled once the tick is over: the modal window opens, and ticks follow while
    // it is open.
    ASSERT_TRUE(twtest::waitFor([&] { return x.hasWindow(QStringLiteral("Modal")); }, 30000));
    const int open = ticking.ticks();
    EXPECT_TRUE(twtest::waitFor([&] { return ticking.ticks() > open + 1; }, 30000)) << "ticks: " << ticking.ticks();
    EXPECT_TRUE(x.hasWindow(QStringLiteral("Modal")));
}

TEST(InputDuringATick, AnAccessibilityActionThatOpensAModalWindowWaitsForTheTickAndTheHeartbeatGoesOn)
{
    using groups_e2e::AccessibleDesktop;
    for (const char* role : {"push button", "menu item"}) {
        SCOPED_TRACE(role);
        AccessibleDesktop desktop;
        ASSERT_TRUE(desktop.ready()) << desktop.error().toStdString();
        TickingWindow ticking;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        desktop.prepare(env);
        desktop.prepare(ticking.program);
        ASSERT_TRUE(ticking.start(env));
        const AccessibleDesktop::Node app = desktop.application(QStringLiteral("ticking_window"));
        ASSERT_TRUE(app.valid());
        AccessibleDesktop::Node open;
        if (QLatin1String(role) == QLatin1String("menu item"))
            open = desktop.find(desktop.find(app, QStringLiteral("menu item"), QStringLiteral("Window")),
                                QStringLiteral("menu item"), QStringLiteral("Open"));
        else
            open = desktop.find(app, QStringLiteral("push button"), QStringLiteral("Open"));
        ASSERT_TRUE(open.valid());

        // Pressed while the first tick lets events run: the window waits for the end of the tick.
        ASSERT_TRUE(twtest::waitFor([&] { return ticking.parked(); }, 30000));
        ASSERT_TRUE(desktop.focus_window(QStringLiteral("Ticking")));
        ASSERT_TRUE(desktop.press(open));
        EXPECT_FALSE(desktop.find(app, QStringLiteral("dialog"), QStringLiteral("Modal"), 1000).valid())
            << "opened inside the tick";
        ASSERT_TRUE(desktop.rename_window(QStringLiteral("Ticking"), QStringLiteral("Pressed")));

        // The tick ends, the window opens, and ticks follow while it is open.
        ASSERT_TRUE(desktop.find(app, QStringLiteral("dialog"), QStringLiteral("Modal"), 30000).valid());
        const int opened = ticking.ticks();
        EXPECT_TRUE(twtest::waitFor([&] { return ticking.ticks() > opened + 1; }, 30000))
            << "ticks: " << ticking.ticks();
    }
}

}  // namespace
