// The report options dialogs offscreen, driven by key presses and clicks as a user drives them:
// their layouts, refusals and outputs (a report text file, a PDF through the printer dialog, the
// preview), and the report sent as a message.
#include "platform/db/database.h"
#include "platform/seams/clock.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "twp/reports/ui/frm_pp.h"
#include "twp/reports/ui/frm_recipient_list.h"
#include "twp/reports/ui/frm_reports.h"
#include "twp/reports/ui/frm_send_report.h"
#include "twp/reports/ui/pick_list.h"
#include "twp/reports/ui/preview_control.h"
#include "twp/reports/ui/report_run.h"
#include "twp/schema/create_database.h"
#include "tests/support/lib/system_tools.h"
#include "tests/support/main/reader_tellings.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace reports;

namespace {

QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(twtest::systemTool(program), args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A radio button or check box chosen as a user does from the keyboard.
void choose(QAbstractButton* b)
{
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Space);
}

// Screenshots for a person to look at, when TWP_SHOT_DIR names a folder.
void shot(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("TWP_SHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + "/" + name + ".png");
}

class ReportDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setEndProgramThrows(true);
        platform::setPrompter(&prompts);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        clock.set(at(2024, 3, 5, 18, 30));
        platform::setClock(&clock);
        ASSERT_TRUE(dir.isValid());
        schema::CreateNewGlobalDatabase(dir.path() + "/twp.mdb");
        db = platform::db::Database::open(dir.path() + "/twp.mdb");
        for (const char* t : {"tw_carriers", "tw_recipients", "tw_groups", "tw_messages"})
            db->execute(QString("DELETE FROM %1").arg(t));
        db->execute("insert into tw_carriers (tw_name, tw_dial_type) values ('Mail', 'eml'), ('Pager.Net', 'tap')");
        db->execute(
            "insert into tw_recipients (tw_name, tw_full_name, tw_carrier, tw_id, tw_priority, tw_group, tw_ad_hoc) "
            "values ('bob', 'Bob Smith', 'Mail', 'bob@example.com', 5, false, false), "
            "('ann', 'Ann O''Neil', 'Pager.Net', '111', 3, false, false), "
            "('sales', 'Sales', '', '', 0, true, false), ('zed', 'Zed', 'Mail', 'z@example.com', 1, false, true)");
        for (int i = 0; i < 3; ++i)
            db->execute(
                "insert into tw_messages (tw_recipient, tw_carrier, tw_pin, tw_message, tw_date_time_requested, "
                "tw_date_time_sent, tw_sent, tw_error) values ('bob', 'Mail', 'bob@example.com', ?, ?, ?, true, ?)",
                {QString("message %1").arg(i), at(2024, 3, 5, 8 + i), at(2024, 3, 5, 8 + i, 1), i == 2});
        saved_chooser = printer_chooser();
        saved_file_chooser = save_file_chooser();
        // No test may reach a real modal dialog.
        printer_chooser() = [](QPrinter&, QWidget*) {
            ADD_FAILURE() << "the printer dialog was not expected";
            return false;
        };
        save_file_chooser() = [](QWidget*, const QString&) {
            ADD_FAILURE() << "the file dialog was not expected";
            return QString();
        };
    }
    void TearDown() override
    {
        platform::setEndProgramThrows(false);
        printer_chooser() = saved_chooser;
        save_file_chooser() = saved_file_chooser;
        preview_shown() = nullptr;
        platform::setPrompter(nullptr);
        platform::setClock(nullptr);
        QLocale::setDefault(QLocale::c());
    }
    QStringList boxes() const
    {
        QStringList out;
        for (const platform::PromptRequest& r : prompts.shown())
            out << r.title + ": " + r.text;
        return out;
    }
    // The printer dialog answered with "Print to File (PDF)" at `pdf`, in the paper and
    // orientation given.
    void print_to_pdf(const QString& pdf, QPageSize::PageSizeId paper = QPageSize::Letter,
                      QPageLayout::Orientation orientation = QPageLayout::Portrait)
    {
        printer_chooser() = [=](QPrinter& p, QWidget*) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            p.setPageSize(QPageSize(paper));
            p.setPageOrientation(orientation);
            return true;
        };
    }

    QTemporaryDir dir;
    platform::FakeClock clock;
    platform::ScriptedPrompter prompts;
    std::unique_ptr<platform::db::Database> db;
    PrinterChooser saved_chooser;
    SaveFileChooser saved_file_chooser;
};

}  // namespace

