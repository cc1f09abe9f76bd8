// The message list windows, the activity log and the monitor as a user meets them: the real main
// program, which starts the real engine from its program folder, on a fixture queue, on a virtual
// display with its own accessibility bus. Windows are opened from the View menu and worked by
// their captions as a screen reader user would; a column header, which the keyboard cannot click,
// gets a pointer click where the accessibility bus places it. The lists are read as a screen
// reader reads them, so only what they show (their hidden ids and day numbers never reach it): a
// row is known by its message text. Rows are read back with the sqlite3 program, the clipboard
// with xclip. Real processes on the real clock: every wait is a bounded poll.
#include "tests/groups_e2e/program_on_desktop.h"

#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/sqlite_cli.h"
#include "tests/support/lib/system_tools.h"
#include "twp/schema/create_database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using groups_e2e::AccessibleDesktop;
using Node = AccessibleDesktop::Node;

class MessageViewsOnTheDesktop : public groups_e2e::ProgramOnDesktop {
protected:
    void SetUp() override
    {
        TWTEST_NEED_TOOLS("sqlite3", "xclip", "xdotool", "Xvfb", "dbus-daemon");
        ASSERT_NO_FATAL_FAILURE(prepare("tests/views_e2e/views_fixture.sql"));
    }

    void press(const Node& in, const char* button)
    {
        const Node b = desktop.find(in, QStringLiteral("push button"), QString::fromUtf8(button));
        ASSERT_TRUE(b.valid()) << button;
        ASSERT_TRUE(desktop.press(b)) << button;
    }

    // The rows of a table, each its cells joined by "|", as the table tells of them: every
    // column it counts.
    QStringList cells(const Node& table)
    {
        QStringList out;
        const int n = desktop.row_count(table), columns = desktop.column_count(table);
        for (int r = 0; r < n; ++r) {
            QStringList row;
            for (int c = 0; c < columns; ++c)
                row << desktop.cell(table, r, c);
            out << row.join(u'|');
        }
        return out;
    }
    // The column titles a table tells of.
    QStringList titles(const Node& table)
    {
        QStringList out;
        for (int c = 0, n = desktop.column_count(table); c < n; ++c)
            out << desktop.column_header(table, c);
        return out;
    }
    // The table as a screen reader walks its children: "role=name" each, titles first.
    QStringList walk(const Node& table)
    {
        QStringList out;
        for (const Node& c : desktop.children(table))
            out << desktop.role(c) + u'=' + desktop.name(c);
        return out;
    }
    // What that walk should find when the table shows these titles and rows.
    static QStringList walked(const QStringList& titles, const QStringList& rows)
    {
        QStringList out;
        for (const QString& t : titles)
            out << QStringLiteral("column header=") + t;
        for (const QString& r : rows)
            for (const QString& c : r.split(u'|'))
                out << QStringLiteral("cell=") + c;
        return out;
    }

