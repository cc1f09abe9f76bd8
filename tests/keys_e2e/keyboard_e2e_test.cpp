// The windows as a keyboard and screen-reader user meets them: the real main program (which starts
// the real engine) on a virtual display with the accessibility bridge on, keys typed on the display
// as the user types them, and what a screen reader hears read back over the accessibility bus: the
// object that took the focus, its role, name and states, and what the program tells it. Message boxes are real
// boxes, answered by keys, so that where the focus goes after one is what the user meets. Rows are
// written and read back with the sqlite3 program. Real processes on the real clock: every wait is
// a bounded poll.
#include "tests/groups_e2e/program_on_desktop.h"

#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/sqlite_cli.h"
#include "tests/support/lib/system_tools.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <functional>
#include <map>
#include <gtest/gtest.h>

namespace {

using groups_e2e::AccessibleDesktop;
using State = AccessibleDesktop::State;

const QString kMain = QStringLiteral("Tidewell Pro");

// Beside the queue of the views' fixture: an on-call group with members and a schedule.
const char* const kGroups = R"sql(
UPDATE tw_recipients SET tw_on_call = -1 WHERE tw_name = 'oncall';
INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_group, tw_ad_hoc) VALUES
  ('carol', 'Carol White', '300', 'PageCo', 160, 0, 0);
INSERT INTO tw_groups (tw_group, tw_recipient) VALUES ('oncall', 'alice'), ('oncall', 'bob');
INSERT INTO tw_oncalltable (tw_group, tw_recipient, tw_start_day, tw_start_time, tw_stop_day, tw_stop_time) VALUES
  ('oncall', 'alice', 1, '1899-12-30 08:00:00', 5, '1899-12-30 17:00:00'),
  ('oncall', 'bob', 6, '1899-12-30 08:00:00', 7, '1899-12-30 17:00:00');
)sql";

class KeysOnTheDesktop : public groups_e2e::ProgramOnDesktop {
protected:
    void SetUp() override
    {
        TWTEST_NEED_TOOLS("sqlite3", "xdotool", "Xvfb", "dbus-daemon");
        ASSERT_NO_FATAL_FAILURE(prepare("tests/views_e2e/views_fixture.sql", QString::fromUtf8(kGroups)));
    }

    void TearDown() override
    {
        if (HasFailure())
            look(QStringLiteral("failed"));
        ProgramOnDesktop::TearDown();
    }

    void startTwp() { ASSERT_NO_FATAL_FAILURE(startTwpWithKeyboard(kMain)); }