TEST_F(ReportDialogs, EachReportTypeLaysTheDialogOut)
{
    struct Case {
        int type;
        const char* caption;
        const char* label;  // empty: the list is hidden
        bool period, level, filter, zero, breaks, send;
        int entries;
    } cases[] = {
        {1, "Sent Messages", "Recipient(s)", true, true, true, true, true, true, 5},
        {2, "Sent Messages", "", true, true, true, false, true, true, 0},
        {3, "Sent Messages", " Carrier(s)", true, true, true, true, true, true, 3},
        {11, "Scheduled Messages", "Recipient(s)", false, false, false, false, true, false, 5},
        {12, "Scheduled Messages", "", false, false, false, false, false, false, 0},
        {13, "Scheduled Messages", " Carrier(s)", false, false, false, false, true, false, 3},
        {21, "Statistics", "Recipient(s)", true, false, true, false, false, false, 5},
        {22, "Statistics", "", true, false, true, false, false, false, 0},
        {23, "Statistics", " Carrier(s)", true, false, true, false, false, false, 3},
    };
    for (const Case& k : cases) {
        frmReports d(*db, k.type, nullptr);
        d.show();
        SCOPED_TRACE(k.type);
        EXPECT_EQ(d.windowTitle(), k.caption);
        const bool list = *k.label != 0;
        EXPECT_EQ(d.lstRecipients->isVisible(), list);
        if (list) {
            EXPECT_EQ(d.lblRecipient->text(), k.label);
            EXPECT_EQ(d.lstRecipients->count(), k.entries);
            EXPECT_EQ(d.lstRecipients->item(0)->text(), "(ALL)");
            EXPECT_TRUE(d.lstRecipients->item(0)->isSelected());
            EXPECT_EQ(d.lblRecipient->buddy(), d.lstRecipients);
        }
        EXPECT_EQ(d.dtpStartDate->isVisible(), k.period);
        EXPECT_EQ(d.optSummary->isVisible(), k.level);
        EXPECT_EQ(d.optGood->isVisible(), k.filter);
        EXPECT_EQ(d.chkZero->isVisible(), k.zero);
        EXPECT_EQ(d.chkPageBreaks->isVisible(), k.breaks);
        EXPECT_EQ(d.optSend->isVisible(), k.send);
        if (k.period) {
            EXPECT_EQ(QDateTime(d.dtpStartDate->date(), d.dtpStartTime->time()), at(2024, 3, 5));
            EXPECT_EQ(QDateTime(d.dtpEndDate->date(), d.dtpEndTime->time()), at(2024, 3, 5, 18, 30));
        }
        shot(&d, QString("frmReports_%1").arg(k.type));
    }
}

TEST_F(ReportDialogs, ApplyRefusesAnEmptyPickAndABlankPathAndKeepsTheOptions)
{
    frmReports d(*db, 1, nullptr);
    d.show();
    d.lstRecipients->setFocus();
    QTest::keyClick(d.lstRecipients, Qt::Key_Space);  // "(ALL)" unpicked
    ASSERT_FALSE(d.lstRecipients->any_selected());
    QTest::keyClick(&d, Qt::Key_Return);
    EXPECT_EQ(boxes(), QStringList{"Can't Generate Report: No recipients were selected"});

    frmReports c(*db, 13, nullptr);
    c.show();
    c.lstRecipients->setFocus();
    QTest::keyClick(c.lstRecipients, Qt::Key_Space);
    QTest::mouseClick(c.btnPrint, Qt::LeftButton);
    EXPECT_EQ(boxes().last(), "Can't Generate Report: No carriers were selected");

    frmReports s(*db, 22, nullptr);
    s.show();
    choose(s.optSave);
    EXPECT_TRUE(s.txtSaveTo->isEnabled());
    EXPECT_FALSE(s.chkPreview->isEnabled());
    s.txtSaveTo->setFocus();
    QTest::keyClicks(s.txtSaveTo, "   ");
    QTest::keyClick(s.txtSaveTo, Qt::Key_Return);
    EXPECT_EQ(boxes().last(), "Can't Generate Report: No file name was specified");
    EXPECT_TRUE(s.isVisible());
    EXPECT_EQ(s.txtSaveTo->text(), "   ");
}