    // The message texts of a view's rows in the order it shows them (the last column).
    QStringList messages(const Node& table)
    {
        QStringList out;
        const int n = desktop.row_count(table), last = desktop.column_count(table) - 1;
        for (int r = 0; r < n; ++r)
            out << desktop.cell(table, r, last);
        return out;
    }
    // Waits (bounded) for a view to show exactly these messages in this order.
    ::testing::AssertionResult shows(const Node& table, const QStringList& wanted, int timeoutMs = 30000)
    {
        QStringList seen;
        if (twtest::waitFor([&] { return (seen = messages(table)) == wanted; }, timeoutMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "shown " << seen.join(u',').toStdString() << ", wanted " << wanted.join(u',').toStdString();
    }
    // A window opened from the View menu, and its list (named after the window).
    Node open(const char* item, const QString& caption, Node* list, const QString& role = QStringLiteral("table"))
    {
        menu("View", item);
        const Node w = window(caption);
        EXPECT_TRUE(w.valid()) << caption.toStdString();
        *list = desktop.find(w, role, caption);
        EXPECT_TRUE(list->valid()) << caption.toStdString();
        return w;
    }
    // Runs xdotool on the desktop's display; its output, or nothing when it failed.
    QString xdotool(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), desktop.display());
        p.setProcessEnvironment(env);
        p.start(twtest::systemTool(QStringLiteral("xdotool")), args);
        if (!p.waitForFinished(20000) || p.exitCode() != 0)
            return {};
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // A pointer click on a column header of the window of that caption, the header found by its
    // title on the accessibility bus. With no window manager the windows overlap where they
    // open, so the window is raised first.
    void clickHeader(const QString& caption, const Node& table, const QString& title)
    {
        const QString id = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                    QLatin1Char('^') + caption + QLatin1Char('$')})
                               .split(u'\n')
                               .first();
        ASSERT_FALSE(id.isEmpty()) << caption.toStdString();
        xdotool({QStringLiteral("windowraise"), id});
        for (const Node& c : desktop.children(table)) {
            // The titles come first, then the rows.
            const QString role = desktop.role(c);
            if (role == QLatin1String("row header") || role == QLatin1String("cell"))
                break;
            if (role == QLatin1String("column header") && desktop.name(c) == title) {
                ASSERT_TRUE(desktop.click(c, 1)) << title.toStdString();
                return;
            }
        }
        QStringList seen;
        for (const Node& c : desktop.children(table))
            seen << desktop.role(c) + QLatin1Char('=') + desktop.name(c);
        FAIL() << "no header " << title.toStdString() << " among " << seen.join(u';').toStdString();
    }
    // Selects the row of that message, and no other.
    void selectMessage(const Node& table, const QString& text)
    {
        const QStringList shown = messages(table);
        const int row = int(shown.indexOf(text));
        ASSERT_GE(row, 0) << text.toStdString() << " not in " << shown.join(u',').toStdString();
        ASSERT_TRUE(desktop.select_row(table, row));
        for (int r = 0; r < shown.size(); ++r)
            ASSERT_EQ(desktop.row_selected(table, r), r == row) << "row " << r;
    }
    QStringList promptsAfter(int count)
    {
        EXPECT_TRUE(twtest::waitFor([&] { return run.prompts().size() >= count; }, 30000))
            << run.prompts().join(u'\n').toStdString();
        return run.prompts();
    }
    void quitTwp()
    {
        menu("File", "Exit");
        ASSERT_TRUE(twp.waitForFinished(30000));
    }
    QString setting(const QString& db, const QString& name)
    {
        return sqlite(
                   QStringLiteral("select tw_value from tw_settings where tw_category = 'display' and tw_name = '%1'")
                       .arg(name),
                   db)
            .join(u',');
    }
};

