// What the Debian screen reader says as a user of it works the real main program: results the
// program tells are spoken when they happen, once, and not again later on their own. The program
// (which starts the real engine) runs on a virtual display with its accessibility bus, the reader
// beside it; keys are typed on the display, and what the reader said is read from its debug output.
// Real processes on the real clock: every wait is a bounded poll.
#include "screen_reader.h"
#include "tests/groups_e2e/program_on_desktop.h"

#include "tests/support/lib/program_run.h"
#include "tests/support/lib/system_tools.h"

#include <iostream>
#include <memory>
#include <gtest/gtest.h>

namespace {

using groups_e2e::ScreenReader;

const QString kMain = QStringLiteral("Tidewell Pro");

// Beside the queue of the views' fixture: an on-call group of two, and one recipient outside it.
const char* const kGroups = R"sql(
UPDATE tw_recipients SET tw_on_call = -1 WHERE tw_name = 'oncall';
INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_group, tw_ad_hoc) VALUES
  ('carol', 'Carol White', '300', 'PageCo', 160, 0, 0);
INSERT INTO tw_groups (tw_group, tw_recipient) VALUES ('oncall', 'alice'), ('oncall', 'bob');
)sql";

class ReaderSpeaks : public groups_e2e::ProgramOnDesktop {
protected:
    void SetUp() override
    {
        TWTEST_NEED_TOOLS("sqlite3", "xdotool", "Xvfb", "dbus-daemon", "orca");
        ASSERT_NO_FATAL_FAILURE(prepare("tests/views_e2e/views_fixture.sql", QString::fromUtf8(kGroups)));
        reader = std::make_unique<ScreenReader>(desktop);
        ASSERT_TRUE(reader->ready()) << reader->error().toStdString();
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "The screen reader said:\n" << reader_said().toStdString() << '\n';
        ProgramOnDesktop::TearDown();
        reader.reset();
    }

    QString reader_said() const { return reader ? reader->spoken().join(u'\n') : QString(); }

    // The main program, with message boxes shown as boxes, its window given the keyboard and read
    // by the reader.
    void startTwp()
    {
        ASSERT_NO_FATAL_FAILURE(startTwpWithKeyboard(kMain));
        // The program's start, not the answer to a key: it may take longer on a busy machine.
        ASSERT_GE(reader->wait_for(kMain, 0, 60000), 0) << "the reader never read the main window";
    }

    // Types keys and waits (bounded) until the program says the focus is on an object of that name
    // (of a list, on an item of that name).
    ::testing::AssertionResult focusTo(const QString& keys, const QString& name)
    {
        if (!desktop.key(keys))
            return ::testing::AssertionFailure() << "keys not typed: " << keys.toStdString();
        QString seen;
        const bool there = twtest::waitFor(
            [&] {
                Node f = desktop.last_focused();
                if (!f.valid())
                    return false;
                const QString role = desktop.role(f);
                if (role == QLatin1String("list") || role == QLatin1String("table"))
                    if (const Node item = desktop.current_cell(f); item.valid())
                        f = item;
                return (seen = desktop.name(f)) == name;
            },
            30000);
        if (there)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << keys.toStdString() << ": the focus is on " << seen.toStdString() << ", not " << name.toStdString();
    }

    // Types keys and waits (bounded) until the reader says something holding `part` after them;
    // its index among all it said.
    int say(const QString& keys, const QString& part)
    {
        const int from = int(reader->spoken().size());
        EXPECT_TRUE(desktop.key(keys)) << keys.toStdString();
        const int at = reader->wait_for(part, from);
        EXPECT_GE(at, 0) << keys.toStdString() << ": the reader did not say " << part.toStdString();
        return at;
    }

    // How often the reader said something holding `part` from utterance `from` on.
    int times(const QString& part, int from) const
    {
        const QStringList said = reader->spoken();
        int n = 0;
        for (int i = from; i < said.size(); ++i)
            n += said.at(i).contains(part) ? 1 : 0;
        return n;
    }

