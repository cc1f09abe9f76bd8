// The end of a print (the PDF's fonts, its page tree and index) runs on a thread of its own while
// the windows go on painting their lists on this one, with the same font families: a report's
// pages, and a view's plain lines. Each case holds the end's first write until a list was painted
// here once more, so the two threads always overlap, and the file must come out whole.
//
// Under the sanitizers: scripts/sanitize builds this program with ThreadSanitizer or
// AddressSanitizer and runs it with hundreds or thousands of pages (TW_PRINT_STRESS_PAGES),
// offscreen and on a virtual display with the accessibility bridge on.
#include "platform/seams/clock.h"
#include "platform/seams/wait.h"
#include "tests/support/lib/system_tools.h"
#include "twp/core/ui/painting_end.h"
#include "twp/reports/report_document.h"
#include "twp/reports/ui/page_painter.h"
#include "twp/views/ui/print_target.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

using namespace reports;

int pages_wanted()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TW_PRINT_STRESS_PAGES", &ok);
    return ok && n > 0 ? n : 6;
}

QString run(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(twtest::systemTool(tool), args);
    p.waitForFinished(600000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A clock whose every look is 30 ms on from the last: the print's tick is due at every look.
class SteppingClock : public platform::Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 3, 5), QTime(9, 0)).addMSecs(m_ms); }
    qint64 monotonicMs() const override { return m_ms += 30; }

private:
    mutable qint64 m_ms = 1000000;
};

// Lists on this thread that scroll and paint every few milliseconds as the events run: a history
// table in the report's font and a log in the fixed-pitch font the views print in.
class PaintingLists {
public:
    PaintingLists()
    {
        m_table.setColumnCount(3);
        m_table.setRowCount(400);
        for (int r = 0; r < m_table.rowCount(); ++r)
            for (int c = 0; c < 3; ++c)
                m_table.setItem(r, c, new QTableWidgetItem(QStringLiteral("Grüße %1.%2 Ωμέγα Жж").arg(r).arg(c)));
        m_table.setFont(report_font());
        m_table.resize(500, 300);
        m_log.setColumnCount(1);
        m_log.setRowCount(400);
        for (int r = 0; r < m_log.rowCount(); ++r)
            m_log.setItem(r, 0, new QTableWidgetItem(QStringLiteral("12:00:%1 ATDT 5551234 CONNECT").arg(r)));
        m_log.setFont(QFont(QStringLiteral("Courier New"), 8));
        m_log.resize(400, 300);
        m_table.show();
        m_log.show();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { paint(); });
        m_timer.start(10);
    }

    // Painted at least once more from now on.
    void wait_for_a_paint()
    {
        std::unique_lock lock(m_mutex);
        const int seen = m_paints;
        m_painted.wait(lock, [&] { return m_paints > seen; });
    }
    int paints() const
    {
        const std::lock_guard lock(m_mutex);
        return m_paints;
    }

private:
    void paint()
    {
        for (QTableWidget* t : {&m_table, &m_log}) {
            t->scrollToItem(t->item(m_row % t->rowCount(), 0));
            t->viewport()->repaint();
        }
        ++m_row;
        {
            const std::lock_guard lock(m_mutex);
            ++m_paints;
        }
        m_painted.notify_all();
    }

    QTableWidget m_table;
    QTableWidget m_log;
    QTimer m_timer;
    int m_row = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_painted;
    int m_paints = 0;
};

// The PDF's file: its first write from another thread than this one (the end, put out aside)
// waits until the lists were painted here once more.
class HeldFile : public QFile {
public:
    HeldFile(const QString& path, PaintingLists& lists)
        : QFile(path), m_lists(lists), m_here(std::this_thread::get_id())
    {
    }
    bool held() const { return m_held; }

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        if (!m_held && std::this_thread::get_id() != m_here) {
            m_held = true;
            m_lists.wait_for_a_paint();
        }
        return QFile::writeData(data, len);
    }

private:
    PaintingLists& m_lists;
    std::thread::id m_here;
    bool m_held = false;  // read here once the end's thread was joined
};

// The PDF's file: a write from another thread than this one (the end, put out aside) waits
// until the gate is opened here, so a waiting function that opens it is sure to run while the
// end is out.
class GatedFile : public QFile {
public:
    explicit GatedFile(const QString& path) : QFile(path), m_here(std::this_thread::get_id()) {}
    void open_gate()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        if (std::this_thread::get_id() != m_here) {
            std::unique_lock lock(m_mutex);
            m_opened.wait(lock, [this] { return m_open; });
        }
        return QFile::writeData(data, len);
    }

