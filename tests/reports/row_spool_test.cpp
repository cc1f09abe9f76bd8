// A report's body rows kept in a spool file: the pages read back from it, one at a time, are the
// pages of the same report kept in memory, and the file goes with the rows.
#include "twp/reports/paginator.h"
#include "twp/reports/row_spool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace reports;

namespace {

// What a page shows, a line a text or rule: a difference reads as the line that differs.
QStringList shown(const Page& p)
{
    QStringList out;
    for (const PlacedText& t : p.texts)
        out << QString("%1,%2 %3x%4%5%6 %7")
                   .arg(t.x)
                   .arg(t.y)
                   .arg(t.width)
                   .arg(t.height)
                   .arg(t.bold ? " bold" : "")
                   .arg(t.centred ? " centred" : "")
                   .arg(t.text);
    for (const PlacedLine& l : p.lines)
        out << QString("line %1-%2 at %3").arg(l.x1).arg(l.x2).arg(l.y);
    return out;
}

std::vector<QStringList> pages_of(const DocumentControl& c, int first, int last)
{
    std::vector<QStringList> pages;
    for_each_page(c.view(), c.rowHeight(), first, last, [&](int, const Page& p) {
        pages.push_back(shown(p));
        return true;
    });
    return pages;
}

// Enough rows of text that the spool outgrows its buffer and writes its file.
void many_rows(PrintControl& c, int rows)
{
    for (int i = 1; i <= rows; ++i)
        c.AddRow({QString("#0#%1").arg(i), QString("#3000#row %1 of a long report, Successful").arg(i)});
}

void headers(PrintControl& c)
{
    c.AddHeaderRow({"Sent Messages"});
    c.SetProperty(1, kAllColumns, kAlignPos, kCenterCenter, PageArea::Header);
    c.SetProperty(1, kAllColumns, kFontBold, true, PageArea::Header);
    c.AddHeaderRow({"#0#Recipient", "#3000#Status"});
    c.SetProperty(2, kAllColumns, kLineBottom, 1, PageArea::Header);
}

struct Case {
    const char* name;
    std::function<void(PrintControl&)> build;
};

const Case kCases[] = {
    {"an empty report", [](PrintControl& c) { headers(c); }},
    {"no header and one row", [](PrintControl& c) { c.AddRow({"#0#alone"}); }},
    {"long, with page breaks, one on the last row",
     [](PrintControl& c) {
         headers(c);
         many_rows(c, 3000);
         for (const int row : {1, 59, 60, 61, 200, 1999, 2000, 2999, 3000, 4000})
             c.SetPageBreak(row);
     }},
    {"looks set on the last row",
     [](PrintControl& c) {
         headers(c);
         many_rows(c, 2500);
         c.SetProperty(c.ActiveRow(), kAllColumns, kFontBold, true, PageArea::Body);
         c.SetProperty(c.ActiveRow(), kAllColumns, kAlignPos, kCenterCenter, PageArea::Body);
         c.SetProperty(c.ActiveRow(), kAllColumns, kLineBottom, 1, PageArea::Body);
     }},
    {"bold rows between plain ones, as the totals of groups",
     [](PrintControl& c) {
         headers(c);
         for (int i = 1; i <= 2500; ++i) {
             c.AddRow({QString("#0#Total: %1").arg(i), QString("#4000#%1").arg(i * 7)});
             c.SetProperty(c.ActiveRow(), kAllColumns, kFontBold, i % 3 == 0, PageArea::Body);
             if (i % 50 == 0)
                 c.SetPageBreak(c.ActiveRow());
         }
     }},
    {"looks set late on rows added long before",
     [](PrintControl& c) {
         many_rows(c, 2500);
         c.SetProperty(3, kAllColumns, kFontBold, true, PageArea::Body);
         c.SetProperty(3, kAllColumns, kLineBottom, 1, PageArea::Body);
         c.SetProperty(3, kAllColumns, kFontBold, false, PageArea::Body);
         c.SetProperty(1000, kAllColumns, kAlignPos, kCenterCenter, PageArea::Body);
         c.SetProperty(2600, kAllColumns, kFontBold, true, PageArea::Body);  // no such row
     }},
    {"a header row added after the body rows",
     [](PrintControl& c) {
         many_rows(c, 2500);
         headers(c);
         c.AddHeaderRow({"#0#late"});
     }},
    {"landscape paper",
     [](PrintControl& c) {
         c.setPrinter({"pdf", 9, 1});
         headers(c);
         many_rows(c, 2500);
     }},
    {"texts beyond ASCII and long texts",
     [](PrintControl& c) {
         headers(c);
         const QString longText = QString("a long message ").repeated(800);
         const QString lone = QString("lone ") + QChar(0xd800) + " surrogate";
         for (int i = 0; i < 400; ++i) {
             c.AddRow({"#0#Müller, café", "#3000#Ωμέγα 东京 \U0001F600", "#6000#" + longText});
             c.AddRow({"#0#" + lone, QString("#3000#") + QChar(0xff) + QChar(0x100), "#6000#"});
             c.AddRow({"no position", "", "#-200#left of the margin"});
         }
     }},
};

class SpooledDocument : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toLocal8Bit());
    }
    void TearDown() override
    {
        if (saved.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", saved);
    }
    // The files of this process open in the temporary folder (one without a name shows as its
    // folder's path followed by "/#<inode> (deleted)").
    int open_in_temp() const
    {
        int n = 0;
        const QString prefix = QFileInfo(temp.path()).canonicalFilePath() + "/";
        const QDir fds("/proc/self/fd");
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char target[4096];
            const ssize_t len = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
            if (len > 0 && QString::fromLocal8Bit(target, len).startsWith(prefix))
                ++n;
        }
        return n;
    }
    QStringList names_in_temp() const
    {
        return QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir temp;
    QByteArray saved;
};

}  // namespace

