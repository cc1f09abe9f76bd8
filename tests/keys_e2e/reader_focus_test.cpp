// Where the screen reader is sent: the real main program on a virtual display, keys typed as the
// user types them, and every focus event on the accessibility bus counted and read back. A reader
// follows those events, not the keyboard: each key the user presses may send it to the control the
// user is on, once, and nowhere else (not to a list refilled behind a button, nor to a row found for
// another window, nor through a list the key did not touch).
#include "tests/groups_e2e/program_on_desktop.h"

#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/system_tools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using groups_e2e::AccessibleDesktop;
using State = AccessibleDesktop::State;

const QString kMain = QStringLiteral("Tidewell Pro");

class ReaderFocus : public groups_e2e::ProgramOnDesktop {
protected:
    void SetUp() override
    {
        TWTEST_NEED_TOOLS("sqlite3", "xdotool", "Xvfb", "dbus-daemon");
        ASSERT_NO_FATAL_FAILURE(prepare("tests/views_e2e/views_fixture.sql"));
    }

    void startTwp() { ASSERT_NO_FATAL_FAILURE(startTwpWithKeyboard(kMain)); }

    // What a screen reader says of an object that took the focus: "role=name".
    QString said(const Node& n)
    {
        return n.valid() ? desktop.role(n) + u'=' + desktop.name(n) : QStringLiteral("(nothing)");
    }
    // What it says of the last one: a reader settles there, so a list entered is heard as a
    // whole ("list with 3 items") unless its current row is told after it.
    QString heard() { return said(desktop.last_focused()); }
    ::testing::AssertionResult hears(const QString& wanted, int timeoutMs = 20000)
    {
        QString seen;
        if (twtest::waitFor([&] { return (seen = heard()) == wanted; }, timeoutMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "heard " << seen.toStdString() << ", wanted " << wanted.toStdString();
    }

    // The focus events from `from` on (a count of desktop.focused()), once the program has been
    // quiet a while: an event a key sends comes within moments of the key.
    std::vector<Node> settled(size_t from)
    {
        QElapsedTimer quiet;
        quiet.start();
        size_t seen = desktop.focused().size();
        twtest::waitFor(
            [&] {
                (void)desktop.role(app);  // a round trip: what the program sent before its answer is in
                QCoreApplication::processEvents();
                if (desktop.focused().size() != seen) {
                    seen = desktop.focused().size();
                    quiet.restart();
                }
                return quiet.elapsed() > 1500;
            },
            20000);
        const std::vector<Node> all = desktop.focused();
        return from < all.size() ? std::vector<Node>(all.begin() + qsizetype(from), all.end()) : std::vector<Node>{};
    }
    // The events as a reader says them, for a failure's message.
    std::string told(const std::vector<Node>& events)
    {
        QStringList out;
        for (const Node& n : events)
            out << said(n);
        return out.join(QStringLiteral(", ")).toStdString();
    }
};

// Opening the Activity Log sends the reader to the log's newest line and nowhere else on the way.
// Space on Refresh reads the log again, while the user stays on Refresh: no focus event for the
// log, and the last one the reader had is still Refresh. Find from the log, by Enter: the reader
// stays in the Find window, on its box, while the row is found and selected in the log.
TEST_F(ReaderFocus, ActivityLogRefreshAndFindKeepTheReaderWhereTheUserIs)
{
    const QString logFile = globalFolder() + QStringLiteral("TWP.log");
    QFile log(logFile);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("3/5/2024 10:00:00 AM\tgeneral\tDelivery Engine Started\r\n"
              "3/5/2024 10:00:01 AM\tgeneral\tthe needle line\r\n");
    log.close();
    ASSERT_NO_FATAL_FAILURE(startTwp());
    // The engine's own lines are in the log before the window reads it.
    ASSERT_TRUE(twtest::waitForLogLine(globalFolder(), QStringLiteral("Delivery Engine Started (")))
        << twtest::logMessages(globalFolder()).join(u'\n').toStdString();
    (void)settled(0);

    size_t mark = desktop.focused().size();
    ASSERT_NO_FATAL_FAILURE(menu("View", "Activity Log"));
    const Node viewer = window(QStringLiteral("Activity Log"));
    ASSERT_TRUE(viewer.valid());
    ASSERT_TRUE(desktop.focus_window(QStringLiteral("Activity Log")));
    const Node lines = desktop.find(viewer, QStringLiteral("list"), QStringLiteral("Activity Log"));
    ASSERT_TRUE(lines.valid());
    ASSERT_TRUE(twtest::waitFor([&] { return desktop.row_count(lines) > 2; }, 30000));
    const int rows = desktop.row_count(lines);
    const QString newest = QStringLiteral("list item=") + desktop.cell(lines, rows - 1, 0);
    EXPECT_TRUE(hears(newest, 30000));
    std::vector<Node> events = settled(mark);
    // The opening ends on the newest line; on the way the reader went to no other line.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(said(events.back()), newest) << told(events);
    for (const Node& n : events) {
        const QString s = said(n);
        EXPECT_TRUE(s == newest || s == QLatin1String("list=Activity Log")) << told(events);
    }

    // Tab to Refresh; a line more in the log; Space.
    ASSERT_TRUE(desktop.key(QStringLiteral("Tab")));
    ASSERT_TRUE(hears(QStringLiteral("push button=Refresh")));
    const Node refresh = desktop.last_focused();
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write("3/5/2024 10:00:02 AM\tgeneral\tread again by Refresh\r\n");
    log.close();
    const int before = desktop.row_count(lines);
    mark = desktop.focused().size();
    ASSERT_TRUE(desktop.key(QStringLiteral("space")));
    EXPECT_TRUE(twtest::waitFor([&] { return desktop.row_count(lines) > before; }, 30000));
    events = settled(mark);
    for (const Node& n : events)
        EXPECT_FALSE(desktop.within(n, lines)) << "the reader was sent to the log: " << told(events);
    EXPECT_EQ(desktop.last_focused().path, refresh.path) << "the reader is on " << heard().toStdString();

    // Find, from its button; a text that is in the log; Enter.
    ASSERT_TRUE(desktop.press(desktop.find(viewer, QStringLiteral("push button"), QStringLiteral("Find"))));
    const Node find = window(QStringLiteral("Find"));
    ASSERT_TRUE(find.valid());
    ASSERT_TRUE(desktop.focus_window(QStringLiteral("Find")));
    ASSERT_TRUE(hears(QStringLiteral("text=Search Text")));
    const Node box = desktop.last_focused();
    ASSERT_TRUE(desktop.type(QStringLiteral("needle")));
    ASSERT_TRUE(twtest::waitFor([&] { return desktop.text(box) == QLatin1String("needle"); }));
    mark = desktop.focused().size();
    ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
    EXPECT_TRUE(twtest::waitFor([&] { return desktop.selected_rows(lines) == std::vector<int>{1}; }, 30000));
    events = settled(mark);
    for (const Node& n : events)
        EXPECT_TRUE(desktop.within(n, find)) << "the reader left the Find window: " << told(events);
    EXPECT_EQ(desktop.last_focused().path, box.path) << "the reader is on " << heard().toStdString();
}

// The Find window's box takes the focus each time the user brings the window forward, also from
// another window by the keyboard; a search from a button leaves the user on that button, also when
// its message box came and went.
TEST_F(ReaderFocus, FindBoxTakesTheFocusAsTheWindowComesForwardAndASearchLeavesTheUserWhereTheyWere)
{
    ASSERT_NO_FATAL_FAILURE(startTwp());
    ASSERT_NO_FATAL_FAILURE(menu("View", "History"));
    const Node history = window(QStringLiteral("Message History"));
    ASSERT_TRUE(history.valid());
    ASSERT_TRUE(desktop.press(desktop.find(history, QStringLiteral("push button"), QStringLiteral("Find"))));
    ASSERT_TRUE(window(QStringLiteral("Find")).valid());
    ASSERT_TRUE(desktop.focus_window(QStringLiteral("Find")));
    ASSERT_TRUE(hears(QStringLiteral("text=Search Text")));
    ASSERT_TRUE(desktop.type(QStringLiteral("no such text anywhere")));
    // Tab, Tab: Find Next. Space: nothing found, the box says so, Enter answers it.
    ASSERT_TRUE(desktop.key(QStringLiteral("Tab")));
    ASSERT_TRUE(hears(QStringLiteral("push button=Find Prev")));
    ASSERT_TRUE(desktop.key(QStringLiteral("Tab")));
    ASSERT_TRUE(hears(QStringLiteral("push button=Find Next")));
    ASSERT_TRUE(desktop.key(QStringLiteral("space")));
    EXPECT_TRUE(hears(QStringLiteral("push button=OK"), 60000));
    ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
    EXPECT_TRUE(hears(QStringLiteral("push button=Find Next")));
    const size_t mark = desktop.focused().size();
    const std::vector<Node> events = settled(mark);
    EXPECT_TRUE(events.empty()) << told(events);
    EXPECT_EQ(heard(), QStringLiteral("push button=Find Next"));

    // The user goes to the history and comes back: the box has the focus.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(desktop.focus_window(QStringLiteral("Message History")));
        EXPECT_TRUE(twtest::waitFor([&] { return desktop.within(desktop.last_focused(), history); }))
            << heard().toStdString();
        ASSERT_TRUE(desktop.focus_window(QStringLiteral("Find")));
        EXPECT_TRUE(hears(QStringLiteral("text=Search Text")));
        ASSERT_TRUE(desktop.key(QStringLiteral("shift+Tab")));
        EXPECT_TRUE(hears(QStringLiteral("push button=Cancel")));
    }
}

// Ctrl+R sends the reader to the recipients' current row. Enter on a recipient moves them to the
// picked list; the reader hears the entry after theirs, on the list the user is on, by one focus
// event and no other (not through the other list and back); Tab, the picked one's row. Closing a
// window over the main window (Group List) sends the reader to no row of the main window on the
// way back to it but the current one of the list the focus is on.
TEST_F(ReaderFocus, PickingARecipientAndClosingAWindowSendTheReaderOnlyWhereTheUserIs)
{
    ASSERT_NO_FATAL_FAILURE(startTwp());
    ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+r")));
    EXPECT_TRUE(twtest::waitFor([&] { return heard().startsWith(QLatin1String("list item=")); }))
        << heard().toStdString();
    ASSERT_TRUE(desktop.key(QStringLiteral("Down")));
    ASSERT_TRUE(desktop.key(QStringLiteral("Down")));
    ASSERT_TRUE(hears(QStringLiteral("list item=Alice Smith")));
    (void)settled(0);
    size_t mark = desktop.focused().size();
    ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
    EXPECT_TRUE(hears(QStringLiteral("list item=Bob Jones")));
    std::vector<Node> events = settled(mark);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.size(), 1u) << told(events);
    EXPECT_EQ(said(events.front()), QStringLiteral("list item=Bob Jones"));
    EXPECT_TRUE(desktop.has(events.front(), State::Selected));
    // Tab: the picked list, on its current row.
    ASSERT_TRUE(desktop.key(QStringLiteral("Tab")));
    EXPECT_TRUE(hears(QStringLiteral("list item=Alice Smith")));