    // A key's result told after the key: the reader says `told` after the key (after its echo,
    // "space", "return", when it echoes it), once; the focus then leaves the control by `leave` and comes back by `back`, and
    // the reader reads the control again without the result.
    void toldOnceAfter(const QString& keys, const QString& echo, const QString& told, const QString& leave,
                       const QString& back, const QString& control)
    {
        const int from = int(reader->spoken().size());
        ASSERT_TRUE(desktop.key(keys));
        const int at = reader->wait_for(told, from);
        ASSERT_GE(at, 0) << "the reader never said " << told.toStdString();
        // The program gets a key once the reader has seen it, or after 100 ms without it: a reader
        // that falls behind on a loaded machine sees the key only after the program acted on it,
        // and echoes nothing when the control it was on is gone by then (a row moved away). An
        // echo there is, comes first.
        const int echoed = reader->wait_for([&](const QString& s) { return s.trimmed() == echo; }, from, 0);
        EXPECT_LT(echoed, at) << "said before the key";
        // A key's echo ends in a space; what the reader reads of a control does not.
        const int left = int(reader->spoken().size());
        ASSERT_TRUE(desktop.key(leave));
        ASSERT_GE(reader->wait_for([](const QString& s) { return !s.endsWith(u' '); }, left), 0)
            << "nothing read after " << leave.toStdString();
        ASSERT_GE(say(back, control), 0);
        EXPECT_EQ(times(told, from), 1) << "said again later";
    }

    std::unique_ptr<ScreenReader> reader;
};

// SEND queues the message and the reader says so, with the counts, once; back on SEND later it
// reads the button alone.
TEST_F(ReaderSpeaks, MessageQueuedWhenSent)
{
    ASSERT_NO_FATAL_FAILURE(startTwp());
    ASSERT_TRUE(focusTo(QStringLiteral("ctrl+r"), QStringLiteral("(A) Pager Desk")));
    ASSERT_TRUE(focusTo(QStringLiteral("Down Down"), QStringLiteral("Alice Smith")));
    ASSERT_TRUE(focusTo(QStringLiteral("Return"), QStringLiteral("Bob Jones")));
    ASSERT_TRUE(focusTo(QStringLiteral("ctrl+t"), QStringLiteral("Message Text")));
    ASSERT_TRUE(desktop.type(QStringLiteral("the server is down")));
    ASSERT_TRUE(focusTo(QStringLiteral("Tab Tab Tab Tab Tab Tab Tab"), QStringLiteral("SEND")));
    ASSERT_GE(reader->wait_for(QStringLiteral("SEND"), 0), 0);
    ASSERT_NO_FATAL_FAILURE(toldOnceAfter(QStringLiteral("space"), QStringLiteral("space"),
                                          QStringLiteral("Message queued. Sched: "), QStringLiteral("shift+Tab"),
                                          QStringLiteral("Tab"), QStringLiteral("SEND")));
    EXPECT_EQ(sqlite(QStringLiteral("select tw_recipient from tw_messages where tw_message = 'the server is down'")),
              QStringList{"alice"});
}

// Find Next finds the row and the reader says which, once, the focus left in the Find box.
TEST_F(ReaderSpeaks, FoundWhenFindNextFinds)
{
    ASSERT_NO_FATAL_FAILURE(startTwp());
    menu("View", "History");
    const Node history = window(QStringLiteral("Message History"));
    ASSERT_TRUE(history.valid());
    const Node find = desktop.find(history, QStringLiteral("push button"), QStringLiteral("Find"));
    ASSERT_TRUE(desktop.press(find));
    ASSERT_GE(reader->wait_for(QStringLiteral("Search Text"), 0), 0);
    ASSERT_TRUE(desktop.type(QStringLiteral("router")));
    // Find Next is the window's default button.
    ASSERT_NO_FATAL_FAILURE(toldOnceAfter(QStringLiteral("Return"), QStringLiteral("return"), QStringLiteral("Found: "),
                                          QStringLiteral("Tab"), QStringLiteral("shift+Tab"),
                                          QStringLiteral("Search Text")));
    const QStringList said = reader->spoken();
    EXPECT_TRUE(said.filter(QStringLiteral("Found: ")).value(0).contains(QLatin1String("Router down")));
}

