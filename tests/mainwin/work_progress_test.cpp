// The progress window of a long piece of work done in a window: it is asked for by the time the
// work has taken a second on the program's clock, at one of the last ticks before that, and not
// for work that ends well before; its Stop ends the work.
#include "platform/seams/clock.h"
#include "platform/seams/wait.h"
#include "twp/core/ui/work_progress.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

QProgressDialog* shownProgress()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "work_progress" && w->isVisible())
            return qobject_cast<QProgressDialog*>(w);
    return nullptr;
}

class WorkProgressWindow : public ::testing::Test {
protected:
    void SetUp() override { platform::setClock(&clock); }
    void TearDown() override { platform::setClock(nullptr); }

    platform::FakeClock clock;
    QWidget over;
};

TEST_F(WorkProgressWindow, IsAskedForByTheSecondAtATickBeforeIt)
{
    struct Case {
        const char* name;
        qint64 before;  // ms between the user's command and the progress's start
        std::vector<qint64> steps;  // ms of work before each tick
        qint64 shownAt;  // ms after the command of the tick that shows it; -1: never
    } cases[] = {
        {"steady 50 ms pieces", 0, std::vector<qint64>(30, 50), 800},
        {"10 ms pieces", 0, std::vector<qint64>(120, 10), 800},
        {"a first piece of 40 ms, then 50 ms", 0,
         [] {
             std::vector<qint64> v{40};
             v.resize(30, 50);
             return v;
         }(),
         840},
        {"300 ms pieces", 0, {300, 300, 300, 300}, 900},
        {"800 ms before the first tick (opening the connection)", 800, std::vector<qint64>(10, 50), 850},
        {"work over at 700 ms", 0, std::vector<qint64>(14, 50), -1},
        {"one slow piece, then the end", 0, {400, 100}, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const qint64 command = clock.monotonicMs();
        clock.advanceMs(k.before);
        qint64 shownAt = -1;
        {
            core::WorkProgress progress(&over, "Working...", command);
            double share = 0;
            for (const qint64 step : k.steps) {
                clock.advanceMs(step);
                share += 1.0 / double(k.steps.size());
                ASSERT_TRUE(progress(share));
                if (shownAt < 0 && shownProgress())
                    shownAt = clock.monotonicMs() - command;
            }
        }
        EXPECT_EQ(shownAt, k.shownAt);
        EXPECT_EQ(shownProgress(), nullptr);  // gone with the work
    }
}

TEST_F(WorkProgressWindow, StopEndsTheWork)
{
    core::WorkProgress progress(&over, "Searching...");
    clock.advanceMs(1000);
    ASSERT_TRUE(progress(0.5));
    QProgressDialog* shown = shownProgress();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->labelText(), "Searching...");
    QPushButton* stop = shown->findChild<QPushButton*>();
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), "&Stop");
    stop->click();
    clock.advanceMs(50);
    EXPECT_FALSE(progress(0.6));
    EXPECT_FALSE(progress(0.7));
}

}  // namespace

namespace {

// Counts the pumps that reach the installed waiter, and whether user input was held in each.
class PumpCount : public platform::Waiter {
public:
    PumpCount() : m_outer(platform::installedWaiter()) {}
    void sleepMs(qint64 ms) override { m_outer->sleepMs(ms); }
    bool waitUntil(const std::function<bool()>& done, qint64 ms) override { return m_outer->waitUntil(done, ms); }
    void processEvents() override
    {
        ++pumps;
        held += platform::userInputHeld() ? 1 : 0;
        levels.push_back(platform::pumpLevel());
        m_outer->processEvents();
    }
    platform::Waiter* outer() const { return m_outer; }
    int pumps = 0;
    int held = 0;
    std::vector<int> levels;

private:
    platform::Waiter* m_outer;
};

}  // namespace

// The work's ticks let events run through the counted waiter, so a transaction's owner is told
// from a handler running inside them; before the window shows, the user's input stays queued.
TEST_F(WorkProgressWindow, EveryTickPumpsThroughTheCountedWaiter)
{
    PumpCount count;
    platform::setWaiter(&count);
    const int outside = platform::pumpLevel();
    {
        core::WorkProgress progress(&over, "Working...", clock.monotonicMs());
        for (int i = 0; i < 30; ++i) {
            clock.advanceMs(50);
            ASSERT_TRUE(progress(i / 30.0));
        }
        ASSERT_NE(shownProgress(), nullptr);
    }
    platform::setWaiter(count.outer());
    EXPECT_EQ(count.pumps, 30);
    EXPECT_GT(count.held, 0);  // ticks before the window
    EXPECT_LT(count.held, count.pumps);  // and with it, when Stop must be heard
    for (const int level : count.levels)
        EXPECT_GT(level, outside);
}
