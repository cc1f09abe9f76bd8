// The windows as the main window opens them: from the View menu, followed by the heartbeat's
// counter update, Copy then Send, and the Activity Monitor fed by the engine's records.
#include "views_fixture.h"

#include "twp/core/sort_proxy.h"
#include "twp/mainwin/ui/counter_bar.h"
#include "twp/mainwin/ui/message_box_edit.h"
#include "twp/mainwin/ui/send_form.h"
#include "twp/views/monitor_lines.h"
#include "twp/views/ui/frm_monitor.h"
#include "twp/views/ui/message_view.h"

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

using namespace views;
using views_test::ViewsDb;

namespace {

class MainWindowViews : public ViewsDb {
protected:
    void SetUp() override
    {
        ViewsDb::SetUp();
        views::monitor_lines().clear();
        mainwin::SendFormHooks h;
        h.end_program = [] {};
        h.update_integration_running = [](int) {};
        w = std::make_unique<mainwin::send_form>(h);
        core::show_users();
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
    void TearDown() override
    {
        w.reset();
        ViewsDb::TearDown();
        views::monitor_lines().clear();
    }

    template <class W> W* shown(const char* name)
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == name && top->isVisible())
                if (auto* v = qobject_cast<W*>(top)) {
                    QApplication::setActiveWindow(v);
                    QApplication::processEvents();
                    return v;
                }
        return nullptr;
    }
    QStringList ids(const message_view* v)
    {
        QStringList out;
        for (int r = 0; r < v->proxy()->rowCount(); ++r)
            out << v->proxy()->index(r, 0).data().toString();
        return out;
    }

    std::unique_ptr<mainwin::send_form> w;
};

}  // namespace

TEST_F(MainWindowViews, AnOpenQueueViewFollowsTheHeartbeatAndIsRaisedNotRefilled)
{
    w->findChild<QAction*>("pending")->trigger();
    auto* pend = shown<pending_form>("pending_form");
    ASSERT_TRUE(pend);
    EXPECT_EQ(ids(pend), QStringList({"2", "8"}));

    // The engine delivers one; another program queues one: the next counter update shows both.
    auto engine = platform::db::Database::open(path());
    engine->execute("UPDATE tw_messages SET tw_sent = -1, tw_date_time_sent = '2024-01-12 09:31:00' "
                    "WHERE tw_message_id = 2");
    engine->execute("INSERT INTO tw_messages (tw_message_id, tw_recipient, tw_message, tw_date_time_requested, "
                    "tw_scheduled, tw_sent, tw_error, tw_transaction) VALUES (30, 'bob', 'new', "
                    "'2024-01-12 09:00:00', -1, 0, 0, 1030)");
    w->update_counters();
    EXPECT_EQ(ids(pend), QStringList({"8", "30"}));
    EXPECT_EQ(w->sbrCounters->count(3), 2);

    // Opened again from its counter panel: the same window, not read again.
    QSignalSpy resets(pend->model(), &QAbstractItemModel::modelReset);
    QTest::mouseClick(w->sbrCounters->panel(3), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(shown<pending_form>("pending_form"), pend);
    EXPECT_EQ(resets.count(), 0);
    int views_open = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        views_open += top->objectName() == "pending_form" && top->isVisible();
    EXPECT_EQ(views_open, 1);
}

TEST_F(MainWindowViews, CopyThenSendQueuesTheMessageAgain)
{
    w->findChild<QAction*>("sent")->trigger();
    auto* sent = shown<sent_form>("sent_form");
    ASSERT_TRUE(sent);
    sent->Status_Grid->selectRow(0);
    QTest::mouseClick(sent->btnCopy, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(w->message->toPlainText(), "Deploy done");
    ASSERT_EQ(core::picked_list().count(), 1);

    w->send_click();
    // (Send also runs the scheduler, which repeats the fixture's repeating message.)
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM tw_messages WHERE tw_message = 'Deploy done'").toInt(), 2);
    // Requested at the copied time, which lies in the past: the scheduler releases it at once.
    const platform::db::Recordset r = db().query(
        "SELECT tw_recipient, tw_message, tw_date_time_requested FROM tw_messages "
        "WHERE tw_message = 'Deploy done' ORDER BY tw_message_id DESC");
    EXPECT_EQ(r.text("tw_recipient"), "alice");
    EXPECT_EQ(r.text("tw_message"), "Deploy done");
    EXPECT_EQ(r.date("tw_date_time_requested"), QDateTime(QDate(2024, 1, 8), QTime(10, 0)));
}

TEST_F(MainWindowViews, TheMonitorShowsTheEngineLinesFromTheViewMenu)
{
    auto* monitor = new frmMonitor(w.get());
    w->set_monitor(monitor);
    w->work();  // the start-up is through: records are taken at once
    w->ReceiveWM(2, "Dialing <13> PageCo");
    w->ReceiveWM(3, "a status text");
    QAction* item = w->findChild<QAction*>("view_connection_monitor");
    item->setChecked(false);
    item->trigger();
    ASSERT_TRUE(monitor->isVisible());
    ASSERT_EQ(monitor->log_box->model()->rowCount(), 1);
    EXPECT_EQ(monitor->log_box->model()->index(0, 0).data().toString(), "Dialing <13> PageCo");
    // Unchecked: closed, its lines gone, not visible at the next start.
    item->trigger();
    EXPECT_FALSE(monitor->isVisible());
    EXPECT_EQ(core::get_setting_flag("display", "connection_monitor_visible"), 0);
    EXPECT_EQ(monitor->log_box->model()->rowCount(), 0);
}