// Find Next finds the row and Escape closes the window at once, as a user who knows the row is
// there does: the reader still says which row was found, and no empty notice.
TEST_F(ReaderSpeaks, FoundHeardWhenFindClosesAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(startTwp());
    menu("View", "History");
    const Node history = window(QStringLiteral("Message History"));
    ASSERT_TRUE(history.valid());
    ASSERT_TRUE(desktop.press(desktop.find(history, QStringLiteral("push button"), QStringLiteral("Find"))));
    ASSERT_GE(reader->wait_for(QStringLiteral("Search Text"), 0), 0);
    ASSERT_TRUE(desktop.type(QStringLiteral("router")));
    const int from = int(reader->spoken().size());
    ASSERT_TRUE(desktop.key(QStringLiteral("Return Escape")));
    ASSERT_TRUE(gone(QStringLiteral("Find")));
    const int at = reader->wait_for(QStringLiteral("Found: "), from);
    ASSERT_GE(at, 0) << "the reader never said what was found";
    EXPECT_TRUE(reader->spoken().at(at).contains(QLatin1String("Router down")))
        << reader->spoken().at(at).toStdString();
    EXPECT_LT(reader->wait_for([](const QString& s) { return s.trimmed() == QLatin1String("notification"); }, from, 0),
              0)
        << "an empty notice was read";
}

// The report window opens on its pages; the reader, having read it, says the page shown and how
// many there are.
TEST_F(ReaderSpeaks, PageCountWhenTheReportWindowOpens)
{
    ASSERT_NO_FATAL_FAILURE(startTwp());
    menu("Reports", "Carriers");
    ASSERT_TRUE(window(QStringLiteral("Carrier List")).valid());
    ASSERT_TRUE(twtest::waitFor([&] { return desktop.focus_window(QStringLiteral("Carrier List")); }, 30000));
    // Preview is ticked: the printer dialog comes first, its file printer, then the report window.
    ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
    const int typed = int(reader->spoken().size());
    ASSERT_NO_FATAL_FAILURE(choose_file_printer(folders.path(QStringLiteral("preview.pdf"))));
    // The reader echoes each key typed into the printer dialog, and may be seconds behind them on a
    // busy machine: the report window's opening is judged once it has caught up with the typing
    // (the echo of the file name's last letter).
    const auto echoed = [](const char* key) {
        return [key](const QString& s) { return s.trimmed() == QLatin1String(key); };
    };
    reader->wait_for(echoed("f"), reader->wait_for(echoed("dot"), typed, 60000) + 1, 60000);
    const int from = int(reader->spoken().size());
    for (int attempt = 0; attempt < 3 && window(QStringLiteral("Print"), 0).valid()
         && !window(QStringLiteral("Print Preview"), 0).valid();
         ++attempt) {
        ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
        twtest::waitFor([&] { return window(QStringLiteral("Print Preview"), 0).valid(); }, 15000);
    }
    ASSERT_TRUE(window(QStringLiteral("Print Preview"), 60000).valid());
    EXPECT_GE(reader->wait_for(QStringLiteral("Page 1 of 1"), from), 0) << "the page shown was never said";
}

// Space on Set Group Members' list moves the entry; the reader, on the list, says so.
TEST_F(ReaderSpeaks, GroupMemberMoved)
{
    ASSERT_NO_FATAL_FAILURE(startTwp());
    menu("Groups", "Members");
    const Node list = window(QStringLiteral("Group List"));
    ASSERT_TRUE(list.valid());
    const Node groups = desktop.find(list, QStringLiteral("table"), QStringLiteral("Groups"));
    int row = -1;
    for (int r = 0, rows = desktop.row_count(groups); r < rows && row < 0; ++r)
        if (desktop.cell(groups, r, 0) == QLatin1String("oncall"))
            row = r;
    ASSERT_GE(row, 0);
    ASSERT_TRUE(desktop.select_row(groups, row));
    // The window opens on its non-members, and the reader may read them before the test finds the
    // window: what it says is looked for from before the window opens.
    const int from = int(reader->spoken().size());
    ASSERT_TRUE(desktop.press(desktop.find(list, QStringLiteral("push button"), QStringLiteral("Edit"))));
    const Node members = window(QStringLiteral("Set Group Members"));
    ASSERT_TRUE(members.valid());
    const Node non = desktop.find(members, QStringLiteral("list"), QStringLiteral("Non-members"));
    ASSERT_TRUE(non.valid());
    ASSERT_TRUE(twtest::waitFor([&] { return desktop.focus_window(QStringLiteral("Set Group Members")); }, 30000));
    ASSERT_TRUE(desktop.focus(non));
    ASSERT_TRUE(desktop.select_row(non, 0));
    ASSERT_EQ(desktop.cell(non, 0, 0), QStringLiteral("Carol White"));
    // The reader is on the row before the user moves it.
    const int read = reader->wait_for(QStringLiteral("Non-members"), from);
    ASSERT_GE(read, 0);
    ASSERT_GE(reader->wait_for(QStringLiteral("Carol White"), read), 0);
    ASSERT_NO_FATAL_FAILURE(toldOnceAfter(QStringLiteral("space"), QStringLiteral("space"),
                                          QStringLiteral("Carol White moved to Members."), QStringLiteral("Tab"),
                                          QStringLiteral("shift+Tab"), QStringLiteral("Non-members")));
}

