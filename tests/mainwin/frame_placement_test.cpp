// A stored placement is a window's outer frame: the frame ends up on it whether the window was
// placed before its frame was known (first shown) or after (shown again), and whatever the window
// was given meanwhile.
#include "twp/core/ui/frame_placement.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(FramePlacement, TheFrameEndsUpOnTheStoredRectangle)
{
    const QRect outer(240, 130, 360, 280);
    const struct {
        const char* what;
        QRect given;  // where the window was put before the frame was known
        bool shown_first;  // the frame known already at the call
    } cases[] = {
        {"placed as if it had no frame", outer, false},
        {"placed a title bar too high and too small", outer.adjusted(0, -20, 0, -40), false},
        {"shown again with its frame known", QRect(10, 10, 100, 100), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget w;
        w.setGeometry(c.given);
        int known = 0;
        if (c.shown_first) {
            w.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
            ASSERT_FALSE(core::frame_margins(&w).isNull());
        } else {
            EXPECT_TRUE(core::frame_margins(&w).isNull());  // not shown yet: no frame known
        }
        core::keep_frame_on(&w, outer, [&] { ++known; });
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(0);
        EXPECT_EQ(w.frameGeometry(), outer);
        EXPECT_EQ(known, 1);
        // Placed once: the window keeps where it is moved to afterwards.
        w.move(outer.topLeft() + QPoint(30, 40));
        QTest::qWait(0);
        EXPECT_EQ(w.frameGeometry().topLeft(), outer.topLeft() + QPoint(30, 40));
        EXPECT_EQ(known, 1);
    }
}

}  // namespace
