// The reports from the main window's Reports menu: every item opens its options dialog in its
// layout, and a report sent as a message from there is queued and pending at once.
#include "tests/mainwin/mainwin_fixture.h"
#include "twp/core/window_table.h"
#include "twp/mainwin/ui/send_form.h"
#include "twp/reports/ui/frm_recipient_list.h"
#include "twp/reports/ui/frm_reports.h"
#include "twp/reports/ui/frm_send_report.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The fixture stores one mail carrier and one recipient, then shows the main window with hooks
// that do nothing but count counter updates. Tests trigger the window's actions by object name. An
// item's dialog is modal and holds trigger() until it closes, so the steps to run in it are armed
// with when_open beforehand. Afterwards the prompter and rows() tell which boxes appeared and what
// was queued.
class ReportsMenu : public mainwin_test::MainwinDb {
protected:
    void SetUp() override
    {
        MainwinDb::SetUp();
        db().execute("insert into tw_carriers (tw_name, tw_dial_type) values ('Mail', 'eml')");
        // The recipient refers to its carrier by tw_name; its tw_id and priority 2 come back as
        // the pin and priority of the queued message in the last test.
        db().execute("insert into tw_recipients (tw_name, tw_full_name, tw_carrier, tw_id, tw_priority) "
                     "values ('bob', 'Bob Smith', 'Mail', 'bob@example.com', 2)");
        mainwin::SendFormHooks h;
        h.end_program = [] {};
        h.update_integration_running = [](int) {};
        h.update_counters = [this] { ++counted; };
        w = std::make_unique<mainwin::send_form>(h);
        w->show();
    }
    void TearDown() override
    {
        // The window goes first, while the database and the counter that its hook reaches through
        // this still exist.
        w.reset();
        MainwinDb::TearDown();
    }
    QAction* item(const char* name) { return w->findChild<QAction*>(name); }
    // Runs `step` on the window of class W once it is the active modal window (it may let events
    // run while it is being made, before it shows).
    template <class W> static void when_open(std::function<void(W*)> step)
    {
        // The timer has no parent: it polls every 5 ms and deletes itself once the window was
        // found.
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, step] {
            auto* m = qobject_cast<W*>(QApplication::activeModalWidget());
            if (!m || !m->isVisible())
                return;
            // Stopped before the step, because a step may open another modal dialog whose event
            // loop would let the timer fire again and run the step twice.
            timer->stop();
            timer->deleteLater();
            step(m);
        });
        timer->start();
    }

    std::unique_ptr<mainwin::send_form> w;
    int counted = 0;
};

}  // namespace

TEST_F(ReportsMenu, EveryItemOpensItsDialogInItsLayout)
{
    const std::pair<const char*, const char*> items[] = {
        {"rptSentRecipient", "Sent Messages"},
        {"rptSentDate", "Sent Messages"},
        {"rptSentCarrier", "Sent Messages"},
        {"mnuScheduledRecipient", "Scheduled Messages"},
        {"rptScheduledDate", "Scheduled Messages"},
        {"rptScheduledCarrier", "Scheduled Messages"},
        {"mnuStatisticsRecipient", "Statistics"},
        {"mnuStatisticsDate", "Statistics"},
        {"mnuStatisticsCarrier", "Statistics"},
        {"mnuListRecipients", "Recipient List"},
        {"mnuListGroups", "Group List"},
        {"mnuListCarriers", "Carrier List"},
    };
    for (const auto& [name, caption] : items) {
        SCOPED_TRACE(name);
        ASSERT_NE(item(name), nullptr);
        EXPECT_TRUE(item(name)->isEnabled());
        // Empty for each item, so an item that opens no dialog fails the caption check rather than
        // passing on the last one's title.
        QString seen;
        // QDialog matches whichever dialog class the item opens, so the button is found by its
        // object name; closing lets trigger() return.
        when_open<QDialog>([&seen](QDialog* d) {
            seen = d->windowTitle();
            QTest::mouseClick(d->findChild<QPushButton*>("btnClose"), Qt::LeftButton);
        });
        item(name)->trigger();
        EXPECT_EQ(seen, caption);
        EXPECT_TRUE(prompter.shown().empty());
    }
}

TEST_F(ReportsMenu, AReportSentAsAMessageIsPendingAtOnce)
{
    when_open<reports::frmReports>([](reports::frmReports* reportsDialog) {
        reportsDialog->optSend->setFocus();
        QTest::keyClick(reportsDialog->optSend, Qt::Key_Space);
        // Armed before Print is clicked, since that click returns only after the send dialog has
        // closed; the report dialog is closed next, which ends trigger().
        when_open<reports::frmSendReport>([](reports::frmSendReport* send) {
            send->lstRecipients->topLevelItem(0)->setSelected(true);
            QTest::mouseClick(send->btnSend, Qt::LeftButton);
        });
        QTest::mouseClick(reportsDialog->btnPrint, Qt::LeftButton);
        QTest::mouseClick(reportsDialog->btnClose, Qt::LeftButton);
    });
    item("rptSentRecipient")->trigger();
    ASSERT_EQ(prompter.texts(), QStringList{"The report has been queued to be sent"});
    EXPECT_EQ(counted, 1);
    const auto r = rows();
    // Stops the test unless exactly one message was stored, as r[0] is read below.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].recipient, "bob");
    EXPECT_TRUE(r[0].scheduled);  // made pending by the scheduler right away
    EXPECT_EQ(r[0].carrier, "Mail");
    EXPECT_EQ(r[0].pin, "bob@example.com");
    // Only the start is compared, as the report's period follows it.
    EXPECT_TRUE(r[0].message.startsWith("Sent Message Report - By Recipient - "));
    EXPECT_EQ(r[0].priority, 2);
}