    // How often a text starting with `start` was told since showings were listened for. The
    // events come apart from the answers to questions: the first is waited for; a second telling
    // would have been sent with it, so once the program has answered one more question, every
    // event it sent before has arrived and is counted.
    int toldTimes(const QString& start)
    {
        const auto count = [&] {
            const QStringList told = desktop.told();
            return int(std::count_if(told.begin(), told.end(), [&](const QString& t) { return t.startsWith(start); }));
        };
        if (!twtest::waitFor([&] { return count() > 0; }, 20000))
            return 0;
        QCoreApplication::processEvents();
        return count();
    }
    // The last text told that starts with `start`, waited for (bounded); empty when none came.
    QString toldLast(const QString& start, int timeoutMs = 30000)
    {
        QString told;
        twtest::waitFor(
            [&] {
                const QStringList all = desktop.told();
                for (auto t = all.rbegin(); t != all.rend(); ++t)
                    if (t->startsWith(start)) {
                        told = *t;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return told;
    }

    // A screenshot in $TWP_SHOT_DIR, when it is set, for a person to look at.
    void look(const QString& step)
    {
        const QString dir = qEnvironmentVariable("TWP_SHOT_DIR");
        if (!dir.isEmpty())
            desktop.screenshot(
                QStringLiteral("%1/keys_e2e-%2-%3.png")
                    .arg(dir, QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()),
                         step));
    }

    // What a screen reader says of the object that took the focus last: "role=name", then
    // " selected" when it is. Of a table or list, it reads the current cell.
    QString heard()
    {
        Node f = desktop.last_focused();
        if (!f.valid())
            return QStringLiteral("(nothing)");
        const QString role = desktop.role(f);
        if (role == QLatin1String("table") || role == QLatin1String("list") || role == QLatin1String("tree table"))
            if (const Node cell = desktop.current_cell(f); cell.valid())
                f = cell;
        QString out = desktop.role(f) + u'=' + desktop.name(f);
        if (desktop.has(f, State::Selected))
            out += QStringLiteral(" selected");
        return out;
    }
    // Waits (bounded) until the screen reader hears that.
    ::testing::AssertionResult hears(const QString& wanted, int timeoutMs = 20000)
    {
        QString seen;
        if (twtest::waitFor([&] { return (seen = heard()) == wanted; }, timeoutMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "heard " << seen.toStdString() << ", wanted " << wanted.toStdString();
    }
    // The popup of a menu of the main window's menu bar, invalid when there is none.
    Node menuPopup(const Node& bar, const QString& title)
    {
        const Node item = desktop.find(bar, QStringLiteral("menu item"), title);
        if (!item.valid())
            return {};
        const std::vector<Node> popups = desktop.children(item);
        return popups.size() == 1 ? popups.front() : Node{};
    }
    // Opens a menu's popup by its access key; how many times the key was pressed. The main window
    // is given the keyboard first: a window of the program's own that came and went leaves the
    // keyboard with no window (there is no window manager to give it back). The key goes again only
    // while the menu is not open, since a second one reaching an open menu closes it.
    int openMenu(const Node& popup, const QString& key)
    {
        const auto showing = [&] { return desktop.has(popup, State::Showing); };
        int keys = 0;
        for (int attempt = 0; attempt < 3 && !showing(); ++attempt) {
            if (!desktop.focus_window(kMain) || !desktop.key(key))
                break;
            ++keys;
            twtest::waitFor(showing, 20000);
        }
        return keys;
    }
    // Types keys and waits (bounded) for their own answer: a focus event after them on which the
    // screen reader hears what `answers` takes. Not any move of the focus: the events of a key
    // before may still be on their way (on a busy machine, well after it), and a move they make
    // is not this key's answer. What is heard then; on a time-out, what was heard last.
    QString press(const QString& keys, const std::function<bool(const QString&)>& answers, int timeoutMs = 20000)
    {
        const int events = desktop.focus_events();
        EXPECT_TRUE(desktop.key(keys)) << keys.toStdString();
        QString seen;
        twtest::waitFor([&] { return desktop.focus_events() > events && answers(seen = heard()); }, timeoutMs);
        return seen.isNull() ? heard() : seen;
    }
    // The same, for an answer known word for word.
    ::testing::AssertionResult press(const QString& keys, const QString& wanted, int timeoutMs = 20000)
    {
        const QString got = press(
            keys, [&](const QString& h) { return h == wanted; }, timeoutMs);
        if (got == wanted)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << keys.toStdString() << ": heard " << got.toStdString() << ", wanted " << wanted.toStdString();
    }
    // Each key in turn, each waited for with its own answer.
    ::testing::AssertionResult presses(const QString& key, const QStringList& answers)
    {
        for (const QString& wanted : answers)
            if (::testing::AssertionResult r = press(key, wanted); !r)
                return r << " (the answers wanted: " << answers.join(u',').toStdString() << ")";
        return ::testing::AssertionSuccess();
    }

    int pending()
    {
        return sqlite(QStringLiteral("select count(*) from tw_messages where tw_sent = 0")).join(u',').toInt();
    }
};

// A history of many rows, read by the window page by page; "needle" is only in its newest row, the
// last one reached from the top. Find from the top lands on it: the row is selected and in sight,
// the focus stays in Find, and the screen reader is told of the row, once. With
// no later match the "No Match" box answers Enter and gives the focus back to Find.
TEST_F(KeysOnTheDesktop, FindReachesTheNewestOfManyHistoryRowsAndKeepsTheFocusInFind)
{
    constexpr int kRows = 50000;
    twtest::sqliteScript(globalDb(),
                         QStringLiteral(R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
INSERT INTO tw_messages (tw_message_id, tw_recipient, tw_pin, tw_message, tw_carrier, tw_date_time_requested,
    tw_date_time_sent, tw_from, tw_scheduled, tw_sent, tw_error, tw_repeat_interval, tw_retries, tw_transaction,
    tw_priority)
SELECT 100000 + i, CASE i % 2 WHEN 0 THEN 'alice' ELSE 'bob' END, '', 'routine check ' || i, 'PageCo',
    datetime('2021-01-01', '+' || i || ' minutes'), datetime('2021-01-01', '+' || i || ' minutes', '+5 seconds'),
    'ops', -1, -1, 0, 0, 0, i, 5 FROM n;
INSERT INTO tw_messages (tw_message_id, tw_recipient, tw_pin, tw_message, tw_carrier, tw_date_time_requested,
    tw_date_time_sent, tw_from, tw_scheduled, tw_sent, tw_error, tw_repeat_interval, tw_retries, tw_transaction,
    tw_priority) VALUES (200000, 'alice', '', 'the needle in the haystack', 'PageCo', '2030-06-01 09:00:00',
    '2030-06-01 09:00:05', 'ops', -1, -1, 0, 0, 0, 1, 5);
)sql")
                             .arg(kRows));
    const int all = kRows + 13;  // with the fixture's twelve rows and the needle
    ASSERT_NO_FATAL_FAILURE(startTwp());

    menu("View", "History");
    const Node history = window(QStringLiteral("Message History"));
    ASSERT_TRUE(history.valid());
    const Node table = desktop.find(history, QStringLiteral("table"), QStringLiteral("Message History"));
    ASSERT_TRUE(table.valid());
    ASSERT_TRUE(twtest::waitFor([&] { return desktop.row_count(table) > 0; }, 30000));
    EXPECT_LT(desktop.row_count(table), all) << "the window read every row at once";
    const Node find = desktop.find(history, QStringLiteral("push button"), QStringLiteral("Find"));
    ASSERT_TRUE(find.valid());
    ASSERT_TRUE(desktop.press(find));
    ASSERT_TRUE(hears(QStringLiteral("text=Search Text")));
    const Node box = desktop.last_focused();
    look(QStringLiteral("find"));

    ASSERT_TRUE(desktop.type(QStringLiteral("needle")));
    const QString hint = desktop.description(box);
    ASSERT_TRUE(desktop.listen_for_shown());
    ASSERT_TRUE(desktop.key(QStringLiteral("Return")));  // Find Next is the window's default button
    const QString told = toldLast(QStringLiteral("Found: "), 120000);
    EXPECT_TRUE(told.contains(QLatin1String("the needle in the haystack"))) << told.toStdString();
    // Told once (a reader would speak a second telling again), the focus left in the Find box.
    EXPECT_TRUE(desktop.has(box, State::Focused));
    EXPECT_EQ(toldTimes(QStringLiteral("Found: ")), 1);
    EXPECT_EQ(desktop.description(box), hint) << "what was told stays on the Find box";
    look(QStringLiteral("found"));
    // Selected, and no other row; in sight (the rows the window holds above it are not); the
    // focus still in the Find box. The window holds a page of rows around the row found, not
    // every row before it, so the row's number is the page's.
    EXPECT_LT(desktop.row_count(table), all) << "Find read every row before the one found";
    const std::vector<int> selected = desktop.selected_rows(table);
    ASSERT_EQ(selected.size(), 1u);
    ASSERT_GT(selected[0], 20);
    const int columns = desktop.column_count(table);
    EXPECT_EQ(desktop.cell(table, selected[0], columns - 1), QStringLiteral("the needle in the haystack"));
    const Node cell = desktop.cell_at(table, selected[0], 0);
    EXPECT_TRUE(desktop.has(cell, State::Showing)) << "the row found is not in sight";
    EXPECT_TRUE(desktop.has(cell, State::Selected));
    EXPECT_FALSE(desktop.has(desktop.cell_at(table, 0, 0), State::Showing));
    // A search long enough to show its progress window hands the focus back to Find once that
    // window is gone; the screen reader may hear that a moment after the row is told.
    EXPECT_TRUE(hears(QStringLiteral("text=Search Text")));
    EXPECT_TRUE(desktop.has(box, State::Focused));

    // Again from the row found: nothing after it. The box says so, Enter answers it, and the
    // focus is back in the Find box.
    ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
    EXPECT_TRUE(hears(QStringLiteral("push button=OK"), 120000));
    EXPECT_TRUE(desktop.find(app, QStringLiteral("alert message"), QStringLiteral("No Match"), 5000).valid());
    look(QStringLiteral("nomatch"));
    ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
    EXPECT_TRUE(hears(QStringLiteral("text=Search Text")));
    EXPECT_TRUE(desktop.has(box, State::Focused));

    // The row found is the list's current row: back in the list, the screen reader is on it, and
    // it stays unselected (the next Find starts again at the first row).
    ASSERT_TRUE(desktop.key(QStringLiteral("Escape")));
    ASSERT_TRUE(desktop.focus_window(QStringLiteral("Message History")));
    ASSERT_TRUE(desktop.focus(table));
    EXPECT_TRUE(hears(QStringLiteral("cell=6/1/30 9:00:00 AM")));
    EXPECT_TRUE(desktop.selected_rows(table).empty());
}

// The main window's keys. Ctrl+A in the message box selects its text and asks nothing; where no
// text box has the focus it asks whether to cancel every pending message, with No on the focus:
// Enter and keypad Enter answer No, the pending rows stay, and the focus is back on the control
// that asked. Enter and keypad Enter press a focused button as Space does: Clear Message Text
// empties the box, SEND queues the message; the screen reader is told so, as it is of a message
// queued by Ctrl+S.
TEST_F(KeysOnTheDesktop, MainWindowControlAAndEnterOnButtons)
{
    ASSERT_NO_FATAL_FAILURE(startTwp());
    const int waiting = pending();
    ASSERT_GT(waiting, 0);

    EXPECT_TRUE(press(QStringLiteral("ctrl+t"), QStringLiteral("text=Message Text")));
    const Node text = desktop.last_focused();
    ASSERT_TRUE(desktop.type(QStringLiteral("the server is down")));
    ASSERT_TRUE(twtest::waitFor([&] { return desktop.text(text) == QLatin1String("the server is down"); }));
    ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+a")));
    EXPECT_TRUE(twtest::waitFor([&] { return desktop.selected_text(text) == QLatin1String("the server is down"); }))
        << desktop.selected_text(text).toStdString();
    look(QStringLiteral("selected"));
    EXPECT_FALSE(
        desktop.find(app, QStringLiteral("alert message"), QStringLiteral("Cancel Pending Messages"), 2000).valid());
    EXPECT_EQ(heard(), QStringLiteral("text=Message Text"));
    EXPECT_EQ(pending(), waiting);

    // Tab from the message box goes round the buttons below it and the two lists to Clear Message
    // Text; Enter presses it.
    const QStringList toSend{"push button=Prog 1", "push button=Prog 2", "push button=Prog 3", "push button=Prog 4",
                             "push button=Prog 5", "push button=More",   "push button=SEND"};
    ASSERT_TRUE(presses(QStringLiteral("Tab"), toSend));
    ASSERT_TRUE(presses(QStringLiteral("Tab"),
                        {"list item=(A) Pager Desk selected", "list=Selected Recipients",
                         "push button=Clear Selected Recipients", "push button=Clear Message Text"}));
    ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
    EXPECT_TRUE(twtest::waitFor([&] { return desktop.text(text).isEmpty(); })) << desktop.text(text).toStdString();

    // Ctrl+A from the recipients list, answered by Enter and by keypad Enter.
    const QString asking = press(QStringLiteral("ctrl+r"), [](const QString& h) {
        return h.startsWith(QLatin1String("list item=")) && h.endsWith(u" selected");
    });
    EXPECT_TRUE(asking.startsWith(QLatin1String("list item=")) && asking.endsWith(u" selected"))
        << asking.toStdString();
    for (const char* enter : {"Return", "KP_Enter"}) {
        SCOPED_TRACE(enter);
        ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+a")));
        EXPECT_TRUE(hears(QStringLiteral("push button=No")));
        EXPECT_TRUE(desktop.find(app, QStringLiteral("alert message"), QStringLiteral("Cancel Pending Messages"), 5000)
                        .valid());
        look(QStringLiteral("cancel-all"));
        ASSERT_TRUE(desktop.key(QString::fromLatin1(enter)));
        EXPECT_TRUE(gone(QStringLiteral("Cancel Pending Messages")));
        EXPECT_TRUE(hears(asking));
        EXPECT_EQ(pending(), waiting);
    }

    // SEND by keypad Enter: the recipient picked with Enter, the text typed, Tab on to SEND.
    // The arrow keys walk the entries by their texts (not by the fields the list keeps beside them).
    ASSERT_TRUE(
        presses(QStringLiteral("Down"), {"list item=(G) On Call Team selected", "list item=Alice Smith selected"}));
    // Enter moves her to the picked list; the list left keeps the focus, on the entry after hers.
    ASSERT_TRUE(press(QStringLiteral("Return"), QStringLiteral("list item=Bob Jones selected")));
    EXPECT_TRUE(press(QStringLiteral("ctrl+t"), QStringLiteral("text=Message Text")));
    ASSERT_TRUE(desktop.type(QStringLiteral("queued by Enter")));
    ASSERT_TRUE(presses(QStringLiteral("Tab"), toSend));
    const Node send = desktop.last_focused();
    look(QStringLiteral("send"));
    // Each message queued is told to the reader, once, and the status panel takes it as its new
    // name; no control keeps it. The first by SEND, the next by Ctrl+S from the message box.
    const QString sendHint = desktop.description(send), textHint = desktop.description(text);
    ASSERT_TRUE(desktop.listen_for_names());
    ASSERT_TRUE(desktop.listen_for_shown());
    const auto announced = [&](size_t after) {
        QString told;
        twtest::waitFor(
            [&] {
                const std::vector<Node> named = desktop.named();
                for (size_t i = after; i < named.size(); ++i)
                    if ((told = desktop.name(named[i])).startsWith(QLatin1String("Message queued.")))
                        return true;
                return false;
            },
            30000);
        return told;
    };
    ASSERT_TRUE(desktop.key(QStringLiteral("KP_Enter")));
    EXPECT_TRUE(twtest::waitFor(
        [&] {
            return sqlite(QStringLiteral("select tw_recipient from tw_messages where tw_message = 'queued by Enter'"))
                == QStringList{"alice"};
        },
        30000));
    // The panel's name keeps up with the counts, which the engine may change at once.
    QString told = announced(0);
    EXPECT_TRUE(told.startsWith(QLatin1String("Message queued. Sched: ")) && told.contains(QLatin1String(", Pend: ")))
        << told.toStdString();
    told = toldLast(QStringLiteral("Message queued."));
    EXPECT_TRUE(told.startsWith(QLatin1String("Message queued. Sched: ")) && told.contains(QLatin1String(", Pend: ")))
        << told.toStdString();
    EXPECT_EQ(toldTimes(QStringLiteral("Message queued.")), 1);
    EXPECT_TRUE(desktop.has(send, State::Focused));
    EXPECT_EQ(desktop.description(send), sendHint);
    const size_t before = desktop.named().size();
    EXPECT_TRUE(press(QStringLiteral("ctrl+t"), QStringLiteral("text=Message Text")));
    ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(desktop.type(QStringLiteral("queued by Ctrl+S")));
    ASSERT_TRUE(twtest::waitFor([&] { return desktop.text(text) == QLatin1String("queued by Ctrl+S"); }))
        << desktop.text(text).toStdString();
    ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+s")));
    EXPECT_TRUE(twtest::waitFor(
        [&] {
            return sqlite(QStringLiteral("select tw_recipient from tw_messages where tw_message = 'queued by Ctrl+S'"))
                == QStringList{"alice"};
        },
        30000));
    told = announced(before);
    EXPECT_TRUE(told.startsWith(QLatin1String("Message queued. "))) << told.toStdString();
    EXPECT_TRUE(twtest::waitFor([&] { return toldTimes(QStringLiteral("Message queued.")) == 2; }));
    EXPECT_TRUE(desktop.told().last().startsWith(QLatin1String("Message queued. Sched: ")))
        << desktop.told().last().toStdString();
    EXPECT_EQ(desktop.description(text), textHint);
}

// Every window with a table: it opens on a selected row (what the screen reader announces is what
// Edit, Enter and Space act on), Tab and Shift+Tab leave the table for the controls beside it.
// The On-Call Schedule's table gives Tab on to its buttons, round to Apply and back. Enter on its
// Add opens Add Schedule over it (Apply, the window's default button, answers Enter only where the
// focus is on no other button), time after time as a new user tries it; Enter in Add Schedule is
// that window's Apply, and each row so added is stored by the schedule's Apply.
TEST_F(KeysOnTheDesktop, TablesOpenOnASelectedRowAndTabLeavesThem)
{
    ASSERT_NO_FATAL_FAILURE(startTwp());
    const QString cell = QStringLiteral("cell=");
    struct Window {
        const char* top;
        const char* item;
        QString caption;
        QString opensOn;  // heard as it opens; empty where the list does not take the focus first
    };
    const Window windows[] = {
        {"Tools", "Preset Messages", "Preset Messages", "cell=1 selected"},
        {"Groups", "Members", "Group List", "cell=oncall selected"},
        {"Groups", "Edit", "Edit Group", "cell=oncall selected"},
        {"View", "Scheduled", "Scheduled Messages", ""},
        {"View", "Pending", "Pending Messages", ""},
        {"View", "Sent", "Sent Messages", ""},
        {"View", "Bad", "Bad Messages", ""},
        {"View", "History", "Message History", ""},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.caption.toStdString());
        ASSERT_NO_FATAL_FAILURE(menu(w.top, w.item));
        const Node win = window(w.caption);
        ASSERT_TRUE(win.valid());
        ASSERT_TRUE(desktop.focus_window(w.caption));
        if (!w.opensOn.isEmpty()) {
            EXPECT_TRUE(hears(w.opensOn));
        } else {
            const Node table = desktop.find(win, QStringLiteral("table"), w.caption);
            ASSERT_TRUE(table.valid());
            // The message lists let several rows be selected, and say so.
            EXPECT_TRUE(desktop.has(table, State::MultiSelectable));
            ASSERT_TRUE(desktop.focus(table));
            EXPECT_TRUE(twtest::waitFor([&] { return heard().startsWith(cell) && heard().endsWith(u" selected"); }))
                << heard().toStdString();
        }
        look(w.caption);
        const QString row = heard();
        const auto outside = [&](const QString& h) { return !h.startsWith(cell); };
        const QString after = press(QStringLiteral("Tab"), outside);
        EXPECT_FALSE(after.startsWith(cell)) << "Tab stayed in the table: " << after.toStdString();
        EXPECT_TRUE(press(QStringLiteral("shift+Tab"), row));
        const QString before = press(QStringLiteral("shift+Tab"), outside);
        EXPECT_FALSE(before.startsWith(cell)) << "Shift+Tab stayed in the table: " << before.toStdString();
        if (w.caption == QLatin1String("Group List")) {
            // Set Group Members opens on its selected row too.
            EXPECT_TRUE(press(QStringLiteral("Tab"), row));
            ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
            ASSERT_TRUE(window(QStringLiteral("Set Group Members")).valid());
            EXPECT_TRUE(hears(QStringLiteral("list item=Carol White selected")));
            look(QStringLiteral("members"));
            ASSERT_TRUE(desktop.key(QStringLiteral("Escape")));
            ASSERT_TRUE(gone(QStringLiteral("Set Group Members")));
            ASSERT_TRUE(desktop.focus_window(w.caption));
        }
        if (w.caption == QLatin1String("Edit Group"))
            break;  // on to its group's schedule, below
        const Node close = desktop.find(win, QStringLiteral("push button"), QStringLiteral("Close"));
        ASSERT_TRUE(close.valid());
        ASSERT_TRUE(desktop.press(close));
        ASSERT_TRUE(gone(w.caption));
    }

    // Edit Group: Enter edits the selected group; its editor opens the schedule.
    ASSERT_TRUE(desktop.focus_window(QStringLiteral("Edit Group")));
    EXPECT_TRUE(press(QStringLiteral("Tab"), QStringLiteral("cell=oncall selected")));
    ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
    const Node scheduleButton = desktop.find(app, QStringLiteral("push button"), QStringLiteral("On-Call Schedule"));
    ASSERT_TRUE(scheduleButton.valid());
    // Waits for the schedule's own table to take the focus (the reader is on its current row): the
    // Edit Group window's table reads the same row, so hearing "cell=oncall" alone may still be that
    // window.
    const auto openSchedule = [&] {
        ASSERT_TRUE(desktop.press(scheduleButton));
        const Node schedule = window(QStringLiteral("On-Call Schedule"));
        ASSERT_TRUE(schedule.valid());
        ASSERT_TRUE(desktop.focus_window(QStringLiteral("On-Call Schedule")));
        const Node grid = desktop.find(schedule, QStringLiteral("table"), QStringLiteral("On-Call Schedule"));
        ASSERT_TRUE(grid.valid());
        ASSERT_TRUE(twtest::waitFor([&] {
            return desktop.within(desktop.last_focused(), grid) && heard().startsWith(cell);
        })) << heard().toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(openSchedule());
    look(QStringLiteral("oncall"));
    const QString row = heard();
    EXPECT_TRUE(presses(
        QStringLiteral("Tab"),
        {"push button=Add", "push button=Edit", "push button=Delete", "push button=Close", "push button=Apply", row}));
    EXPECT_TRUE(press(QStringLiteral("shift+Tab"), QStringLiteral("push button=Apply")));
    EXPECT_TRUE(presses(QStringLiteral("Tab"), {row, "push button=Add"}));
    const QString scheduled = QStringLiteral("select count(*) from tw_oncalltable where tw_group = 'oncall'");
    ASSERT_EQ(sqlite(scheduled), QStringList{"2"});
    const Node grid = desktop.find(window(QStringLiteral("On-Call Schedule")), QStringLiteral("table"),
                                   QStringLiteral("On-Call Schedule"));
    ASSERT_TRUE(grid.valid());
    const int rows = desktop.row_count(grid);
    for (int added = 1; added <= 3; ++added) {
        SCOPED_TRACE(added);
        ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
        ASSERT_TRUE(window(QStringLiteral("Add Schedule")).valid());
        ASSERT_TRUE(desktop.focus_window(QStringLiteral("Add Schedule")));
        EXPECT_TRUE(hears(QStringLiteral("combo box=Recipient")));
        EXPECT_TRUE(window(QStringLiteral("On-Call Schedule"), 0).valid()) << "the schedule closed under Add Schedule";
        look(QStringLiteral("add-by-enter"));
        ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
        ASSERT_TRUE(gone(QStringLiteral("Add Schedule")));
        EXPECT_TRUE(twtest::waitFor([&] { return desktop.row_count(grid) == rows + added; }))
            << desktop.row_count(grid) << " rows";
        ASSERT_TRUE(window(QStringLiteral("On-Call Schedule"), 0).valid());
        ASSERT_TRUE(desktop.focus_window(QStringLiteral("On-Call Schedule")));
        ASSERT_TRUE(hears(QStringLiteral("push button=Add")));
    }
    EXPECT_EQ(sqlite(scheduled), QStringList{"2"});  // kept until Apply
    ASSERT_TRUE(presses(QStringLiteral("Tab"),
                        {"push button=Edit", "push button=Delete", "push button=Close", "push button=Apply"}));
    ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
    EXPECT_TRUE(gone(QStringLiteral("On-Call Schedule")));
    EXPECT_TRUE(twtest::waitFor([&] { return sqlite(scheduled) == QStringList{"5"}; }))
        << sqlite(scheduled).join(u',').toStdString();

    // Add Schedule: the key drawn under each label takes the focus to its box.
    ASSERT_NO_FATAL_FAILURE(openSchedule());
    EXPECT_TRUE(press(QStringLiteral("Tab"), QStringLiteral("push button=Add")));
    ASSERT_TRUE(desktop.key(QStringLiteral("space")));
    ASSERT_TRUE(window(QStringLiteral("Add Schedule")).valid());
    ASSERT_TRUE(desktop.focus_window(QStringLiteral("Add Schedule")));
    look(QStringLiteral("add-schedule"));
    // Each box by the key its label draws (told as the box's key), from the last one up.
    const Node add = window(QStringLiteral("Add Schedule"));
    const struct {
        const char* name;
        const char* key;
        const char* role;
    } boxes[] = {{"Stop Time", "Alt+o", "spin box"},
                 {"Stop Day", "Alt+D", "combo box"},
                 {"Start Time", "Alt+T", "spin box"},
                 {"Start Day", "Alt+S", "combo box"},
                 {"Recipient", "Alt+R", "combo box"}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.name);
        Node box;
        for (const Node& c : desktop.children(add))
            if (desktop.name(c) == QLatin1String(b.name) && desktop.role(c) != QLatin1String("label"))
                box = c;
        ASSERT_TRUE(box.valid());
        const QString key = desktop.key_binding(box);
        EXPECT_EQ(key, QLatin1String(b.key));
        EXPECT_TRUE(press(key.toLower(), QLatin1String(b.role) + u'=' + QLatin1String(b.name)));
    }
}

// The menus as a screen reader reads them: each item's name without its "&" and the key the
// bridge tells for it. Every item of a menu has its letter, and one of its own, except where the
// product's captions themselves give two items one letter (Scheduled and Sent in View, Recipients
// and Reports on the bar): there the letter moves from one to the other, and Enter opens the one
// it is on.
TEST_F(KeysOnTheDesktop, MenuItemsHaveTheirOwnAccessKeys)
{
    ASSERT_NO_FATAL_FAILURE(startTwp());
    // "Menu/Item=Alt+K" for every item below a menu, submenus' items after their own line.
    std::function<void(const Node&, const QString&, QStringList&)> walk = [&](const Node& menu, const QString& path,
                                                                              QStringList& out) {
        for (const Node& item : desktop.children(menu)) {
            const QString role = desktop.role(item), name = desktop.name(item);
            if (name.isEmpty()) {  // the popup of a menu
                walk(item, path, out);
                continue;
            }
            if (role != QLatin1String("menu item") && role != QLatin1String("menu"))
                continue;
            out << path + name + u'=' + desktop.key_binding(item);
            walk(item, path + name + u'/', out);
        }
    };
    const Node bar = desktop.find(app, QStringLiteral("menu bar"), QString());
    ASSERT_TRUE(bar.valid());
    QStringList all;
    walk(bar, QString(), all);
    ASSERT_GT(all.size(), 50) << all.join(u'\n').toStdString();
    // Within each menu: every item tells a key; letters shared by two items, by menu.
    std::map<QString, std::map<QString, QStringList>> byLetter;
    for (const QString& line : all) {
        const QString path = line.section(u'=', 0, 0), key = line.section(u'=', 1);
        const QString menu = path.contains(u'/') ? path.section(u'/', 0, -2) : QStringLiteral("(bar)");
        EXPECT_FALSE(key.isEmpty()) << path.toStdString() << " has no key";
        if (key.startsWith(QLatin1String("Alt+")))  // not an item told by its shortcut (Ctrl+P)
            byLetter[menu][key.mid(4).toLower()] << path.section(u'/', -1);
    }
    QStringList shared;
    for (const auto& [menu, letters] : byLetter)
        for (const auto& [letter, items] : letters)
            if (items.size() > 1)
                shared << menu + u':' + letter + u'=' + items.join(u',');
    EXPECT_EQ(shared, (QStringList{"(bar):r=Recipients,Reports", "View:s=Scheduled,Sent"}))
        << all.join(u'\n').toStdString();
    // The submenus that had none have their letters.
    for (const char* item :
         {"File/Export/To Relayhub=Alt+R", "File/Export/To Text File=Alt+F", "Reports/Sent Messages=Alt+S",
          "Reports/Scheduled Messages=Alt+M", "Reports/Statistics=Alt+t", "Reports/Lists=Alt+L"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(item))) << item;

    // A shared letter goes from one item to the other; Enter opens the one it is on.
    const Node popup = menuPopup(bar, QStringLiteral("View"));
    ASSERT_TRUE(popup.valid());
    const auto showing = [&] { return desktop.has(popup, State::Showing); };
    const int keys = openMenu(popup, QStringLiteral("alt+v"));
    ASSERT_TRUE(showing()) << "Alt+V pressed " << keys << " times";
    EXPECT_TRUE(hears(QStringLiteral("menu item=Scheduled")))  // the menu opens on its first item
        << "Alt+V pressed " << keys << " times";
    EXPECT_TRUE(presses(QStringLiteral("s"), {"menu item=Sent", "menu item=Scheduled", "menu item=Sent"}))
        << "Alt+V pressed " << keys << " times; the menu is " << (showing() ? "open" : "closed");
    ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
    EXPECT_TRUE(window(QStringLiteral("Sent Messages")).valid());
    EXPECT_FALSE(window(QStringLiteral("Scheduled Messages"), 0).valid());
}

// Windows that used to open with nothing focused open on their content: the Activity Log on its
// newest line, Print Preview on its first tool. Print Preview's tools are reached by Tab and
// read by their plain names.
TEST_F(KeysOnTheDesktop, ActivityLogAndPrintPreviewOpenFocusedAndTabThroughTheirTools)
{
    QFile log(globalFolder() + QStringLiteral("TWP.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("3/5/2024 10:00:00 AM\tgeneral\tDelivery Engine Started\r\n"
              "3/5/2024 10:00:01 AM\tgeneral\tCarrier Fax skipped\r\n");
    log.close();
    ASSERT_NO_FATAL_FAILURE(startTwp());
    // The window reads the log once, as it opens: the engine's own lines, which come after the two
    // written here whenever the engine gets to them, are waited for first.
    ASSERT_TRUE(twtest::waitForLogLine(globalFolder(), QStringLiteral("Delivery Engine Started (")))
        << twtest::logMessages(globalFolder()).join(u'\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(menu("View", "Activity Log"));
    const Node viewer = window(QStringLiteral("Activity Log"));
    ASSERT_TRUE(viewer.valid());
    ASSERT_TRUE(desktop.focus_window(QStringLiteral("Activity Log")));
    // Its newest line, current and told of, not selected: Find starts from an end of the log.
    const Node lines = desktop.find(viewer, QStringLiteral("list"), QStringLiteral("Activity Log"));
    ASSERT_TRUE(lines.valid());
    EXPECT_TRUE(twtest::waitFor(
        [&] {
            const int n = desktop.row_count(lines);
            return n > 2 && heard() == QStringLiteral("list item=") + desktop.cell(lines, n - 1, 0);
        },
        30000))
        << heard().toStdString();
    EXPECT_TRUE(desktop.selected_rows(lines).empty());
    look(QStringLiteral("log"));
    ASSERT_TRUE(desktop.key(QStringLiteral("Escape")));
    ASSERT_TRUE(gone(QStringLiteral("Activity Log")));

    // Reports, Lists, Carriers by keys (Reports shares its letter with Recipients: it is reached
    // from Help, its neighbour); Preview; the printer dialog's file printer; the preview.
    const QString pdf = folders.path(QStringLiteral("preview.pdf"));
    const Node help = menuPopup(desktop.find(app, QStringLiteral("menu bar"), QString()), QStringLiteral("Help"));
    ASSERT_TRUE(help.valid());
    const int keys = openMenu(help, QStringLiteral("alt+h"));
    ASSERT_TRUE(desktop.has(help, State::Showing)) << "Alt+H pressed " << keys << " times";
    ASSERT_TRUE(desktop.key(QStringLiteral("Left Down Down Down Right c")));
    const Node options = window(QStringLiteral("Carrier List"));
    ASSERT_TRUE(options.valid());
    const Node preview = desktop.find(options, QStringLiteral("check box"), QStringLiteral("Preview"));
    ASSERT_TRUE(preview.valid());
    // Its access key turns it over, off and on again (it opens checked). A key typed before the
    // new window takes the keyboard is lost, so the key goes again until the box has turned.
    const QString previewKey = QStringLiteral("alt+") + desktop.key_binding(preview).mid(4).toLower();
    for (const bool checked : {false, true}) {
        for (int attempt = 0; attempt < 3 && desktop.has(preview, State::Checked) != checked; ++attempt) {
            ASSERT_TRUE(desktop.key(previewKey));
            twtest::waitFor([&] { return desktop.has(preview, State::Checked) == checked; }, 10000);
        }
        ASSERT_EQ(desktop.has(preview, State::Checked), checked);
    }
    // The printer dialog takes the keys once it has given its first control the focus; its file
    // box may offer completions that take the first Return, so Return is pressed while it stands.
    ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
    ASSERT_NO_FATAL_FAILURE(choose_file_printer(pdf)) << "heard " << heard().toStdString();
    // A closed printer dialog can stay on the bus a while, hidden: Return goes again only while it
    // is shown and the preview is not, or it would press the preview's Print.
    const auto printerDialogShown = [&] {
        const Node dialog = window(QStringLiteral("Print"), 0);
        return dialog.valid() && desktop.has(dialog, State::Showing)
            && !window(QStringLiteral("Print Preview"), 0).valid();
    };
    for (int attempt = 0; attempt < 3 && printerDialogShown(); ++attempt) {
        ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
        twtest::waitFor([&] { return !printerDialogShown(); }, 15000);
    }
    if (!window(QStringLiteral("Print Preview"), 60000).valid()) {
        look(QStringLiteral("no-preview"));
        FAIL() << "no Print Preview; the printer dialog is "
               << (window(QStringLiteral("Print"), 0).valid() ? "open" : "closed") << ", heard "
               << heard().toStdString() << ", the file " << (QFile::exists(pdf) ? "is there" : "is not there");
    }
    // The preview opens on its pages, where a late Enter prints nothing.
    EXPECT_TRUE(hears(QStringLiteral("filler=Report pages")));
    look(QStringLiteral("preview"));
    EXPECT_TRUE(
        presses(QStringLiteral("Tab"),
                {"push button=Print", "push button=Previous Page", "push button=Next Page", "push button=Zoom In",
                 "push button=Zoom Out", "push button=Fit Width", "push button=Close", "filler=Report pages"}));
    ASSERT_TRUE(desktop.key(QStringLiteral("Escape")));
    EXPECT_TRUE(gone(QStringLiteral("Print Preview")));
}

}  // namespace
