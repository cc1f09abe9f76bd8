// The texts the windows make: the history's fixed-width text, the details, the log tail, Find,
// and the layout arithmetic.
#include "queue_fixture.h"

#include "platform/seams/clock.h"
#include "platform/seams/program_exit.h"
#include "twp/views/find_rows.h"
#include "twp/views/history_text.h"
#include "twp/views/log_tail.h"
#include "twp/views/message_details.h"
#include "twp/views/printed_lines.h"
#include "twp/views/view_layout.h"
#include "twp/views/view_rows.h"

#include <QFile>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace views;

TEST(HistoryText, HeaderDashesFieldsAndCuts)
{
    const QString print_head =
        "Requested            Sent                 Status     Sent To                             Sent From      "
        "                     Message";
    const QString print_dash =
        "---------            ----                 ------     -------                             ---------      "
        "                     -------";
    const QString clip_head =
        "Requested            Sent                 Status     Sent To                                  Sent From "
        "                               Message";
    EXPECT_EQ(print_head.size(), 132);
    EXPECT_EQ(clip_head.size(), 142);
    // An empty history: the two heading lines alone.
    EXPECT_EQ(history_heading(HistoryTextForm::Print), print_head + "\r\n" + print_dash + "\r\n");
    EXPECT_TRUE(history_heading(HistoryTextForm::Clipboard).startsWith(clip_head + "\r\n"));

    const QString long_name = QString(45, 'n');
    const QString long_msg = QString(300, 'm');
    const HistoryLine row{"1/10/2024 12:00:00 PM extra", "", "Successful", long_name, "ops", long_msg};
    struct Case {
        HistoryTextForm form;
        int wide;
    };
    for (const Case c : {Case{HistoryTextForm::Print, 35}, Case{HistoryTextForm::Clipboard, 40}}) {
        const QStringList lines = (history_heading(c.form) + history_row_text(c.form, row) + "\r\n").split("\r\n");
        ASSERT_EQ(lines.size(), 4);  // the last line ends with CR LF too
        EXPECT_EQ(lines[3], "");
        const QString want = QString("1/10/2024 12:00:00 P") + ' ' + QString(20, ' ') + ' ' + "Successful" + ' '
            + QString(c.wide, 'n') + ' ' + QString("ops").leftJustified(c.wide) + ' ' + long_msg;
        EXPECT_EQ(lines[2], want);
        EXPECT_EQ(lines[2].indexOf('m'), 55 + 2 * c.wide);  // the message starts at 125 or 135
    }
}

// The clipboard's line made straight into UTF-8 is the line as text converted: cut cells, blanks,
// characters of one to four bytes, and a pair of surrogates cut in two by a column's width.
TEST(HistoryText, LineAsUtf8IsTheLineConverted)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\x9F");  // a pager: two UTF-16 units
    const QChar high = emoji[0];
    const QChar low = emoji[1];
    const std::vector<HistoryLine> rows = {
        {"1/10/2024 12:00:00 PM extra", "", "Successful", QString(45, 'n'), "ops", QString(300, 'm')},
        {"", "", "", "", "", ""},
        {"d\u00e9j\u00e0", "\u20ac5", "\u65e5\u672c", "\ufffe\uffff", "\u00ff", "caf\u00e9 \u20ac \u65e5"},
        // The pair across the end of the Sent To field (40 wide on the clipboard, 35 printed).
        {"", "", "", QString(39, 'a') + emoji + "b", QString(34, 'f') + emoji, emoji + emoji},
        // Halves on their own: a high one last, a low one first, one followed by a plain character.
        {QString(high), QString(low) + "x", QString(high) + "y", "", "", "m" + QString(high)},
        {"", "", "", "", "", QString(low) + "\r\n\t" + QString(high) + QString(high) + QString(low)},
    };
    for (const HistoryTextForm form : {HistoryTextForm::Clipboard, HistoryTextForm::Print}) {
        QByteArray made = "before";
        QByteArray want = "before";
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            append_history_line_utf8(made, form, rows[i]);
            want += (history_row_text(form, rows[i]) + "\r\n").toUtf8();
            EXPECT_EQ(made, want);
        }
        // Many lines: the buffer grows under them and keeps what it held.
        for (int n = 0; n < 2000; ++n) {
            append_history_line_utf8(made, form, rows[size_t(n) % rows.size()]);
            want += (history_row_text(form, rows[size_t(n) % rows.size()]) + "\r\n").toUtf8();
        }
        EXPECT_EQ(made, want);
    }
}

