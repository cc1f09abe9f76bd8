// The window shown while work that cannot be stopped holds the program (the compaction at
// start-up): it is on the screen with its text for as long as the work runs, read by its text,
// with the keyboard focus in it and Escape not closing it, and gone when the work ends.
#include "tests/support/lib/gtest_qt_print.h"
#include "twp/core/ui/busy_window.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

QWidget* shownBusyWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "busy_window" && w->isVisible())
            return w;
    return nullptr;
}

TEST(BusyWindow, SaysWhatTheWorkDoesUntilItEnds)
{
    const QString text = "Compacting the global database...";
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    struct Seen {
        bool shown = false;
        QString title, label, name;
        bool focusInside = false;
        bool stillShownAfterEscape = false;
        bool workRunning = false;
    } seen;
    std::atomic<bool> working{false};
    std::atomic<bool> finished{false};
    // Looked at from the event loop the window runs while the work goes on elsewhere, once the
    // window is active (the platform activates it when it has handled the window's showing) and
    // the work's thread has begun (a busy machine may start it late).
    QTimer look;
    QElapsedTimer looking;
    looking.start();
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* w = shownBusyWindow();
        if (!looking.hasExpired(30000) && (!w || QApplication::activeWindow() != w || !working))
            return;
        look.stop();
        seen.shown = w != nullptr;
        if (w) {
            seen.title = w->windowTitle();
            if (auto* label = w->findChild<QLabel*>())
                seen.label = label->text();
            if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w))
                seen.name = a->text(QAccessible::Name);
            QWidget* focus = QApplication::focusWidget();
            seen.focusInside = focus && focus->window() == w;
            QTest::keyClick(focus ? focus : w, Qt::Key_Escape);
            seen.stillShownAfterEscape = shownBusyWindow() == w;
            w->close();
            seen.stillShownAfterEscape = seen.stillShownAfterEscape && shownBusyWindow() == w;
        }
        seen.workRunning = working && !finished;
        release.set_value();
    });
    look.start(0);
    core::run_showing(nullptr, "Tidewell Pro", text, [&] {
        working = true;
        released.wait();
        finished = true;
    });
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Tidewell Pro");
    EXPECT_EQ(seen.label, text);
    EXPECT_EQ(seen.name, text);
    EXPECT_TRUE(seen.focusInside);
    EXPECT_TRUE(seen.stillShownAfterEscape);
    EXPECT_TRUE(seen.workRunning);
    EXPECT_TRUE(finished);
    EXPECT_EQ(shownBusyWindow(), nullptr);
}

TEST(BusyWindow, AFailureOfTheWorkReachesTheCaller)
{
    EXPECT_THROW(
        core::run_showing(nullptr, "Tidewell Pro", "Working...", [] { throw std::runtime_error("disk full"); }),
        std::runtime_error);
    EXPECT_EQ(shownBusyWindow(), nullptr);
}

}  // namespace