// Entering a list or table by the keyboard, the reader names its current row within moments,
// not the list as a whole: the recipients by Ctrl+R from the message box, the picked ones by
// Tab from there, the groups as Group List opens, a group's non-members as its members open.
TEST_F(ReaderSpeaks, AListEnteredIsReadByItsCurrentRow)
{
    ASSERT_NO_FATAL_FAILURE(startTwp());
    // The reader is on the message box before the user goes on (a reader passes over a focus that
    // moved on before it got to it).
    ASSERT_GE(say(QStringLiteral("ctrl+t"), QStringLiteral("Message Text")), 0);
    // Types keys; the reader names `row` within 5 s of them.
    const auto names = [&](const QString& keys, const QString& row) {
        const int from = int(reader->spoken().size());
        EXPECT_TRUE(desktop.key(keys)) << keys.toStdString();
        EXPECT_GE(reader->wait_for(row, from), 0)
            << keys.toStdString() << ": the reader did not name " << row.toStdString();
    };
    names(QStringLiteral("ctrl+r"), QStringLiteral("(A) Pager Desk"));
    ASSERT_GE(say(QStringLiteral("Down Down"), QStringLiteral("Alice Smith")), 0);
    ASSERT_GE(say(QStringLiteral("Return"), QStringLiteral("Bob Jones")), 0);
    names(QStringLiteral("Tab"), QStringLiteral("Alice Smith"));
    // A window's first words may come before the test finds the window: they are looked for from
    // before it opens.
    int from = int(reader->spoken().size());
    menu("Groups", "Members");
    ASSERT_TRUE(window(QStringLiteral("Group List")).valid());
    ASSERT_TRUE(desktop.focus_window(QStringLiteral("Group List")));
    EXPECT_GE(reader->wait_for(QStringLiteral("oncall"), from), 0);
    // Enter: Edit, the group's members; the window opens on its non-members.
    from = int(reader->spoken().size());
    ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
    ASSERT_TRUE(window(QStringLiteral("Set Group Members")).valid());
    ASSERT_TRUE(twtest::waitFor([&] { return desktop.focus_window(QStringLiteral("Set Group Members")); }, 30000));
    EXPECT_GE(reader->wait_for(QStringLiteral("Carol White"), from), 0);
}

// Add Recipient by the keyboard: the short name, filled from the full name as the focus leaves
// it, is read by its label; the carrier list with the carrier it shows.
TEST_F(ReaderSpeaks, AddRecipientReadsTheShortNameByItsLabelAndTheCarrierWithItsValue)
{
    ASSERT_NO_FATAL_FAILURE(startTwp());
    int from = int(reader->spoken().size());
    menu("Recipients", "Add");
    ASSERT_TRUE(window(QStringLiteral("Add Recipient")).valid());
    ASSERT_TRUE(desktop.focus_window(QStringLiteral("Add Recipient")));
    ASSERT_GE(reader->wait_for(QStringLiteral("Full Name"), from), 0);
    ASSERT_TRUE(desktop.type(QStringLiteral("Dana Green")));
    // Every protocol's page has its Full Name box: the one typed in is the one with the focus.
    ASSERT_TRUE(twtest::waitFor([&] { return desktop.text(desktop.last_focused()) == QLatin1String("Dana Green"); }));
    from = int(reader->spoken().size());
    ASSERT_TRUE(desktop.key(QStringLiteral("Tab")));
    EXPECT_GE(reader->wait_for(QStringLiteral("Short Name"), from), 0);
    from = int(reader->spoken().size());
    ASSERT_TRUE(desktop.key(QStringLiteral("Tab")));
    EXPECT_GE(reader->wait_for(QStringLiteral("Carrier"), from), 0);
    EXPECT_GE(reader->wait_for(QStringLiteral("PageCo"), from), 0);
}

}  // namespace