TEST_F(ReportDialogs, TheOutputFollowsTheOptionHoweverItChanges)
{
    frmReports statistics(*db, 22, nullptr);
    frmRecipientList list(*db, 33, nullptr);
    const struct {
        QDialog* dialog;
        QRadioButton* print;
        QRadioButton* save;
        QLineEdit* path;
        QPushButton* browse;
        QCheckBox* preview;
    } cases[] = {
        {&statistics, statistics.optPrint, statistics.optSave, statistics.txtSaveTo, statistics.btnBrowse,
         statistics.chkPreview},
        {&list, list.optPrint, list.optSave, list.txtSaveTo, list.btnBrowse, list.chkPreview},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog->windowTitle().toStdString());
        c.dialog->show();
        // A screen reader's toggle action changes the option without a click.
        QAccessibleInterface* save = QAccessible::queryAccessibleInterface(c.save);
        ASSERT_NE(save, nullptr);
        ASSERT_NE(save->actionInterface(), nullptr);
        save->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        ASSERT_TRUE(c.save->isChecked());
        EXPECT_TRUE(c.path->isEnabled());
        EXPECT_TRUE(c.browse->isEnabled());
        EXPECT_FALSE(c.preview->isEnabled());
        // So does the program.
        c.print->setChecked(true);
        EXPECT_FALSE(c.path->isEnabled());
        EXPECT_FALSE(c.browse->isEnabled());
        EXPECT_TRUE(c.preview->isEnabled());
        c.save->setChecked(true);
        EXPECT_TRUE(c.path->isEnabled());
    }
    // Apply takes the file box the option enabled.
    statistics.txtSaveTo->setText(dir.path() + "/stats.txt");
    QTest::mouseClick(statistics.btnPrint, Qt::LeftButton);
    EXPECT_EQ(boxes(), QStringList{"File Saved: The file has been written"});
}

TEST_F(ReportDialogs, SaveWritesTheFileAndAnUnwritablePathSaysSoOnce)
{
    frmReports d(*db, 22, nullptr);
    d.show();
    choose(d.optSave);
    const QString path = dir.path() + "/stats.txt";
    d.txtSaveTo->setFocus();
    QTest::keyClicks(d.txtSaveTo, path);
    QTest::keyClick(d.txtSaveTo, Qt::Key_Return);
    EXPECT_EQ(boxes(), QStringList{"File Saved: The file has been written"});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith(
        "\"Statistics Report - 3/5/24 12:00:00 AM to 3/5/24 6:30:00 PM\"\r\n\"\"\r\n\"Throughput\"\r\n"));
    EXPECT_TRUE(bytes.contains("\"Total messages:\",\" 3\"\r\n\"Successful:\",\" 2\"\r\n"));
    // The keyboard focus is back where the user left it, for the next Apply.
    EXPECT_EQ(d.focusWidget(), d.txtSaveTo);

    prompts.clear();
    d.txtSaveTo->clear();
    QTest::keyClicks(d.txtSaveTo, dir.path() + "/no/such/folder.txt");
    QTest::keyClick(d.txtSaveTo, Qt::Key_Return);
    EXPECT_EQ(boxes(),
              QStringList{"File Not Saved: The report could not be written to " + dir.path()
                          + "/no/such/folder.txt: The folder does not exist."});
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ReportDialogs, BrowseProposesReportTxtAndCancelKeepsThePath)
{
    frmRecipientList d(*db, 33, nullptr);
    d.show();
    choose(d.optSave);
    QString proposed;
    save_file_chooser() = [&](QWidget*, const QString& p) {
        proposed = p;
        return QString("/chosen/report.txt");
    };
    QTest::mouseClick(d.btnBrowse, Qt::LeftButton);
    EXPECT_TRUE(proposed.endsWith("report.txt"));
    EXPECT_EQ(d.txtSaveTo->text(), "/chosen/report.txt");
    save_file_chooser() = [](QWidget*, const QString&) { return QString(); };
    QTest::mouseClick(d.btnBrowse, Qt::LeftButton);
    EXPECT_EQ(d.txtSaveTo->text(), "/chosen/report.txt");
    EXPECT_TRUE(d.isEnabled());
}