// Each page, laid out alone or with the rest, is the page of the report kept in memory, and the
// page count is the same; where the temporary folder cannot be written the rows stay in memory and
// the pages are the same still.
TEST_F(SpooledDocument, PagesReadBackAreThoseOfTheReportInMemory)
{
    for (const bool writable : {true, false}) {
        if (!writable)
            qputenv("TMPDIR", (temp.path() + "/absent").toLocal8Bit());
        for (const Case& k : kCases) {
            SCOPED_TRACE(testing::Message() << k.name << (writable ? "" : ", temporary folder absent"));
            DocumentControl memory(240);
            DocumentControl spooled(240, DocumentControl::Keep::Spooled);
            k.build(memory);
            k.build(spooled);
            ASSERT_EQ(spooled.ActiveRow(), memory.ActiveRow());
            if (memory.ActiveRow() > 2000) {
                EXPECT_EQ(spooled.spoolInFile(), writable);
            }
            memory.Preview(1);
            spooled.Preview(1);
            ASSERT_EQ(spooled.Pages(), memory.Pages());
            const std::vector<QStringList> whole = pages_of(memory, 1, memory.Pages());
            ASSERT_EQ(int(whole.size()), memory.Pages());
            EXPECT_EQ(pages_of(spooled, 1, spooled.Pages()), whole);
            for (int page = 1; page <= spooled.Pages(); ++page) {
                const std::vector<QStringList> alone = pages_of(spooled, page, page);
                ASSERT_EQ(alone.size(), 1u) << page;
                EXPECT_EQ(alone[0], whole[size_t(page - 1)]) << page;
            }
            const int mid = (spooled.Pages() + 1) / 2;
            EXPECT_EQ(pages_of(spooled, mid, spooled.Pages() + 5),
                      std::vector<QStringList>(whole.begin() + (mid - 1), whole.end()));
        }
    }
}