// A line wider than the page is broken at a blank, never inside a word a printed line can hold.
TEST(PrintedLines, ALineIsBrokenAtABlankAndOnlyAWordLongerThanALineIsCut)
{
    const struct {
        const char* line;
        std::vector<QString> printed;  // at ten columns
    } cases[] = {
        {"", {""}},
        {"fits", {"fits"}},
        {"tencolumns", {"tencolumns"}},
        {"alpha beta gamma", {"alpha beta", "gamma"}},  // the blank just past the edge
        {"alpha betagamma delta", {"alpha", "betagamma", "delta"}},
        {"Down: https://host/a/long/path", {"Down:", "https://ho", "st/a/long/", "path"}},
        {"elevenchars", {"elevenchar", "s"}},
        {"a b c d e f g h", {"a b c d e", "f g h"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(printed_lines(c.line, 10), c.printed);
    }
}

TEST(MessageDetails, LinesPerSource)
{
    DetailMessage m;
    m.pin = "5551234";
    m.message = "first\r\nsecond";
    m.carrier = "PageCo";
    m.from = "ops";
    m.priority = 5;
    m.requested = QStringLiteral("2024-01-10 12:00:00");
    m.sent = QStringLiteral("2024-01-10 12:05:00");
    m.repeat_interval = 1530;
    m.repeat_stop = QStringLiteral("2024-02-01 00:00:00");
    m.retries = 0;
    const QString req = date_text(m.requested), sent = date_text(m.sent);
    const DetailRecipient person{"Alice Smith", false}, adhoc{"Pager Desk", true};
    const QString head = "Sender: ops\r\nCarrier: PageCo\r\nPriority:  5\r\nRequested: " + req + "\r\n";
    const QString tail = "Message:\r\nfirst\r\nsecond";  // the text as stored ends it

    EXPECT_EQ(details_text(DetailSource::Scheduled, m, person),
              "To: Alice Smith\r\n" + head + "Repeat Interval:  1 Days,  1 Hours,  30 Minutes\r\nRepeat Stop: "
                  + date_text(m.repeat_stop) + "\r\n" + tail);
    EXPECT_EQ(details_text(DetailSource::Pending, m, adhoc),
              "To: Pager Desk 5551234\r\n" + head + "Retries:  0\r\nLast Try: \r\n" + tail);
    EXPECT_EQ(details_text(DetailSource::Sent, m, std::nullopt),
              "To: 5551234\r\n" + head + "Sent: " + sent + "\r\n" + tail);
    EXPECT_EQ(details_text(DetailSource::Bad, m, person),
              "To: Alice Smith\r\n" + head + "Failed: " + sent + "\r\n" + tail);
    m.flag_sent = true;
    EXPECT_EQ(details_text(DetailSource::History, m, person),
              "To: Alice Smith\r\n" + head + "Sent: " + sent + "\r\nStatus: Successful\r\n" + tail);
    m.sent = QVariant();
    m.flag_sent = false;
    EXPECT_EQ(details_text(DetailSource::History, m, person),
              "To: Alice Smith\r\n" + head + "Status: Scheduled\r\n" + tail);

    EXPECT_EQ(repeat_interval_line(0), "Repeat Interval:  0 Days,  0 Hours,  0 Minutes");
    EXPECT_EQ(number_text(-3), "-3");
}

TEST(MessageDetails, LoadReadsTheRowAndItsRecipient)
{
    platform::setEndProgramThrows(true);
    const auto restore = qScopeGuard([] { platform::setEndProgramThrows(false); });
    viewstest::QueueFixture fx;
    // The recipient found case-blind; an ad-hoc one with the message's address.
    EXPECT_TRUE(load_details(fx.db(), DetailSource::Pending, 2).startsWith("To: Bob Jones\r\nSender: mon\r\n"));
    EXPECT_TRUE(load_details(fx.db(), DetailSource::Bad, 4).startsWith("To: Pager Desk 5551234\r\n"));
    EXPECT_TRUE(load_details(fx.db(), DetailSource::Scheduled, 7).startsWith("To: x1\r\n"));
    EXPECT_EQ(load_details(fx.db(), DetailSource::History, 99), "Message 99 is no longer in the database.");
}

TEST(LogTail, KeepsTheLastCharactersByWholeLines)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/twp.log";
    const auto write = [&](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    EXPECT_FALSE(read_log_tail(path).found);

    write("");
    EXPECT_TRUE(read_log_tail(path).found);
    EXPECT_TRUE(read_log_tail(path).lines.isEmpty());

    // 3 lines of 8 characters and their CR LF: 30 bytes. With a limit of 20, the first line is
    // skipped (30 - 8 = 22 is still above 20, so the second goes too: 22 - 8 = 14).
    write("line-one\r\nline-two\r\nline-thr\r\n");
    struct Case {
        qint64 limit;
        QStringList lines;
    };
    const Case cases[] = {
        {30, {"line-one", "line-two", "line-thr"}},
        {29, {"line-two", "line-thr"}},
        {22, {"line-two", "line-thr"}},
        {21, {"line-thr"}},
        {5, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_log_tail(path, c.limit).lines, c.lines) << "limit " << c.limit;

    // A lone CR ends a line; a last line without an end is kept; bytes of the code page decode.
    write("a\rb\r\n\xe9t\xe9");
    EXPECT_EQ(read_log_tail(path).lines, QStringList({"a", "b", QString::fromUtf8("\u00e9t\u00e9")}));
}

// A print reads the log a part at a time: a line longer than the part comes in parts of that
// many characters and its rest (never an empty rest), so memory stays bounded whatever the log
// holds, and the printed lines come out as they would from the whole line.
TEST(LogLines, ALongLineComesInPartsOfThePieceNeverWithAnEmptyRest)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/twp.log";
    struct Case {
        QByteArray bytes;
        qsizetype piece;
        QStringList parts;
    } cases[] = {
        {"abcdefgh\r\n", 4, {"abcd", "efgh"}},
        {"abcdefghi\n", 4, {"abcd", "efgh", "i"}},
        {"ab\r\ncd", 4, {"ab", "cd"}},
        {"\n\rx", 4, {"", "", "x"}},
        {"abcd", 4, {"abcd"}},
        {"abcdefgh\rxy", 3, {"abc", "def", "gh", "xy"}},
    };
    for (const Case& c : cases) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        QStringList parts;
        EXPECT_EQ(read_log_lines(path, c.piece, [&](const QString& p) { parts << p; }), LinesRead::Whole);
        EXPECT_EQ(parts, c.parts) << c.bytes.toStdString();
    }
    EXPECT_EQ(read_log_lines(dir.path() + "/none.log", 4, [](const QString&) {}), LinesRead::NoFile);
}

// Between parts the window answers once a slice's time has passed, told how far the reading is;
// a stop there ends the reading at once.
TEST(LogLines, TheWindowAnswersBetweenPartsAndAStopEndsTheReading)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/twp.log";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < 100; ++i)
        f.write(QByteArray::number(i) + "\r\n");
    f.close();
    platform::FakeClock clock;
    platform::setClock(&clock);
    int parts = 0;
    std::vector<double> shares;
    const LinesRead read = read_log_lines(
        path, 64,
        [&](const QString&) {
            ++parts;
            clock.advanceMs(20);  // each printed line takes a while
        },
        [&](double share) {
            shares.push_back(share);
            return shares.size() < 3;
        });
    platform::setClock(nullptr);
    EXPECT_EQ(read, LinesRead::Stopped);
    // A tick once 50 ms have passed: after every third line; stopped at the third tick.
    EXPECT_EQ(parts, 9);
    ASSERT_EQ(shares.size(), 3u);
    EXPECT_GT(shares[0], 0);
    EXPECT_LE(shares[2], 1);
}

