#include "twp/mainwin/counters.h"

#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/wait.h"
#include "twp/core/present_time.h"
#include "twp/core/settings_store.h"

namespace mainwin {

const QString kCancelAllQuestion =
    QStringLiteral("Are you sure you want to cancel all the pending messages (not scheduled or repeating messages)?");
const QString kCancelAllTitle = QStringLiteral("Cancel Pending Messages");

namespace {
const QString kScreen = QStringLiteral("twpscreen");
}

QString counter_label(int panel)
{
    switch (panel) {
    case 2: return QStringLiteral("Sched:");
    case 3: return QStringLiteral("Pend:");
    case 4: return QStringLiteral("Sent:");
    case 5: return QStringLiteral("Bad:");
    default: return {};
    }
}

QString counter_text(int panel, long count) { return counter_label(panel) + u' ' + QString::number(count); }

Counters::Counters(twdb::Database& db) : m_db(db) {}

CounterValues Counters::count(long startup_mark)
{
    // Two reads that cost what the queue and this run's traffic cost, not what the history costs:
    // the unsent rows (an index holds them alone) for the first two counts, and the rows numbered
    // above the start-up mark for the last two. No condition on a Boolean field alone selects the
    // rows, since each value of one matches about half the history.
    const twdb::Params params{qlonglong(startup_mark), kScreen};
    const twdb::Recordset queue = m_db.query(
        QStringLiteral("SELECT Sum(CASE WHEN tw_scheduled = 0 AND tw_error = 0 THEN 1 ELSE 0 END) AS scheduled, "
                       "Sum(CASE WHEN tw_scheduled <> 0 AND tw_error = 0 AND tw_transaction > ? THEN 1 ELSE 0 END) "
                       "AS pending FROM tw_messages WHERE tw_sent = 0 AND tw_recipient <> ?"),
        params);
    const twdb::Recordset run = m_db.query(
        QStringLiteral("SELECT Sum(CASE WHEN tw_sent <> 0 AND tw_error = 0 THEN 1 ELSE 0 END) AS sent, "
                       "Sum(CASE WHEN tw_error <> 0 THEN 1 ELSE 0 END) AS bad "
                       "FROM tw_messages WHERE tw_transaction > ? AND tw_recipient <> ?"),
        params);
    return {long(queue.number(QStringLiteral("scheduled"))), long(queue.number(QStringLiteral("pending"))),
            long(run.number(QStringLiteral("sent"))), long(run.number(QStringLiteral("bad")))};
}

void Counters::update_counters(CounterPanels& panels, long startup_mark)
{
    tw::trapped(QStringLiteral("Procedure: send_form update_counters"), [&] {
        const CounterValues c = count(startup_mark);
        panels.show_count(2, c.scheduled);
        panels.show_count(3, c.pending);
        panels.show_count(4, c.sent);
        // A panel with no count yet counts as 0.
        const long oldBad = panels.shown_count(5).value_or(0);
        panels.show_count(5, c.bad);
        tw::do_events();
        panels.refresh_open_views();
        if (c.bad != oldBad && !suppress_failure_warning
            && TWNet::get_setting_flag(QStringLiteral("display"), QStringLiteral("warning_popup")) != 0)
            panels.show_failure_warning();
        suppress_failure_warning = false;
    });
}

int Counters::cancel_all_messages()
{
    try {
        const int n = m_db.execute(QStringLiteral("DELETE FROM tw_messages WHERE tw_sent = 0 AND tw_repeat_interval = 0 "
                                                  "AND tw_date_time_requested < ?"),
                                   {present_time()});
        tw::do_events();
        return n;
    } catch (const tw::TwError& e) {
        // Reported once; when the policy returns, the deletion is not tried again.
        tw::RetryState state;
        tw::errorPolicy().report(QStringLiteral("Procedure: cancel_all_messages"), e, state);
        return 0;
    }
}

}  // namespace mainwin
