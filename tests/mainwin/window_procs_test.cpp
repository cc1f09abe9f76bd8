// The window procedures: a window waiting for its work (disabled as a whole, or held) with the
// states put back, centring and the trailing separator.
#include "platform/seams/wait.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/core/ui/window_procs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

using namespace core;

namespace {

struct Form {
    QWidget w;
    QPushButton* ok = new QPushButton("OK", &w);
    QPushButton* off = new QPushButton("Off", &w);
    QLineEdit* edit = new QLineEdit(&w);
    QAction* act = new QAction("Act", &w);
    QAction* dim = new QAction("Dim", &w);
    QTimer* running = new QTimer(&w);
    QTimer* stopped = new QTimer(&w);
    QTimer* heartbeat = new QTimer(&w);
    Form()
    {
        DisabledWindow::keep_running(heartbeat);
        heartbeat->start(60000);
        w.setObjectName("frmFind");
        off->setEnabled(false);
        dim->setEnabled(false);
        running->start(60000);
    }
};

TEST(DisabledWindow, AsAWholePutsEveryControlBackAsItWas)
{
    Form f;
    {
        DisabledWindow work(&f.w);
        EXPECT_TRUE(DisabledWindow::waiting(&f.w));
        EXPECT_EQ(f.w.cursor().shape(), Qt::WaitCursor);
        for (QWidget* c : {static_cast<QWidget*>(f.ok), static_cast<QWidget*>(f.off), static_cast<QWidget*>(f.edit)})
            EXPECT_FALSE(c->isEnabled());
        EXPECT_FALSE(f.act->isEnabled());
        EXPECT_FALSE(f.running->isActive());
        EXPECT_TRUE(f.heartbeat->isActive());  // marked to go on whatever the window waits for
        const DisabledWindow inner(&f.w);  // work within work: the outer one gives the window back
    }
    EXPECT_FALSE(DisabledWindow::waiting(&f.w));
    EXPECT_TRUE(f.ok->isEnabled());
    EXPECT_TRUE(f.edit->isEnabled());
    EXPECT_FALSE(f.off->isEnabled());
    EXPECT_TRUE(f.act->isEnabled());
    EXPECT_FALSE(f.dim->isEnabled());
    EXPECT_TRUE(f.running->isActive());
    EXPECT_FALSE(f.stopped->isActive());
    EXPECT_TRUE(f.heartbeat->isActive());
    EXPECT_EQ(f.w.cursor().shape(), Qt::ArrowCursor);
}

// Held, a window takes no click, key or shortcut, keeps its look but for the controls named, and
// windows it owns stay usable; the focus leaves a named control for the work (rather than going
// on to the next control) and comes back to it.
TEST(DisabledWindow, HeldDropsInputAndShowsOnlyTheNamedControlsDisabled)
{
    QWidget w;
    auto* button = new QPushButton("B", &w);
    auto* edit = new QLineEdit(&w);
    auto* stop = new QPushButton("S", &w);
    new QVBoxLayout(&w);
    for (QWidget* c : {static_cast<QWidget*>(button), static_cast<QWidget*>(edit), static_cast<QWidget*>(stop)})
        w.layout()->addWidget(c);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    stop->setFocus();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    QStringList visits;
    const auto watch = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        if (now)
            visits << now->objectName();
    });
    button->setObjectName("button");
    edit->setObjectName("edit");
    stop->setObjectName("stop");
    {
        const DisabledWindow held(&w, DisabledWindow::Only({stop}));
        EXPECT_TRUE(DisabledWindow::waiting(&w));
        // Clicked as the system clicks, through the window.
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, button->mapTo(&w, button->rect().center()));
        QTest::keyClicks(edit, "abc");
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(edit->text(), "");
        EXPECT_TRUE(button->isEnabled() && edit->isEnabled());
        EXPECT_FALSE(stop->isEnabled());
    }
    QObject::disconnect(watch);
    EXPECT_FALSE(DisabledWindow::waiting(&w));
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), stop);
    EXPECT_EQ(visits, QStringList{"stop"});
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    // A window it owns stays usable.
    const DisabledWindow held(&w, DisabledWindow::Only{{}});
    QDialog owned(&w);
    auto* inner = new QPushButton("I", &owned);
    int innerClicks = 0;
    QObject::connect(inner, &QPushButton::clicked, [&] { ++innerClicks; });
    owned.show();
    QTest::mouseClick(inner, Qt::LeftButton);
    EXPECT_EQ(innerClicks, 1);
}

TEST(Centring, OverAWindowNeverNegative)
{
    QWidget over;
    over.setGeometry(100, 100, 400, 301);
    QWidget big;
    big.resize(900, 700);
    center_on_form(&big, &over);
    EXPECT_EQ(big.frameGeometry().topLeft(), QPoint(0, 0));

    QWidget small;
    small.resize(101, 51);
    center_on_form(&small, &over);
    // middle (300, 250); halves of odd sizes drop the remainder.
    EXPECT_EQ(small.frameGeometry().topLeft(), QPoint(300 - 50, 100 + 150 - 25));
}

TEST(Centring, OnTheUpperPartOfTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget w;
    w.resize(200, 100);
    center_on_screen(&w);
    EXPECT_EQ(w.frameGeometry().left(), screen.left() + screen.width() / 2 - 100);
    EXPECT_EQ(w.frameGeometry().top(), screen.top() + int(std::nearbyint(0.95 * screen.height())) / 2 - 50);

    w.resize(200, screen.height());  // taller than 95 %: a negative top, not clamped
    center_on_screen(&w);
    EXPECT_LT(w.frameGeometry().top(), screen.top());
}

}  // namespace