TEST_F(ReportDialogs, PrintWithoutPreviewWritesThePdfOfItsPages)
{
    const QString pdf = dir.path() + "/report.pdf";
    print_to_pdf(pdf, QPageSize::A4, QPageLayout::Landscape);
    frmReports d(*db, 1, nullptr);
    d.show();
    d.chkPreview->setChecked(false);
    d.chkPageBreaks->setChecked(true);  // three recipient pages and the total's
    QTest::mouseClick(d.btnPrint, Qt::LeftButton);
    EXPECT_EQ(boxes(), QStringList{"Report Printed: The report has been sent to the printer"});
    const QString info = run("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains("(A4)")) << info.toStdString();
    EXPECT_TRUE(info.contains("842 x 595")) << info.toStdString();
    const QString page1 = run("pdftotext", {"-f", "1", "-l", "1", "-layout", pdf, "-"});
    EXPECT_TRUE(page1.contains("Sent Message Report - By Recipient - 3/5/24 12:00:00 AM to 3/5/24 6:30:00 PM"));
    EXPECT_TRUE(page1.contains("Bob Smith bob@example.com"));
    EXPECT_TRUE(page1.contains("message 1"));
    EXPECT_TRUE(page1.contains("Bob Smith Total: 3"));
    const QString page2 = run("pdftotext", {"-f", "2", "-l", "2", "-layout", pdf, "-"});
    EXPECT_TRUE(page2.contains("Report for recipients: all recipients"));
    EXPECT_TRUE(page2.contains("Total Messages: 3"));
    EXPECT_FALSE(page2.contains("message 1"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ReportDialogs, CancelInThePrinterDialogEndsQuietly)
{
    printer_chooser() = [](QPrinter&, QWidget*) { return false; };
    frmReports d(*db, 2, nullptr);
    d.show();
    QTest::mouseClick(d.btnPrint, Qt::LeftButton);
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_TRUE(d.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ReportDialogs, PreviewShowsThePagesAndClosingLeavesTheDialogReady)
{
    print_to_pdf(dir.path() + "/unused.pdf");
    int shown = 0;
    preview_shown() = [&](QWidget* w) {
        ++shown;
        QTimer::singleShot(0, w, [w] {
            auto* pp = qobject_cast<frmPP*>(w);
            ASSERT_NE(pp, nullptr);
            EXPECT_EQ(pp->windowTitle(), "Print Preview");
            EXPECT_EQ(pp->SGP->pageCount(), 1);
            // It opens on the pages; Tab walks the tools, read by their plain names, and back to
            // the pages.
            QApplication::setActiveWindow(pp);
            QStringList heard;
            for (int i = 0; i < 9; ++i) {
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
                heard << (a ? a->text(QAccessible::Name) : QString("(nothing)"));
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : pp, Qt::Key_Tab);
            }
            EXPECT_EQ(heard,
                      (QStringList{"Report pages", "Print", "Previous Page", "Next Page", "Zoom In", "Zoom Out",
                                   "Fit Width", "Close", "Report pages"}));
            shot(pp, "frmPP");
            QTest::keyClick(pp, Qt::Key_Escape);
        });
    };
    frmReports d(*db, 22, nullptr);
    d.show();
    QTest::mouseClick(d.btnPrint, Qt::LeftButton);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(d.isEnabled());
    QTest::mouseClick(d.btnPrint, Qt::LeftButton);  // ready for another Apply
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(ReportDialogs, TheListDialogNamesItsCheckBoxByList)
{
    struct Case {
        int type;
        const char* caption;
        const char* label;
        const char* check;  // empty: hidden
        int entries;
    } cases[] = {
        {31, "Recipient List", "Recipient(s)", "", 4},
        {32, "Group List", "  Group(s)", "Members", 2},
        {33, "Carrier List", "  Carrier(s)", "Recipients", 3},
    };
    for (const Case& k : cases) {
        frmRecipientList d(*db, k.type, nullptr);
        d.show();
        EXPECT_EQ(d.windowTitle(), k.caption);
        EXPECT_EQ(d.lblRecipient->text(), k.label);
        EXPECT_EQ(d.chkRecipients->isVisible(), *k.check != 0);
        if (*k.check) {
            EXPECT_EQ(d.chkRecipients->text(), k.check);
        }
        EXPECT_EQ(d.lstRecipients->count(), k.entries);
        EXPECT_EQ(d.btnPrint->text(), "Print");
        EXPECT_TRUE(d.optSummary->isChecked());
        EXPECT_TRUE(d.optPrint->isChecked());
        shot(&d, QString("frmRecipientList_%1").arg(k.type));
    }
}

TEST_F(ReportDialogs, TheListDialogWritesItsFileAtTheLevelChosen)
{
    frmRecipientList d(*db, 32, nullptr);
    d.show();
    choose(d.optDetail);
    choose(d.optSave);
    EXPECT_TRUE(d.optDetail->isChecked());  // the two option groups do not clear each other
    EXPECT_FALSE(d.chkPreview->isEnabled());
    const QString path = dir.path() + "/groups.txt";
    d.txtSaveTo->setFocus();
    QTest::keyClicks(d.txtSaveTo, path);
    QTest::keyClick(d.txtSaveTo, Qt::Key_Return);
    EXPECT_EQ(boxes(), QStringList{"File Saved: The file has been written"});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(),
              QByteArray("\"Group List - 3/5/24 6:30:00 PM\"\r\n\"\"\r\n\"Description\",\"Short Name\",\"On-Call\"\r\n"
                         "\"Sales\",\"sales\",\"False\"\r\n"));
}

TEST_F(ReportDialogs, SendQueuesTheReportForThePickedRecipients)
{
    frmReports d(*db, 1, nullptr);
    d.show();
    choose(d.optSend);
    EXPECT_FALSE(d.optTotals->isEnabled());
    EXPECT_FALSE(d.txtSaveTo->isEnabled());
    frmSendReport send(*db, d.options(), &d, nullptr);
    send.show();
    ASSERT_EQ(send.lstRecipients->topLevelItemCount(), 2);  // the recipients of the mail carrier
    EXPECT_EQ(send.lstRecipients->topLevelItem(0)->text(0), "bob");
    EXPECT_EQ(send.lstRecipients->topLevelItem(0)->text(2), " 5");
    shot(&send, "frmSendReport");
    QTest::mouseClick(send.btnSend, Qt::LeftButton);
    EXPECT_EQ(boxes(), QStringList{"No Recipient: You must select a recipient to send the message to."});
    send.lstRecipients->setFocus();
    send.lstRecipients->topLevelItem(0)->setSelected(true);
    send.lstRecipients->topLevelItem(1)->setSelected(true);
    QTest::keyClick(&send, Qt::Key_Return);
    EXPECT_EQ(boxes().last(), "Report Queued: The report has been queued to be sent");
    EXPECT_FALSE(send.isVisible());
    // Read back independently of the program.
    const QString rows = run("sqlite3",
                             {dir.path() + "/twp.mdb",
                              "select tw_recipient, tw_transaction, tw_sent, tw_scheduled, tw_priority, "
                              "substr(tw_message, 1, 37) from tw_messages where tw_transaction > 0 "
                              "order by tw_message_id"});
    const QString n = QString::number(send.transaction());
    EXPECT_EQ(rows,
              "bob|" + n
                  + "|0|0|5|Sent Message Report - By Recipient - \n"
                    "zed|"
                  + n + "|0|0|1|Sent Message Report - By Recipient - \n");
}

// The report window draws the page it shows, one at a time: a long report pages on without its
// pages drawn ahead, and each page shows its own rows. It opens on the pages, not on Print: a
// screen reader hears the page shown and the count, kept as the pages turn, and an Enter typed a
// moment late (meant for the Stop of the window before) prints nothing.
TEST(ReportWindow, PagesOnDrawingOnlyThePageShown)
{
    QPrinter printer;
    PreviewControl control(printer);
    control.AddHeaderRow({"Title"});
    for (int i = 1; i <= 150; ++i)
        control.AddRow({QString("#0#row %1").arg(i)});
    twtest::ReaderTellings reader;
    frmPP window(control, nullptr);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(window.SGP->pageCount(), 3);
    EXPECT_EQ(window.SGP->currentPage(), 1);
    ASSERT_EQ(QApplication::focusWidget(), window.SGP);
    QAccessibleInterface* pages = QAccessible::queryAccessibleInterface(window.SGP);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->text(QAccessible::Name), "Report pages");
    EXPECT_EQ(reader.told(), QStringList{"Page 1 of 3"});
    for (const auto& enter : {std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_Enter, Qt::KeypadModifier}})
        QTest::keyClick(QApplication::focusWidget(), enter.first, enter.second);
    EXPECT_TRUE(control.printed().empty());
    EXPECT_TRUE(window.isVisible());
    const QImage first = window.SGP->widget()->grab().toImage();
    QTest::keyClick(&window, Qt::Key_PageDown);
    EXPECT_EQ(window.SGP->currentPage(), 2);
    EXPECT_EQ(reader.told().last(), "Page 2 of 3");
    const QImage second = window.SGP->widget()->grab().toImage();
    EXPECT_NE(first, second);
    QTest::keyClick(&window, Qt::Key_PageDown);
    QTest::keyClick(&window, Qt::Key_PageDown);
    EXPECT_EQ(window.SGP->currentPage(), 3);  // the last page stays
    EXPECT_EQ(reader.told().last(), "Page 3 of 3");
    EXPECT_EQ(reader.count("Page 3 of 3"), 1);  // the last page stays: nothing new to tell
    QTest::keyClick(&window, Qt::Key_PageUp);
    EXPECT_EQ(window.SGP->currentPage(), 2);
    EXPECT_EQ(window.SGP->widget()->grab().toImage(), second);
    // The page is not blank: the rows are drawn in black on white.
    bool ink = false;
    for (int y = 0; y < second.height() && !ink; ++y)
        for (int x = 0; x < second.width() && !ink; ++x)
            ink = qGray(second.pixel(x, y)) < 100;
    EXPECT_TRUE(ink);
    // Rows added since (the count as a new preview lays it out) are told as well.
    for (int i = 151; i <= 250; ++i)
        control.AddRow({QString("#0#row %1").arg(i)});
    control.Preview(window.SGP->currentPage());
    EXPECT_EQ(window.SGP->pageCount(), 5);
    EXPECT_EQ(reader.told().last(), "Page 2 of 5");
    EXPECT_TRUE(pages->text(QAccessible::Description).isEmpty());
    EXPECT_TRUE(control.printed().empty());
}

namespace {

// A clock whose every look is 30 ms on from the last: a print asks between its pages whether to
// go on.
class SteppingClock : public platform::Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 3, 5), QTime(9, 0)).addMSecs(m_ms); }
    qint64 monotonicMs() const override { return m_ms += 30; }