TEST_F(MessageViewsOnTheDesktop, QueueViewsShowTheirRowsSortFollowTheSchedulerAndAct)
{
    startTwp();

    // Each view its own state, of this run where it says so, never the screen's rows, as the
    // window shows them: date text, recipient text, message with its tab and line break as
    // blanks. The message ids and the dates as day numbers the lists keep are not shown, and a
    // screen reader is told of them nowhere: not as columns, titles, cells or children.
    struct View {
        const char* item;
        QString caption;
        QStringList titles;
        QStringList rows;
    };
    const std::vector<View> views{
        {"Scheduled",
         "Scheduled Messages",
         {"Scheduled", "Sent To", "Message"},
         {"12/24/29 6:00:00 PM|Bob Jones|Holiday check", "1/9/30 8:00:00 AM|gone|Nobody reads this",
          "1/10/30 12:00:00 PM|Alice Smith|Backup at noon"}},
        {"Pending",
         "Pending Messages",
         {"Requested", "Sent To", "Message"},
         {"1/9/24 8:30:00 AM|Bob Jones|Disk full", "1/10/24 7:00:00 AM|On Call Team|line one  line two"}},
        {"Sent",
         "Sent Messages",
         {"Sent", "Sent To", "Message"},
         {"1/8/24 10:01:05 AM|Alice Smith|Deploy done", "1/10/24 12:31:00 PM|Bob Jones|Backup ok"}},
        {"Bad",
         "Bad Messages",
         {"Requested", "Sent To", "Message"},
         {"1/9/24 11:00:00 PM|Alice Smith|Modem busy", "1/10/24 9:15:00 AM|Pager Desk:5551234|Router down"}},
    };
    std::map<QString, Node> list;
    for (const View& v : views) {
        Node table;
        open(v.item, v.caption, &table);
        list[v.caption] = table;
        EXPECT_TRUE(twtest::waitFor([&] { return cells(table) == v.rows; }, 30000))
            << v.caption.toStdString() << ":\n"
            << cells(table).join(u'\n').toStdString();
        EXPECT_EQ(titles(table), v.titles) << v.caption.toStdString();
        EXPECT_EQ(walk(table), walked(v.titles, v.rows)) << v.caption.toStdString();
    }
    const Node sched = list["Scheduled Messages"], pend = list["Pending Messages"], sent = list["Sent Messages"],
               bad = list["Bad Messages"];

    // Header clicks alternate; dates sort by time, not by their text ("1/10/30" < "1/9/30").
    struct Click {
        QString caption;
        QString header;
        QStringList messages;
    };
    const QString holiday = QStringLiteral("Holiday check"), nobody = QStringLiteral("Nobody reads this"),
                  noon = QStringLiteral("Backup at noon");
    for (const Click& c : std::vector<Click>{{"Scheduled Messages", "Scheduled", {holiday, nobody, noon}},
                                             {"Scheduled Messages", "Scheduled", {noon, nobody, holiday}},
                                             {"Scheduled Messages", "Sent To", {noon, holiday, nobody}},
                                             {"Scheduled Messages", "Sent To", {nobody, holiday, noon}},
                                             {"Bad Messages", "Requested", {"Modem busy", "Router down"}},
                                             {"Bad Messages", "Requested", {"Router down", "Modem busy"}}}) {
        ASSERT_NO_FATAL_FAILURE(clickHeader(c.caption, list[c.caption], c.header));
        EXPECT_TRUE(shows(list[c.caption], c.messages)) << c.header.toStdString();
    }

    // Cancel in the Pending window: the row is stored as failed at the time of cancelling, the
    // rest of it kept; the open Bad window rebuilds at the heartbeat in its stored order.
    const QString before = QDateTime::currentDateTime().addSecs(-1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_NO_FATAL_FAILURE(selectMessage(pend, QStringLiteral("Disk full")));
    press(window(QStringLiteral("Pending Messages")), "Cancel");
    EXPECT_TRUE(shows(pend, {"line one  line two"}));
    EXPECT_TRUE(shows(bad, {"Router down", "Modem busy", "Disk full"}));
    EXPECT_EQ(sqlite(QStringLiteral("select tw_scheduled, tw_sent, tw_error, tw_date_time_sent >= '%1', tw_recipient, "
                                    "tw_message, tw_date_time_requested, tw_retries from tw_messages where "
                                    "tw_message_id = 2")
                         .arg(before)),
              QStringList{"-1|-1|-1|1|BOB|Disk full|2024-01-09 08:30:00|2"});

    // Requeue in the Sent window: a new message requested now with a new number, the rest kept;
    // the scheduler releases it and the open Pending window shows it within a heartbeat.
    ASSERT_NO_FATAL_FAILURE(selectMessage(sent, QStringLiteral("Backup ok")));
    press(window(QStringLiteral("Sent Messages")), "Requeue");
    EXPECT_TRUE(shows(sent, {"Deploy done"}));
    EXPECT_TRUE(shows(pend, {"line one  line two", "Backup ok"}));
    EXPECT_EQ(sqlite(QStringLiteral("select tw_sent, tw_error, tw_date_time_requested >= '%1', tw_transaction > 5000 "
                                    "and tw_transaction <> 9012, tw_date_time_sent, tw_message, tw_from from "
                                    "tw_messages where tw_message_id = 12")
                         .arg(before)),
              QStringList{"0|0|1|1|2024-01-10 12:31:00|Backup ok|PageCo"});

    // A message another program queues for a few seconds ahead waits in the Scheduled window,
    // then moves to the Pending window when the scheduler releases it.
    const QString soon = QDateTime::currentDateTime().addSecs(20).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    sqlite(QStringLiteral("insert into tw_messages (tw_message_id, tw_recipient, tw_pin, tw_message, tw_carrier, "
                          "tw_date_time_requested, tw_from, tw_scheduled, tw_sent, tw_error, tw_repeat_interval, "
                          "tw_retries, tw_transaction, tw_priority) values (13, 'desk', '', 'Soon', 'PageCo', '%1', "
                          "'ops', 0, 0, 0, 0, 0, 9013, 5)")
               .arg(soon));
    EXPECT_TRUE(shows(sched, {"Soon", nobody, holiday, noon}));
    EXPECT_TRUE(shows(sched, {nobody, holiday, noon}, 90000));
    EXPECT_TRUE(shows(pend, {"line one  line two", "Backup ok", "Soon"}));

    // Edit in the Scheduled window takes the message out of the queue into the main window, with
    // its schedule, and says so; Send queues it again as it was.
    ASSERT_NO_FATAL_FAILURE(selectMessage(sched, noon));
    press(window(QStringLiteral("Scheduled Messages")), "Edit");
    ASSERT_TRUE(gone(QStringLiteral("Scheduled Messages")));
    EXPECT_EQ(promptsAfter(1),
              QStringList{"Important - Message Held\tThis message will be held until it is sent "
                          "again.  Be sure to re-send it even if you don't make any changes."});
    EXPECT_EQ(sqlite(QStringLiteral("select count(*) from tw_messages where tw_message_id = 1")), QStringList{"0"});
    press(app, "SEND");
    const QString requeued = QStringLiteral("select tw_recipient, tw_pin, tw_message, tw_date_time_requested, "
                                            "tw_repeat_interval, tw_repeat_stop, tw_sent, tw_error from tw_messages "
                                            "where tw_message_id > 13 and tw_message = '%1'");
    EXPECT_TRUE(twtest::waitFor([&] { return !sqlite(requeued.arg("Backup at noon")).isEmpty(); }, 30000));
    EXPECT_EQ(sqlite(requeued.arg("Backup at noon")),
              QStringList{"alice||Backup at noon|2030-01-10 12:00:00|1530|2030-02-01 00:00:00|0|0"});

    // Copy in the Bad window of an ad-hoc recipient's message: Send queues it to the address it
    // was sent to, at its old requested time (so the scheduler releases it at once).
    ASSERT_NO_FATAL_FAILURE(selectMessage(bad, QStringLiteral("Router down")));
    press(window(QStringLiteral("Bad Messages")), "Copy");
    ASSERT_TRUE(gone(QStringLiteral("Bad Messages")));
    press(app, "SEND");
    EXPECT_TRUE(twtest::waitFor([&] { return !sqlite(requeued.arg("Router down")).isEmpty(); }, 30000));
    EXPECT_EQ(sqlite(requeued.arg("Router down")), QStringList{"desk|5551234|Router down|2024-01-10 09:15:00|0||0|0"});
    EXPECT_EQ(sqlite(QStringLiteral("select tw_sent, tw_error from tw_messages where tw_message_id = 4")),
              QStringList{"-1|-1"});
    EXPECT_EQ(run.prompts().size(), 1) << run.prompts().join(u'\n').toStdString();

    // The orders are the user's settings: stored when the program ends, used after a restart.
    ASSERT_NO_FATAL_FAILURE(quitTwp());
    EXPECT_EQ(setting(userDb(), QStringLiteral("sched_sort_order")), QStringLiteral("SortByToDescending"));
    EXPECT_EQ(setting(userDb(), QStringLiteral("bad_sort_order")), QStringLiteral("SortBySentDescending"));
    EXPECT_EQ(setting(globalDb(), QStringLiteral("bad_sort_order")), QString());
    startTwp();
    Node table;
    // "Backup at noon" is the message queued again (the first was taken out by Edit).
    open("Scheduled", QStringLiteral("Scheduled Messages"), &table);
    EXPECT_TRUE(shows(table, {nobody, holiday, noon}));
    // The cancelled message was numbered by the first run's start: the new run leaves it out.
    open("Bad", QStringLiteral("Bad Messages"), &table);
    EXPECT_TRUE(shows(table, {"Router down", "Modem busy"}));
}

// A log of the engine's format, its lines 99 characters each, over the size the viewer shows.
void writeLongLog(const QString& path, int lines)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray all;
    all.reserve(lines * 101);
    for (int i = 0; i < lines; ++i)
        all += QStringLiteral("12/1/26 10:00:00 AM  fixture line %1 ")
                   .arg(i, 6, 10, QLatin1Char('0'))
                   .leftJustified(99, u'.')
                   .toLatin1()
            + "\r\n";
    ASSERT_EQ(f.write(all), all.size());
}

