// The activity log window over a log file and the activity monitor over the engine's lines.
#include "views_fixture.h"

#include "twp/core/ui/window_procs.h"
#include "twp/views/monitor_lines.h"
#include "twp/views/ui/frm_find.h"
#include "twp/views/ui/frm_monitor.h"
#include "twp/views/ui/modem_log_form.h"
#include "twp/views/ui/print_target.h"
#include "tests/support/lib/system_tools.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPdfWriter>
#include <QPushButton>
#include <QStringListModel>

using namespace views;
using views_test::ViewsDb;

namespace {

void write_log(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

TEST_F(ViewsDb, ActivityLogShowsPrintsCopiesAndPurgesTheLog)
{
    // The engine's log under an older installation's lower-case name.
    const QString log = dir.path() + "/twp.log";
    write_log(log, "1/12/2024 9:00:00 AM  Engine started\r\n1/12/2024 9:00:05 AM  Sent <13> to bob\r\n");
    modem_log_form* w = open<modem_log_form>();
    EXPECT_EQ(w->windowTitle(), "Activity Log");
    EXPECT_EQ(w->lines()->stringList(),
              QStringList({"1/12/2024 9:00:00 AM  Engine started", "1/12/2024 9:00:05 AM  Sent <13> to bob"}));
    EXPECT_TRUE(w->log_list->selectionModel()->selectedIndexes().isEmpty());
    w->grab().save(QString(TW_BUILD_DIR) + "/modem_log_form.png");

    w->Command3->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "1/12/2024 9:00:00 AM  Engine started\r\n1/12/2024 9:00:05 AM  Sent <13> to bob\r\n");

    // Print takes the file as it is on disk now, under its heading.
    write_log(log, "first line\r\nsecond line\r\nthird line written since\r\n");
    const QString pdf = dir.path() + "/log.pdf";
    set_printer_chooser([&](QWidget*) { return std::make_unique<QPdfWriter>(pdf); });
    w->Command1->click();
    set_printer_chooser(nullptr);
    QProcess p;
    p.start(twtest::systemTool("pdftotext"), {"-layout", pdf, "-"});
    p.waitForFinished(30000);
    const QString printed = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(printed.contains("Communication Log")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("third line written since")) << printed.toStdString();

    // Find over the lines.
    QTest::mouseClick(w->btnFind, Qt::LeftButton);
    frmFind* f = frmFind::current();
    ASSERT_TRUE(f);
    QTest::keyClicks(f->txtFind, "SENT <13>");
    QTest::keyClick(f->txtFind, Qt::Key_Return);
    ASSERT_EQ(w->log_list->selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(w->log_list->selectionModel()->selectedIndexes()[0].row(), 1);

    // Purge: No keeps the file; Yes deletes it and empties the list.
    prompter.script({platform::Answer::No});
    w->Command4->click();
    EXPECT_TRUE(QFile::exists(log));
    EXPECT_EQ(w->lines()->rowCount(), 2);
    prompter.script({platform::Answer::Yes});
    w->Command4->click();
    EXPECT_FALSE(QFile::exists(log));
    EXPECT_EQ(w->lines()->rowCount(), 0);
    ASSERT_EQ(prompter.shown().size(), 2u);
    EXPECT_EQ(prompter.shown()[0].title, "Purge Confirmation");
    EXPECT_EQ(prompter.shown()[0].text, "Are you sure you want to delete this log?");

    // With no file: Refresh leaves the list empty and Print asks for no printer.
    w->btnRefresh->click();
    EXPECT_EQ(w->lines()->rowCount(), 0);
    int asked = 0;
    set_printer_chooser([&](QWidget*) -> std::unique_ptr<QPagedPaintDevice> {
        ++asked;
        return nullptr;
    });
    w->Command1->click();
    set_printer_chooser(nullptr);
    EXPECT_EQ(asked, 0);
}

TEST_F(ViewsDb, MonitorShowsTheEngineLinesAndSwitchesAutoscrollByRightClick)
{
    QMainWindow main;
    QAction* item = new QAction("Activity &Monitor", &main);
    item->setObjectName("view_connection_monitor");
    item->setCheckable(true);
    item->setChecked(true);
    main.addAction(item);
    views::monitor_lines().clear();
    frmMonitor* m = new frmMonitor(&main);
    // Lines gather before the window shows.
    for (int i = 1; i <= 501; ++i)
        views::monitor_lines().append(QString("line %1 <9>").arg(i));
    core::put_setting("display", "connection_monitor_scroll", -1);
    m->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
    EXPECT_EQ(m->windowTitle(), "Activity Monitor - autoscroll");
    EXPECT_EQ(m->log_box->model()->rowCount(), 500);
    EXPECT_EQ(m->log_box->model()->index(0, 0).data().toString(), "line 2 <9>");
    EXPECT_EQ(m->log_box->geometry(), m->rect());
    m->grab().save(QString(TW_BUILD_DIR) + "/frmMonitor.png");

    QTest::mouseClick(m->log_box->viewport(), Qt::LeftButton);
    EXPECT_EQ(m->windowTitle(), "Activity Monitor - autoscroll");
    QTest::mouseClick(m->log_box->viewport(), Qt::RightButton);
    EXPECT_EQ(m->windowTitle(), "Activity Monitor");
    EXPECT_EQ(core::get_setting_flag("display", "connection_monitor_scroll"), 0);
    QTest::mouseClick(m->log_box->viewport(), Qt::RightButton);
    EXPECT_EQ(m->windowTitle(), "Activity Monitor - autoscroll");

    core::put_setting("display", "connection_monitor_visible", true);
    m->close();
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(core::get_setting_flag("display", "connection_monitor_visible"), 0);
    EXPECT_GT(core::get_setting_long("display", "connection_monitor_width"), 0);
    EXPECT_EQ(views::monitor_lines().rowCount(), 0);
    delete m;
}

// The engine sends its lines many a second: the list takes a burst in as one insertion after its
// first line (one layout, one repaint, one note to a screen reader), kept to the latest 500 and
// scrolled to the newest, hidden or shown.
TEST_F(ViewsDb, ABurstOfEngineLinesReachesTheMonitorTogether)
{
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden, then shown");
        QMainWindow main;
        views::monitor_lines().clear();
        core::put_setting("display", "connection_monitor_scroll", -1);
        auto* m = new frmMonitor(&main);
        if (shown) {
            m->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
        }
        QList<int> inserted;  // the rows of each insertion
        const auto watch = QObject::connect(
            &views::monitor_lines(), &QAbstractItemModel::rowsInserted,
            [&](const QModelIndex&, int first, int last) { inserted << last - first + 1; });
        for (int i = 1; i <= 600; ++i)
            views::monitor_lines().append(QString("line %1").arg(i));
        EXPECT_EQ(inserted, QList<int>{1});
        ASSERT_TRUE(QTest::qWaitFor([&] { return inserted.size() == 2; }));
        EXPECT_EQ(inserted, (QList<int>{1, 500}));
        QObject::disconnect(watch);
        if (!shown) {
            m->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
        }
        const QAbstractItemModel* rows = m->log_box->model();
        ASSERT_EQ(rows->rowCount(), 500);
        EXPECT_EQ(rows->index(0, 0).data().toString(), "line 101");
        const QModelIndex newest = rows->index(499, 0);
        EXPECT_EQ(newest.data().toString(), "line 600");
        EXPECT_TRUE(m->log_box->viewport()->rect().contains(m->log_box->visualRect(newest)));
        delete m;
    }
}

// At start-up the monitor shows while the main window is still being shown, before either frame
// is known: its frame still ends up where the placement says, level with the main window's.
TEST_F(ViewsDb, MonitorShownBeforeTheMainWindowStandsLevelWithIt)
{
    QMainWindow main;
    main.resize(420, 320);
    main.move(300, 200);  // the main window places its frame
    views::monitor_lines().clear();
    const auto twips = [](int pixels) { return int(std::lround(core::to_twips(pixels))); };
    core::put_setting("display", "connection_monitor_top", twips(200));
    core::put_setting("display", "connection_monitor_left", twips(740));
    core::put_setting("display", "connection_monitor_height", twips(320));
    core::put_setting("display", "connection_monitor_width", 4000);
    const QRect stored(core::to_pixels(twips(740)), core::to_pixels(twips(200)), core::to_pixels(4000),
                       core::to_pixels(twips(320)));
    auto* m = new frmMonitor(&main);
    m->show();
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
    EXPECT_EQ(m->frameGeometry().top(), main.frameGeometry().top());
    EXPECT_EQ(m->frameGeometry(), stored);
    delete m;
}

TEST_F(ViewsDb, MonitorStandsWhereItsStoredFrameSays)
{
    QMainWindow main;
    main.setGeometry(300, 200, 420, 320);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    views::monitor_lines().clear();
    // The default placement beside the main window: its top, its height.
    const QRect outer = main.frameGeometry();
    const auto twips = [](int pixels) { return int(std::lround(core::to_twips(pixels))); };
    core::put_setting("display", "connection_monitor_top", twips(outer.top()));
    core::put_setting("display", "connection_monitor_left", twips(outer.right() + 20));
    core::put_setting("display", "connection_monitor_height", twips(outer.height()));
    core::put_setting("display", "connection_monitor_width", 4000);
    const QRect stored(core::to_pixels(twips(outer.right() + 20)), core::to_pixels(twips(outer.top())),
                       core::to_pixels(4000), core::to_pixels(twips(outer.height())));
    auto* m = new frmMonitor(&main);
    m->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
    EXPECT_EQ(m->frameGeometry(), stored);
    EXPECT_EQ(m->frameGeometry().top(), outer.top());
    // Closed and shown again, it comes back where it was, no taller.
    m->close();
    m->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
    EXPECT_EQ(m->frameGeometry(), stored);
    delete m;
}