private:
    std::thread::id m_here;
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

class PrintEndStress : public ::testing::Test {
protected:
    void SetUp() override { platform::setClock(&m_clock); }
    void TearDown() override { platform::setClock(nullptr); }

    SteppingClock m_clock;
    QTemporaryDir m_dir;
};

TEST_F(PrintEndStress, AReportsPdfEndsWholeWhileTheListsPaint)
{
    PaintingLists lists;
    const int pages = pages_wanted();
    DocumentControl doc;
    doc.AddHeaderRow({"#0#Title", "#6000#Übersicht"});
    // 60 rows a page at the report's row height on Letter.
    const int rows = pages * 60;
    for (int i = 1; i <= rows; ++i)
        doc.AddRow({QStringLiteral("#0#row %1").arg(i), QStringLiteral("#3000#Grüße, Ωμέγα, Жж")});
    doc.Preview(1);
    ASSERT_GE(doc.Pages(), pages);
    const QString pdf = m_dir.filePath(QStringLiteral("report.pdf"));
    HeldFile file(pdf, lists);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    {
        QPdfWriter writer(&file);
        const PaintEnd end = paint_pages(writer, doc.view(), 1, std::numeric_limits<int>::max(), [](double) {
            platform::do_events();
            return true;
        });
        EXPECT_EQ(end, PaintEnd::Painted);
    }
    file.close();
    EXPECT_TRUE(file.held());
    EXPECT_GT(lists.paints(), 0);
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch counted = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)\\n")).match(info);
    ASSERT_TRUE(counted.hasMatch()) << info.toStdString();
    EXPECT_EQ(counted.captured(1).toInt(), doc.Pages());
    const QString last = run(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-f"), counted.captured(1), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(last.contains(QRegularExpression(QStringLiteral("row %1\\s+Grüße, Ωμέγα, Жж").arg(rows))))
        << last.toStdString();
}

TEST_F(PrintEndStress, AViewsPrintedLinesEndWholeWhileTheListsPaint)
{
    PaintingLists lists;
    const QString pdf = m_dir.filePath(QStringLiteral("history.pdf"));
    HeldFile file(pdf, lists);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    int pages = 0;
    const int lines = pages_wanted() * 100;
    {
        QPdfWriter writer(&file);
        views::LinePrinter printer(writer, QStringLiteral("Courier New"), 6);
        for (int i = 1; i <= lines; ++i)
            printer.add(QStringLiteral("line %1 ATDT 5551234 Grüße Ωμέγα Жж").arg(i));
        pages = printer.pages();
        EXPECT_TRUE(printer.finish());
    }
    file.close();
    EXPECT_TRUE(file.held());
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages)))) << info.toStdString();
    const QString last = run(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-f"), QString::number(pages), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(last.contains(QStringLiteral("line %1 ATDT 5551234 Grüße Ωμέγα Жж").arg(lines))) << last.toStdString();
}

// The windows' waiting function fails while the end is out (an error of the system's, as a thread
// that could not be made would raise): the end is joined, done once, and the error reaches the
// caller with the file whole. Run in a child: a thread left behind ends the whole program.
TEST_F(PrintEndStress, AWaitThatFailsDuringTheEndLeavesItDoneOnceAndTheErrorWithTheCaller)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString pdf = m_dir.filePath(QStringLiteral("failed.pdf"));
    EXPECT_EXIT(
        {
            int code = 0;
            {
                GatedFile file(pdf);
                if (!file.open(QIODevice::WriteOnly))
                    std::_Exit(4);
                QPdfWriter writer(&file);
                QPainter p(&writer);
                p.drawText(100, 100, QStringLiteral("Grüße"));
                writer.newPage();
                p.drawText(100, 100, QStringLiteral("Ωμέγα"));
                try {
                    core::end_painting(p, [&file] {
                        file.open_gate();
                        throw std::system_error(std::make_error_code(std::errc::io_error));
                    });
                    code = 1;  // the error was lost
                } catch (const std::system_error&) {
                }
                if (p.isActive())
                    code = 2;
            }
            // The file is whole: the end ran once, and only once.
            if (code == 0
                && !run(QStringLiteral("pdfinfo"), {pdf})
                        .contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))))
                code = 3;
            // The child left by _Exit takes its own folder with it.
            m_dir.remove();
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