TEST_F(MessageViewsOnTheDesktop, HistoryLogAndMonitorShowWhatTheDatabaseAndTheEngineHold)
{
    // An older installation's log name, in lower case; the engine goes on writing into it.
    const QString logPath = globalFolder() + QStringLiteral("twp.log");
    ASSERT_NO_FATAL_FAILURE(writeLongLog(logPath, 82000));
    startTwp();
    ASSERT_TRUE(desktop.listen_for_focus());

    // The monitor collects the engine's lines from the start, escaped as in the log: the bar and
    // the accented letter of the unknown protocol code by their codes.
    const QString skipped = QStringLiteral("Carrier PageCo skipped: unknown protocol code \"p<124><233>\"");
    const Node monitor = desktop.find(app, QStringLiteral("list"), QStringLiteral("Activity Monitor"));
    ASSERT_TRUE(monitor.valid());
    QStringList shown;
    EXPECT_TRUE(twtest::waitFor(
        [&] {
            shown.clear();
            for (int r = 0, n = desktop.row_count(monitor); r < n; ++r)
                shown << desktop.cell(monitor, r, 0);
            return shown.contains(skipped);
        },
        60000))
        << shown.join(u'\n').toStdString();
    // The log holds the same line after its date and two blanks (the engine may hold it back a
    // moment after the monitor has it).
    EXPECT_TRUE(twtest::waitForLog(globalFolder(), [&](const QStringList& written) {
        return written.contains(skipped);
    })) << twtest::logMessages(globalFolder()).join(u'\n').toStdString();
    QFile log(logPath);

    // The history: every message, the screen's too, by requested time, as the window shows it
    // (not its hidden message ids and day numbers).
    struct Row {
        QString requested, sent, status, to, from, message;
    };
    const std::vector<Row> history{
        {"11/1/23 1:02:03 AM", "11/1/23 1:05:00 AM", "Failed", "Alice Smith", "ops", "Ancient failure"},
        {"12/24/23 6:00:00 PM", "12/24/23 6:00:30 PM", "Successful", "Bob Jones", "ops", "Old news"},
        {"1/8/24 10:00:00 AM", "1/8/24 10:01:05 AM", "Successful", "Alice Smith", "PageCo", "Deploy done"},
        {"1/9/24 8:30:00 AM", "", "Pending", "Bob Jones", "mon", "Disk full"},
        {"1/9/24 11:00:00 PM", "1/9/24 11:05:00 PM", "Failed", "Alice Smith", "mon", "Modem busy"},
        {"1/10/24 7:00:00 AM", "", "Pending", "On Call Team", "ops", "line one  line two"},
        {"1/10/24 8:00:00 AM", "1/10/24 8:00:01 AM", "Successful", "twpscreen", "ops", "Shown on screen"},
        {"1/10/24 9:15:00 AM", "1/10/24 9:20:00 AM", "Failed", "Pager Desk:5551234", "mon", "Router down"},
        {"1/10/24 12:30:00 PM", "1/10/24 12:31:00 PM", "Successful", "Bob Jones", "PageCo", "Backup ok"},
        {"12/24/29 6:00:00 PM", "", "Scheduled", "Bob Jones", "ops", "Holiday check"},
        {"1/9/30 8:00:00 AM", "", "Scheduled", "gone:x1", "ops", "Nobody reads this"},
        {"1/10/30 12:00:00 PM", "", "Scheduled", "Alice Smith", "ops", "Backup at noon"},
    };
    QStringList expected;
    for (const Row& r : history)
        expected << QStringList{r.requested, r.sent, r.status, r.to, r.from, r.message}.join(u'|');
    const QStringList columns{"Requested", "Sent", "Status", "Sent To", "Sent From", "Message"};
    Node table;
    const Node hist = open("History", QStringLiteral("Message History"), &table);
    EXPECT_TRUE(twtest::waitFor([&] { return cells(table) == expected; }, 30000))
        << cells(table).join(u'\n').toStdString();
    EXPECT_EQ(titles(table), columns);
    EXPECT_EQ(walk(table), walked(columns, expected));
    // On opening a screen reader is told of the first row as the current one (by its first shown
    // cell), with no row selected.
    QString heardFirst;
    EXPECT_TRUE(twtest::waitFor(
        [&] {
            const Node f = desktop.last_focused();
            heardFirst = desktop.role(f) + u'=' + desktop.name(f);
            return heardFirst == QStringLiteral("cell=") + history[0].requested;
        },
        20000))
        << heardFirst.toStdString();
    EXPECT_TRUE(desktop.selected_rows(table).empty());

    // Clipboard: the fixed-width text, titles and dashes first, CR LF after every line.
    press(hist, "Clipboard");
    const auto field = [](const QString& text, int width) { return text.left(width).leftJustified(width) + u' '; };
    QString text = QStringLiteral(
        "Requested            Sent                 Status     Sent To                                  Sent From    "
        "                            Message\r\n"
        "---------            ----                 ------     -------                                  ---------    "
        "                            -------\r\n");
    for (const Row& r : history)
        text += field(r.requested, 20) + field(r.sent, 20) + field(r.status, 10) + field(r.to, 40) + field(r.from, 40)
            + r.message + QStringLiteral("\r\n");
    QString clip;
    EXPECT_TRUE(twtest::waitFor(
        [&] {
            QProcess x;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), desktop.display());
            x.setProcessEnvironment(env);
            x.start(twtest::systemTool(QStringLiteral("xclip")),
                    {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
            x.waitForFinished(10000);
            clip = QString::fromUtf8(x.readAllStandardOutput());
            return clip == text;
        },
        30000))
        << clip.toStdString();

    // Find: case-blind, over every column, forward and back without wrapping.
    press(hist, "Find");
    const Node box = desktop.find(app, QStringLiteral("text"), QStringLiteral("Search Text"));
    ASSERT_TRUE(box.valid());
    ASSERT_TRUE(desktop.set_text(box, QStringLiteral("FAILED")));
    const auto selected = [&] {
        QList<int> rows;
        for (int r = 0; r < int(history.size()); ++r)
            if (desktop.row_selected(table, r))
                rows << r;
        return rows;
    };
    const Node next = desktop.find(app, QStringLiteral("push button"), QStringLiteral("Find Next"));
    const Node prev = desktop.find(app, QStringLiteral("push button"), QStringLiteral("Find Prev"));
    ASSERT_TRUE(next.valid() && prev.valid());
    ASSERT_TRUE(desktop.listen_for_shown());
    int found = 0;
    for (int row : {0, 4, 7}) {
        ASSERT_TRUE(desktop.press(next));
        EXPECT_TRUE(twtest::waitFor([&] { return selected() == QList<int>{row}; }, 20000)) << row;
        // The focus stays where the user was, in the Search box, and a screen reader is told which
        // row was found, by its shown cells, once.
        ++found;
        QStringList told;
        EXPECT_TRUE(twtest::waitFor([&] { return (told = desktop.told()).size() >= found; }, 20000)) << row;
        EXPECT_EQ(told.size(), found) << told.join(u'|').toStdString();
        EXPECT_TRUE(told.value(found - 1).startsWith(QLatin1String("Found: "))
                    && told.value(found - 1).contains(history[size_t(row)].requested))
            << row << ": " << told.value(found - 1).toStdString();
        EXPECT_EQ(desktop.last_focused().path, box.path) << row;
    }
    ASSERT_TRUE(desktop.press(next));
    EXPECT_EQ(promptsAfter(1), QStringList{"No Match\tNot matches found"});
    EXPECT_TRUE(twtest::waitFor([&] { return selected().isEmpty(); }, 20000));
    ASSERT_TRUE(desktop.press(prev));
    EXPECT_TRUE(twtest::waitFor([&] { return selected() == QList<int>{7}; }, 20000));
    // Closing the history closes its Find window.
    press(hist, "Close");
    ASSERT_TRUE(gone(QStringLiteral("Message History")));
    EXPECT_TRUE(twtest::waitFor(
        [&] { return !desktop.find(app, QStringLiteral("push button"), QStringLiteral("Find Next"), 0).valid(); },
        20000));

    // The log viewer: the tail of the log, whole lines, at most 8,000,000 characters of them
    // (line ends not counted), in file order.
    const qint64 size = QFileInfo(logPath).size();
    const Node viewer = open("Activity Log", QStringLiteral("Activity Log"), &table, QStringLiteral("list"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(log.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    log.close();
    ASSERT_EQ(QFileInfo(logPath).size(), size) << "the engine wrote meanwhile";
    qint64 remaining = size;
    int first = 0;
    while (remaining > 8000000)
        remaining -= lines[first++].size();
    ASSERT_GT(first, 0);
    const int rows = int(lines.size()) - first;
    EXPECT_TRUE(twtest::waitFor([&] { return desktop.row_count(table) == rows; }, 60000)) << desktop.row_count(table);
    EXPECT_EQ(desktop.cell(table, 0, 0), lines[first]);
    EXPECT_EQ(desktop.cell(table, 1, 0), lines[first + 1]);
    EXPECT_EQ(desktop.cell(table, rows - 1, 0), lines.last());
    // Opened, it tells a screen reader of its newest line and selects none, so the first Find
    // Next for a text only the oldest shown line holds finds it; Escape takes the user back to the
    // lines, on the line found, and the reader hears that line.
    QString heardLine;
    EXPECT_TRUE(twtest::waitFor(
        [&] {
            const Node f = desktop.last_focused();
            heardLine = desktop.role(f) + u'=' + desktop.name(f);
            return heardLine == QStringLiteral("list item=") + lines.last();
        },
        20000))
        << heardLine.toStdString();
    EXPECT_TRUE(desktop.selected_rows(table).empty());
    press(viewer, "Find");
    const Node logBox = desktop.find(app, QStringLiteral("text"), QStringLiteral("Search Text"));
    ASSERT_TRUE(logBox.valid());
    ASSERT_TRUE(desktop.set_text(logBox, lines[first].mid(lines[first].indexOf(QStringLiteral("fixture line")), 19)));
    ASSERT_TRUE(desktop.press(desktop.find(app, QStringLiteral("push button"), QStringLiteral("Find Next"))));
    EXPECT_TRUE(twtest::waitFor([&] { return desktop.selected_rows(table) == std::vector<int>{0}; }, 20000));
    EXPECT_EQ(run.prompts().size(), 1) << run.prompts().join(u'\n').toStdString();
    ASSERT_TRUE(desktop.focus_window(QStringLiteral("Find")));
    ASSERT_TRUE(desktop.key(QStringLiteral("Escape")));
    EXPECT_TRUE(twtest::waitFor(
        [&] {
            const Node f = desktop.last_focused();
            heardLine = desktop.role(f) + u'=' + desktop.name(f);
            return heardLine == QStringLiteral("list item=") + lines[first];
        },
        20000))
        << heardLine.toStdString();
    EXPECT_EQ(desktop.name(desktop.current_cell(table)), lines[first]);

    // Purge, answered Yes: the file is gone and the list empty.
    press(viewer, "Purge");
    EXPECT_EQ(promptsAfter(2).last(), "Purge Confirmation\tAre you sure you want to delete this log?");
    EXPECT_TRUE(twtest::waitFor([&] { return desktop.row_count(table) == 0; }, 30000));
    EXPECT_FALSE(QFileInfo::exists(logPath));
}

}  // namespace
