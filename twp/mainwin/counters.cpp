#include "twp/mainwin/counters.h"

#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/wait.h"
#include "twp/core/settings_store.h"
#include "twp/intake/present_time.h"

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

long Counters::countWhere(const QString& condition, long startup_mark, bool withMark)
{
    QString sql = QStringLiteral("SELECT Count(*) FROM tw_messages WHERE tw_recipient <> ? AND ") + condition;
    twdb::Params params{kScreen};
    if (withMark) {
        sql += QStringLiteral(" AND tw_transaction > ?");
        params << qlonglong(startup_mark);
    }
    return long(m_db.scalar(sql, params).toLongLong());
}

CounterValues Counters::count(long startup_mark)
{
    return {countWhere(QStringLiteral("tw_scheduled = 0 AND tw_sent = 0 AND tw_error = 0"), startup_mark, false),
            countWhere(QStringLiteral("tw_scheduled <> 0 AND tw_sent = 0 AND tw_error = 0"), startup_mark, true),
            countWhere(QStringLiteral("tw_sent <> 0 AND tw_error = 0"), startup_mark, true),
            countWhere(QStringLiteral("tw_error <> 0"), startup_mark, true)};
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