    // From the message box, Group List opens and closes by Escape.
    ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+t")));
    ASSERT_TRUE(hears(QStringLiteral("text=Message Text")));
    ASSERT_NO_FATAL_FAILURE(menu("Groups", "Members"));
    ASSERT_TRUE(window(QStringLiteral("Group List")).valid());
    ASSERT_TRUE(desktop.focus_window(QStringLiteral("Group List")));
    EXPECT_TRUE(twtest::waitFor([&] {
        return desktop.within(desktop.last_focused(), window(QStringLiteral("Group List"), 0));
    })) << heard().toStdString();
    (void)settled(0);
    mark = desktop.focused().size();
    ASSERT_TRUE(desktop.key(QStringLiteral("Escape")));
    ASSERT_TRUE(gone(QStringLiteral("Group List")));
    ASSERT_TRUE(desktop.focus_window(kMain));
    const Node main = desktop.find(app, QStringLiteral("frame"), kMain);
    EXPECT_TRUE(twtest::waitFor([&] { return desktop.within(desktop.last_focused(), main); })) << heard().toStdString();
    // The reader is on the control the main window's focus is on; on a list (the window refilled
    // it), on its current row, the one the keys act on, and on no other row on the way.
    events = settled(mark);
    ASSERT_FALSE(events.empty());
    const Node last = events.back();
    EXPECT_NE(desktop.role(last), QStringLiteral("list")) << told(events);
    for (const Node& n : events)
        EXPECT_TRUE(desktop.role(n) != QLatin1String("list item") || n.path == last.path) << told(events);
}

}  // namespace