// A line longer than the part the file is read in is kept or skipped whole.
TEST(LogTail, ALineLongerThanAReadPartIsKeptOrSkippedWhole)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/twp.log";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray longLine(200000, 'y');
    f.write("first\r\n" + longLine + "\r\nlast\r\n");
    f.close();
    EXPECT_EQ(read_log_tail(path).lines, QStringList({"first", QString(longLine), "last"}));
    // 200,015 bytes: "first" skipped leaves 200,010 characters counted.
    EXPECT_EQ(read_log_tail(path, 200010).lines, QStringList({QString(longLine), "last"}));
    EXPECT_EQ(read_log_tail(path, 200009).lines, QStringList({"last"}));
}

TEST(LogTail, ALogOverEightMegabytesShowsItsTail)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/twp.log";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray line = QByteArray(98, 'x') + "\r\n";  // 100 bytes, 98 characters
    for (int i = 0; i < 81000; ++i)
        f.write(QByteArray::number(i).rightJustified(8, '0') + line.mid(8));
    f.close();
    int progress = 0;
    const LogTail tail = read_log_tail(path, kLogShownChars, [&] { ++progress; });
    qint64 chars = 0;
    for (const QString& l : tail.lines)
        chars += l.size();
    // The skipped lines count 98 characters each against the 8,100,000 bytes of the file: 1021
    // lines go before what is left is no longer above the limit.
    EXPECT_LE(chars, kLogShownChars);
    EXPECT_TRUE(tail.lines.first().startsWith("00001021"));
    EXPECT_TRUE(tail.lines.last().startsWith("00080999"));
    EXPECT_EQ(progress, int(tail.lines.size()) / 100);
}

