#include "twp/mainwin/counters.h"

#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/wait.h"
#include "twp/core/db_access.h"
#include "twp/core/present_time.h"
#include "twp/core/settings_store.h"

#include <utility>
#include <vector>

namespace mainwin {

const QString kCancelAllQuestion = QStringLiteral(
    "Are you sure you want to cancel all the pending messages (not scheduled or repeating messages)?");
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

Counters::Counters(platform::db::Database& db) : m_db(db) {}

namespace {

// The transaction numbers drawn since the start-up mark, as ranges (low, high]: the counter walks
// from the mark up to its highest number and then on from 1, so after it came back to 1 this run's
// numbers are two ranges, and rows numbered above the mark that it did not draw (a history from
// before the counter came back, or rows another program numbered) lie outside both. A read of
// each range through the transaction index then costs this run's rows, whatever numbers the
// history carries.
std::vector<std::pair<qlonglong, qlonglong>> run_numbers(platform::db::Database& db, long startup_mark)
{
    const QVariant v = db.scalar(QStringLiteral("SELECT tw_unique FROM tw_counters ORDER BY rowid LIMIT 1"));
    const qlonglong drawn = v.isValid() && !v.isNull() ? v.toLongLong() : 0;
    const qlonglong mark = startup_mark;
    if (drawn >= mark && drawn <= core::kUniqueMax)
        return {{mark, drawn}};
    if (drawn > 0 && drawn < mark)
        return {{mark, core::kUniqueMax}, {0, drawn}};
    return {{mark, core::kUniqueMax}};  // the next number drawn is 1
}

}  // namespace

CounterValues Counters::count(long startup_mark)
{
    // Reads that cost what the queue and this run's traffic cost, not what the history costs: the
    // unsent rows (an index holds them alone) for the first two counts, and the rows of this run's
    // numbers (through the transaction index) for the last two. No condition on a Boolean field alone selects the rows, since each
    // value of one matches about half the history.
    const auto ranges = run_numbers(m_db, startup_mark);
    // The queue is small whatever the numbers: a pending row counts when it is numbered above the
    // mark (every unsent row is renumbered so at start-up) or, once the counter came back to 1,
    // up to the counter's value.
    const qlonglong wrapped = ranges.size() > 1 ? ranges[1].second : 0;
    const platform::db::Recordset queue = m_db.query(
        QStringLiteral("SELECT Sum(CASE WHEN tw_scheduled = 0 AND tw_error = 0 THEN 1 ELSE 0 END) AS scheduled, "
                       "Sum(CASE WHEN tw_scheduled <> 0 AND tw_error = 0 AND (tw_transaction > ? OR "
                       "(tw_transaction > 0 AND tw_transaction <= ?)) THEN 1 ELSE 0 END) "
                       "AS pending FROM tw_messages WHERE tw_sent = 0 AND tw_recipient <> ?"),
        {qlonglong(startup_mark), wrapped, kScreen});
    CounterValues c{long(queue.number(QStringLiteral("scheduled"))), long(queue.number(QStringLiteral("pending"))), 0,
                    0};
    for (const auto& [low, high] : ranges) {
        if (high <= low)
            continue;
        const platform::db::Recordset run = m_db.query(
            QStringLiteral("SELECT Sum(CASE WHEN tw_sent <> 0 AND tw_error = 0 THEN 1 ELSE 0 END) AS sent, "
                           "Sum(CASE WHEN tw_error <> 0 THEN 1 ELSE 0 END) AS bad "
                           "FROM tw_messages WHERE tw_transaction > ? AND tw_transaction <= ? AND tw_recipient <> ?"),
            {low, high, kScreen});
        c.sent += long(run.number(QStringLiteral("sent")));
        c.bad += long(run.number(QStringLiteral("bad")));
    }
    return c;
}

void Counters::update_counters(CounterPanels& panels, long startup_mark)
{
    platform::trapped(QStringLiteral("Procedure: send_form update_counters"), [&] {
        const CounterValues c = count(startup_mark);
        panels.show_count(2, c.scheduled);
        panels.show_count(3, c.pending);
        panels.show_count(4, c.sent);
        // A panel with no count yet counts as 0.
        const long oldBad = panels.shown_count(5).value_or(0);
        panels.show_count(5, c.bad);
        platform::do_events();
        panels.refresh_open_views();
        if (c.bad != oldBad && !suppress_failure_warning
            && core::get_setting_flag(QStringLiteral("display"), QStringLiteral("warning_popup")) != 0)
            panels.show_failure_warning();
        suppress_failure_warning = false;
    });
}

int Counters::cancel_all_messages()
{
    try {
        const int n = m_db.execute(
            QStringLiteral("DELETE FROM tw_messages WHERE tw_sent = 0 AND tw_repeat_interval = 0 "
                           "AND tw_date_time_requested < ?"),
            {core::present_time()});
        platform::do_events();
        return n;
    } catch (const platform::TwError& e) {
        // Reported once; when the policy returns, the deletion is not tried again.
        platform::RetryState state;
        platform::errorPolicy().report(QStringLiteral("Procedure: cancel_all_messages"), e, state);
        return 0;
    }
}

}  // namespace mainwin