// The rows' file has no name in the temporary folder at any time, and is closed by ClearAll (a
// report built again, or let go) and with the control.
TEST_F(SpooledDocument, TheSpoolFileGoesWithTheRows)
{
    ASSERT_EQ(open_in_temp(), 0);
    {
        DocumentControl c(240, DocumentControl::Keep::Spooled);
        many_rows(c, 3000);
        ASSERT_TRUE(c.spoolInFile());
        EXPECT_EQ(open_in_temp(), 1);
        EXPECT_EQ(names_in_temp(), QStringList());
        c.ClearAll();
        EXPECT_EQ(open_in_temp(), 0);
        EXPECT_EQ(c.ActiveRow(), 0);
        many_rows(c, 3000);
        EXPECT_EQ(open_in_temp(), 1);
        DocumentControl moved = std::move(c);
        EXPECT_EQ(open_in_temp(), 1);
        EXPECT_EQ(moved.ActiveRow(), 3000);
    }
    EXPECT_EQ(open_in_temp(), 0);
    EXPECT_EQ(names_in_temp(), QStringList());
}

namespace {

// A row as a line of text, its looks and each item: a difference reads as the row that differs.
QString written(const Row& r)
{
    QString out = QString("%1%2%3").arg(r.bold ? "b" : "-", r.centred ? "c" : "-", r.line_bottom ? "l" : "-");
    for (const Item& it : r.items)
        out += QString(" %1:%2:%3").arg(it.x).arg(it.text.size()).arg(it.text);
    return out;
}

Row row_of(int i, const QString& text)
{
    Row r;
    r.bold = i % 3 == 0;
    r.centred = i % 5 == 0;
    r.line_bottom = i % 7 == 0;
    r.items = {{0, QString::number(i)}, {3000, text}};
    return r;
}

struct SpoolCase {
    const char* name;
    int rows;
    std::function<QString(int)> text;  // the text of row i
    int first;  // the row read from
    int taken;  // rows taken before the walk is stopped; -1: to the end
};

// Far more rows than the blocks read ahead hold at once, rows longer than a block, and texts whose
// ends fall at every place of a block.
const SpoolCase kSpoolCases[] = {
    {"short rows, from the first", 60000, [](int i) { return QString("row %1 of a long report").arg(i); }, 0, -1},
    {"short rows, from one in the middle", 60000, [](int i) { return QString("row %1").arg(i); }, 31111, -1},
    {"short rows, stopped in the middle", 60000, [](int i) { return QString("row %1").arg(i); }, 5, 40000},
    {"rows of growing length", 1500, [](int i) { return QString("x").repeated(i); }, 0, -1},
    {"rows longer than a block", 12,
     [](int i) { return (i % 2 ? QString("Ωμέγα ") : QString("plain ")).repeated(70000 + i); }, 1, -1},
};

}  // namespace

// Rows read back through the blocks read ahead are the rows appended, where they fall across blocks
// and whether the walk goes to the end or stops; the same where the temporary folder cannot be
// written and the rows stay in memory.
TEST_F(SpooledDocument, RowsReadBackAreTheRowsAppended)
{
    for (const bool writable : {true, false}) {
        if (!writable)
            qputenv("TMPDIR", (temp.path() + "/absent").toLocal8Bit());
        for (const SpoolCase& k : kSpoolCases) {
            SCOPED_TRACE(testing::Message() << k.name << (writable ? "" : ", temporary folder absent"));
            RowSpool spool;
            for (int i = 0; i < k.rows; ++i)
                spool.append(row_of(i, k.text(i)));
            ASSERT_EQ(spool.count(), k.rows);
            EXPECT_EQ(spool.inFile(), writable);
            // Read with one waiting for the blocks read ahead, and without.
            for (const bool wait : {true, false}) {
                int waits = 0;
                const std::function<void()> waiting = wait ? [&waits] { ++waits; } : std::function<void()>();
                int at = k.first;
                int mismatches = 0;
                const bool ended = spool.read(
                    k.first,
                    [&](const Row& r) {
                        if (written(r) != written(row_of(at, k.text(at))) && ++mismatches == 1)
                            ADD_FAILURE() << "row " << at << " reads " << written(r).left(200).toStdString();
                        ++at;
                        return k.taken < 0 || at - k.first < k.taken;
                    },
                    waiting);
                EXPECT_EQ(ended, k.taken < 0);
                EXPECT_EQ(at, k.taken < 0 ? k.rows : k.first + k.taken);
                EXPECT_EQ(mismatches, 0);
            }
        }
    }
}