TEST(FindRows, NextAndPrevWithoutWrapping)
{
    const QStringList rows = {"Alpha one", "beta", "ALPHA two", "", "gamma alpha"};
    const auto text = [&](int r) { return rows[r]; };
    struct Case {
        int selected;
        const char* needle;
        FindDirection dir;
        int want;
    };
    const Case cases[] = {
        {-1, "alpha", FindDirection::Next, 0},  // from the first row
        {0, "alpha", FindDirection::Next, 2},  // case-blind
        {2, "alpha", FindDirection::Next, 4},   {4, "alpha", FindDirection::Next, -1},  // no wrap
        {-1, "alpha", FindDirection::Prev, 4},  // from the last row
        {4, "alpha", FindDirection::Prev, 2},   {0, "alpha", FindDirection::Prev, -1},
        {1, "", FindDirection::Next, 2},  // an empty text finds the next non-empty row
        {2, "", FindDirection::Next, 4},        {-1, "a two", FindDirection::Next, 2},  // blanks count
        {-1, "delta", FindDirection::Next, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_row(int(rows.size()), text, c.selected, QString::fromLatin1(c.needle), c.dir), c.want)
            << c.selected << " '" << c.needle << "'";
    EXPECT_EQ(find_row(0, text, -1, "x", FindDirection::Next), -1);
    EXPECT_EQ(find_row(0, text, -1, "x", FindDirection::Prev), -1);
}

TEST(FrameLayout, HeightsWidthsAndButtonSteps)
{
    const LayoutRule bad{5400, 6, false, 975, 5};
    const LayoutRule sent{5400, 6, true, 975, 5};
    const int bw = 120, bh = 400;  // border width and height
    struct Case {
        LayoutRule rule;
        int client_w, client_h;
        int list_w, list_h, step;
    };
    const Case cases[] = {
        {bad, 9000, 1499, 8760, 900, (9000 + bw) / 6},
        {bad, 9000, 1500, 8760, 700, (9000 + bw) / 6},
        {bad, 4000, 3000, 5160, 2200, (5400 + bw) / 6},  // snaps to the least width
        {sent, 4000, 3000, 5160, 2200, 900},  // its basis leaves the border out
        {LayoutRule{9500, 8, false, 975, 7}, 100, 2000, 9260, 1200, (9500 + bw) / 8},
    };
    for (const Case& c : cases) {
        const FrameLayout l = frame_layout(c.rule, c.client_w + bw, c.client_h + bh, c.client_w, c.client_h);
        EXPECT_EQ(l.list, QRect(120, 120, c.list_w, c.list_h));
        EXPECT_EQ(l.window_height, bh + c.list_h + 800);
        EXPECT_EQ(l.button_top, 120 + c.list_h + 180);
        ASSERT_EQ(int(l.button_lefts.size()), c.rule.buttons);
        EXPECT_EQ(l.button_lefts[1], 2 * c.step - 487);
        // Laid out again at its own size, it stays.
        const FrameLayout again = frame_layout(c.rule, l.window_width, l.window_height, l.window_width - bw,
                                               l.window_height - bh);
        EXPECT_EQ(again.list, l.list);
        EXPECT_EQ(again.window_width, l.window_width);
        EXPECT_EQ(again.window_height, l.window_height);
    }
}