private:
    mutable qint64 m_ms = 1000000;
};

}  // namespace

// Stop heard in the middle of a page ends the print once that page is drawn whole: the windows
// answer between the texts of a page, and no page is left half printed.
TEST(ReportWindow, AStopHeardWithinAPageEndsThePrintWithThatPageWhole)
{
    SteppingClock clock;  // every text takes longer than the windows may wait
    platform::setClock(&clock);
    DocumentControl doc;
    doc.AddHeaderRow({"Title"});
    for (int i = 1; i <= 300; ++i)
        doc.AddRow({QString("#0#row %1").arg(i)});
    QTemporaryDir dir;
    const QString pdf = dir.path() + "/pages.pdf";
    int asked = 0;
    {
        QPdfWriter writer(pdf);
        EXPECT_EQ(paint_pages(writer, doc.view(), 1, 5, [&](double) { return ++asked < 3; }), PaintEnd::Stopped);
    }
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(run("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+1\\n")));
    const QString text = run("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(text.contains(QRegularExpression("\\brow 60\\b"))) << text.toStdString();
    EXPECT_FALSE(text.contains("row 61"));
    platform::setClock(nullptr);
}

// A report printed to a PDF file is put in the file's place only when whole: one stopped between
// its pages leaves no file, nor a file under another name, and a file already there as it was.
TEST(ReportWindow, AStoppedPdfLeavesNoPartOfTheReport)
{
    SteppingClock clock;
    platform::setClock(&clock);
    struct Case {
        const char* name;
        bool there;  // a file at the path before
        bool stop;
    } cases[] = {
        {"stopped, no file before", false, true},
        {"stopped, a file before", true, true},
        {"whole, a file before", true, false},
        {"whole, no file before", false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QTemporaryDir dir;
        const QString pdf = dir.path() + "/report.pdf";
        if (k.there) {
            QFile before(pdf);
            ASSERT_TRUE(before.open(QIODevice::WriteOnly));
            before.write("the report printed before");
        }
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        PreviewControl control(printer);
        control.AddHeaderRow({"Title"});
        for (int i = 1; i <= 300; ++i)
            control.AddRow({QString("#0#row %1").arg(i)});
        int asked = 0;
        control.setTick([&](double) { return ++asked < 2 || !k.stop; });
        control.Preview(1);
        control.PrintDoc(1, control.Pages());
        EXPECT_EQ(control.lastPrintStopped(), k.stop);
        EXPECT_FALSE(control.lastPrintFailed());
        EXPECT_GE(asked, k.stop ? 2 : 1);
        EXPECT_EQ(printer.outputFileName(), pdf);
        const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(left, (k.stop && !k.there) ? QStringList() : QStringList{"report.pdf"});
        QFile after(pdf);
        if (k.stop && k.there) {
            ASSERT_TRUE(after.open(QIODevice::ReadOnly));
            EXPECT_EQ(after.readAll(), "the report printed before");
        } else if (!k.stop) {
            const QString info = run("pdfinfo", {pdf});
            EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+5\\n"))) << info.toStdString();
            EXPECT_EQ(after.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        }
    }
    platform::setClock(nullptr);
}

namespace {

// The bytes of a PDF file but for the two that differ from one writing to the next: the moment it
// was made and its identifier.
QByteArray pdf_without_stamps(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromLatin1(f.readAll());
    text.replace(QRegularExpression("/CreationDate \\(D:[^)]*\\)"), "/CreationDate ()");
    text.replace(QRegularExpression("/ID \\[[^\\]]*\\]"), "/ID []");
    return text.toLatin1();
}

}  // namespace

// The end of a print (the file's fonts, its page tree and index) is put out on a thread of its own
// while the windows answer, or here when nothing is to answer meanwhile: the file is the same
// either way, whole, with its fonts and every page.
TEST(ReportWindow, APdfEndedAsideIsTheFileEndedHere)
{
    SteppingClock clock;
    platform::setClock(&clock);
    QTemporaryDir dir;
    QByteArray written[2];
    for (const bool aside : {true, false}) {
        SCOPED_TRACE(aside ? "ended aside" : "ended here");
        const QString pdf = dir.filePath(aside ? "aside.pdf" : "here.pdf");
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        PreviewControl control(printer);
        control.AddHeaderRow({"#0#Title", "#6000#Übersicht"});
        control.SetProperty(1, -1, kFontBold, true, PageArea::Header);
        for (int i = 1; i <= 300; ++i) {
            control.AddRow({QString("#0#row %1").arg(i), "#3000#Grüße, Ωμέγα"});
            if (i % 100 == 0)
                control.SetProperty(i, -1, kFontBold, true, PageArea::Body);
        }
        control.SetPageBreak(120);
        int asked = 0;
        if (aside)
            control.setTick([&asked](double) {
                ++asked;
                return true;
            });
        control.Preview(1);
        control.PrintDoc(1, control.Pages());
        EXPECT_FALSE(control.lastPrintStopped());
        EXPECT_FALSE(control.lastPrintFailed());
        EXPECT_EQ(asked > 0, aside);
        const QString info = run("pdfinfo", {pdf});
        EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+5\\n"))) << info.toStdString();
        const QString text = run("pdftotext", {"-layout", pdf, "-"});
        EXPECT_TRUE(text.contains(QRegularExpression("row 300\\s+Grüße, Ωμέγα"))) << text.toStdString();
        EXPECT_TRUE(text.contains("Übersicht"));
        written[aside ? 0 : 1] = pdf_without_stamps(pdf);
    }
    EXPECT_FALSE(written[0].isEmpty());
    EXPECT_TRUE(written[0] == written[1]);
    platform::setClock(nullptr);
}

// A report that cannot be written to its PDF file says so, as before its end was put out aside:
// with the file's place taken by a folder it fails once the end is out, and in a folder that is
// not there before anything is drawn. Nothing of the report is left behind.
// A PDF that cannot be written is refused before a byte of it is, and the box says which file and
// why: another user's link in its place in a folder every user may write (as /tmp) leads nowhere.
TEST_F(ReportDialogs, APdfThatCannotBeWrittenSaysTheReportWasNotPrintedAndWhy)
{
    struct Case {
        const char* name;
        const char* path;
        bool folderThere;  // a folder at the path itself
        bool anothersLink;  // another user's link at the path, in a folder every user may write
        const char* why;  // after "<path> could not be written: "; empty: the link's refusal
    } cases[] = {
        {"the file's place taken by a folder", "taken.pdf", true, false, "Is a directory"},
        {"a folder that is not there", "missing/report.pdf", false, false, "No such file or directory"},
        {"another user's link in a folder every user may write", "report.pdf", false, true, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.anothersLink && ::geteuid() != 0) {
            std::cout << "[ SKIPPED  ] " << k.name << ": making a link of another user needs root\n";
            continue;
        }
        QTemporaryDir out;
        const QString pdf = out.filePath(k.path), theirs = dir.filePath("theirs.pdf");
        if (k.folderThere) {
            ASSERT_TRUE(QDir(out.path()).mkdir(k.path));
        }
        QString why = pdf + " could not be written: " + k.why;
        if (k.anothersLink) {
            QFile f(theirs);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the user's own file");
            f.close();
            ASSERT_TRUE(QFile::link(theirs, pdf));
            ASSERT_EQ(::lchown(QFile::encodeName(pdf).constData(), ::geteuid() == 1002 ? 1001 : 1002, gid_t(-1)), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(out.path()).constData(), 01777), 0);
            why += pdf + " is a symbolic link that another user made in " + out.path()
                + ", a folder every user may write; it is not followed. Remove the link or choose another name.";
        }
        print_to_pdf(pdf);
        prompts.clear();
        frmReports d(*db, 1, nullptr);
        d.show();
        d.chkPreview->setChecked(false);
        QTest::mouseClick(d.btnPrint, Qt::LeftButton);
        EXPECT_EQ(boxes(), QStringList{"Report Not Printed: The report could not be printed: " + why});
        EXPECT_EQ(QFileInfo(pdf).isDir(), k.folderThere);
        EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
                  k.folderThere || k.anothersLink ? QStringList{k.path} : QStringList());
        if (k.anothersLink) {
            QFile f(theirs);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), "the user's own file");
        }
        EXPECT_TRUE(d.isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}
