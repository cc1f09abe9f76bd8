// A key typed while the heartbeat ticks, into a window whose key opens a modal window: the real
// heartbeat in a small program on a private display (standin/ticking_window.cpp), the key sent
// through the X test extension while the first tick lets events run.
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/temp_folders.h"
#include "tests/support/lib/x_display.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

TEST(InputDuringATick, AKeyThatOpensAModalWindowWaitsForTheTickAndTheHeartbeatGoesOn)
{
    twtest::XDisplay x;
    ASSERT_TRUE(x.isValid()) << x.error().toStdString();
    twtest::TempFolders folders;
    const auto ticks = [&] {
        QFile f(folders.path(QStringLiteral("ticks")));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toInt() : 0;
    };

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.name());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(TW_TICKING_WINDOW), {folders.root()});
    ASSERT_TRUE(program.waitForStarted(10000));
    const auto end = qScopeGuard([&] {
        program.kill();
        program.waitForFinished(5000);
    });

    // The first tick waits, letting events run, until the title changes.
    ASSERT_TRUE(twtest::waitFor(
        [&] { return x.hasWindow(QStringLiteral("Ticking")) && QFile::exists(folders.path(QStringLiteral("parked"))); },
        30000));
    ASSERT_TRUE(x.focus(QStringLiteral("Ticking")));
    ASSERT_TRUE(twtest::waitFor([&] { return x.focusTitle() == QStringLiteral("Ticking"); }, 15000));
    x.key(QStringLiteral("e"));
    ASSERT_TRUE(x.rename(QStringLiteral("Ticking"), QStringLiteral("Typed into")));

    // The key is handled once the tick is over: the modal window opens, and ticks follow while
    // it is open.
    ASSERT_TRUE(twtest::waitFor([&] { return x.hasWindow(QStringLiteral("Modal")); }, 30000));
    const int open = ticks();
    EXPECT_TRUE(twtest::waitFor([&] { return ticks() > open + 1; }, 30000)) << "ticks: " << ticks();
    EXPECT_TRUE(x.hasWindow(QStringLiteral("Modal")));
}

}  // namespace
