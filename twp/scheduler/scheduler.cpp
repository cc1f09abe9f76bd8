#include "twp/scheduler/scheduler.h"

#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/wait.h"
#include "twp/core/intake_row.h"
#include "twp/core/present_time.h"
#include "twp/core/settings_store.h"
#include "twp/scheduler/schedule_rules.h"

#include <QHash>

namespace scheduler {

namespace {

// Names compare as the database compares them: capitals of the ASCII letters equal to the small
// ones, every other character only to itself.
QString nocaseKey(const QString& s)
{
    QString k = s;
    for (QChar& c : k)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return k;
}

// A due row, as the pass reads it.
struct DueRow {
    qint64 id = 0;
    QString recipient;
    QString pin;
    QString message;
    QDateTime requested;
    QString from;
    qint64 interval = 0;
    QDateTime stop;
    std::int32_t transaction = 0;
};

// A row the pass writes: a next occurrence or a member row.
struct NewRow {
    QString recipient;
    QString pin;
    QString carrier;
    QDateTime requested;
    qint64 interval = 0;
};

const QString kRecipientColumns = QStringLiteral("tw_name, tw_id, tw_carrier, tw_group, tw_ad_hoc, tw_on_call");

template <class Row> Scheduler::Recipient recipientOf(const Row& rs)
{
    return {rs.text(QStringLiteral("tw_name")),    rs.text(QStringLiteral("tw_id")),
            rs.text(QStringLiteral("tw_carrier")), rs.flag(QStringLiteral("tw_group")),
            rs.flag(QStringLiteral("tw_ad_hoc")),  rs.flag(QStringLiteral("tw_on_call"))};
}

}  // namespace

// One pass: the due rows as they were when it began, worked in message-id order inside one
// database transaction.
class Scheduler::Pass {
public:
    Pass(platform::db::Database& db, RecentTransactions& recent, const QSet<QString>& expandedBefore,
         Directory& directory, ScheduleResult& counts)
        : m_db(db), m_recent(recent), m_expandedBefore(expandedBefore), m_directory(directory), m_counts(counts),
          m_now(core::present_time())
    {
    }

    // True when the pass met a group row, so another pass must follow.
    bool run()
    {
        // "tw_scheduled = 0" is written out rather than bound, so the statement itself says it reads
        // the few rows not yet scheduled through the layout's index and never the other side of
        // it, where the whole history lies.
        platform::db::Recordset rs = m_db.query(
            QStringLiteral("SELECT tw_message_id, tw_recipient, tw_pin, tw_message, tw_date_time_requested, tw_from, "
                           "tw_repeat_interval, tw_repeat_stop, tw_transaction FROM tw_messages "
                           "WHERE tw_scheduled = 0 AND tw_date_time_requested <= ? ORDER BY tw_message_id"),
            {m_now});
        if (rs.eof())
            return false;
        m_counts.passes = 1;
        if (rs.recordCount() > 1)
            prefetch(QStringLiteral("SELECT tw_recipient FROM tw_messages WHERE tw_scheduled = 0 AND "
                                    "tw_date_time_requested <= ?"),
                     {m_now});
        m_retryBase = m_now.addSecs(
            -qint64(core::get_setting_long(QStringLiteral("connector"), QStringLiteral("retry_interval"))));

        bool another = false;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            const DueRow r{rs.number(QStringLiteral("tw_message_id")),
                           rs.text(QStringLiteral("tw_recipient")),
                           rs.text(QStringLiteral("tw_pin")),
                           rs.text(QStringLiteral("tw_message")),
                           rs.date(QStringLiteral("tw_date_time_requested")),
                           rs.text(QStringLiteral("tw_from")),
                           rs.number(QStringLiteral("tw_repeat_interval")),
                           rs.date(QStringLiteral("tw_repeat_stop")),
                           std::int32_t(rs.number(QStringLiteral("tw_transaction")))};
            const std::optional<Recipient> p = lookup(r.recipient);
            if (!p) {
                markBad(r.id);
                ++m_counts.failed;
            } else if (p->group) {
                expand(r, *p);
                another = true;
            } else {
                release(r, *p);
            }
        }
        return another;
    }

    const QSet<QString>& expandedNow() const { return m_expandedNow; }

private:
    std::optional<Recipient> lookup(const QString& name)
    {
        const QString key = nocaseKey(name);
        if (auto it = m_directory.constFind(key); it != m_directory.cend())
            return *it;
        platform::db::Recordset rs = m_db.query(
            QStringLiteral("SELECT TOP 1 %1 FROM tw_recipients WHERE tw_name = ?").arg(kRecipientColumns), {name});
        std::optional<Recipient> p;
        if (!rs.eof())
            p = recipientOf(rs);
        m_directory.insert(key, p);
        return p;
    }

    // Reads the directory entries of every name the query lists (the due rows', a group's members)
    // in one query, so that a large send costs one lookup, not one per row.
    void prefetch(const QString& names, const platform::db::Params& params)
    {
        platform::db::Cursor rs = m_db.cursor(
            QStringLiteral("SELECT %1 FROM tw_recipients WHERE tw_name IN (%2)").arg(kRecipientColumns, names), params);
        for (; !rs.eof(); rs.moveNext()) {
            const QString key = nocaseKey(rs.text(QStringLiteral("tw_name")));
            if (!m_directory.contains(key))
                m_directory.insert(key, recipientOf(rs));
        }
    }

    void markBad(qint64 id)
    {
        m_db.execute(QStringLiteral("UPDATE tw_messages SET tw_error = ?, tw_sent = ?, tw_scheduled = ?, "
                                    "tw_date_time_sent = ? WHERE tw_message_id = ?"),
                     {true, true, true, m_now, id});
    }

    void insert(const DueRow& r, const NewRow& n)
    {
        m_db.execute(QStringLiteral("INSERT INTO tw_messages (tw_recipient, tw_pin, tw_message, tw_carrier, "
                                    "tw_date_time_requested, tw_from, tw_sent, tw_error, tw_scheduled, "
                                    "tw_repeat_interval, tw_repeat_stop, tw_retries, tw_last_try, tw_transaction) "
                                    "VALUES (?, ?, ?, ?, ?, ?, 0, 0, 0, ?, ?, 0, ?, ?)"),
                     {n.recipient, n.pin.left(core::kPinWidth), r.message, n.carrier, n.requested, r.from, n.interval,
                      r.stop, m_retryBase, r.transaction});
    }

    // Queues the next occurrence of a repeating row, addressed as given (the recipient or the group).
    void queueNext(const DueRow& r, const QString& recipient, const QString& pin, const QString& carrier)
    {
        const std::optional<QDateTime> next = next_occurrence(r.requested, r.interval, r.stop, m_now);
        if (!next)
            return;
        insert(r, {recipient, pin, carrier, *next, r.interval});
        ++m_counts.next_occurrences;
    }

    void release(const DueRow& r, const Recipient& p)
    {
        // An ad-hoc recipient is known by the address typed for it at send time.
        const QString user = p.ad_hoc ? r.pin : r.recipient;
        const QString pin = p.ad_hoc ? r.pin : p.id;
        queueNext(r, p.name, pin, p.carrier);
        if (m_recent.find_trans(r.transaction, user)) {
            m_db.execute(QStringLiteral("DELETE FROM tw_messages WHERE tw_message_id = ?"), {r.id});
            ++m_counts.duplicates;
            return;
        }
        m_db.execute(QStringLiteral("UPDATE tw_messages SET tw_scheduled = ?, tw_carrier = ?, tw_pin = ? "
                                    "WHERE tw_message_id = ?"),
                     {true, p.carrier, pin.left(core::kPinWidth), r.id});
        ++m_counts.released;
    }

    void expand(const DueRow& r, const Recipient& g)
    {
        queueNext(r, g.name, g.id, g.carrier);
        const QString once = nocaseKey(g.name) + u'\n' + QString::number(r.transaction) + u'\n'
            + r.requested.toString(Qt::ISODate);
        if (m_expandedBefore.contains(once) || m_expandedNow.contains(once)) {
            // Come back round a cycle of groups: its members have had their rows already.
            close(r.id, false);
            ++m_counts.cycles_cut;
            return;
        }
        m_expandedNow.insert(once);

        bool reached = false;
        platform::db::Recordset members = m_db.query(
            QStringLiteral("SELECT tw_recipient FROM tw_groups WHERE tw_group = ?"), {r.recipient});
        if (!members.eof()) {
            if (g.on_call) {
                // The on-call table, not the member list, says who gets the message.
                const int d = week_day(m_now.date());
                const QTime t = m_now.time();
                prefetch(QStringLiteral("SELECT tw_recipient FROM tw_oncalltable WHERE tw_group = ?"), {g.name});
                platform::db::Recordset oc = m_db.query(
                    QStringLiteral("SELECT tw_recipient, tw_start_day, tw_start_time, tw_stop_day, tw_stop_time "
                                   "FROM tw_oncalltable WHERE tw_group = ?"),
                    {g.name});
                for (oc.moveFirst(); !oc.eof(); oc.moveNext()) {
                    const OnCallWindow w{
                        int(oc.number(QStringLiteral("tw_start_day"))), oc.date(QStringLiteral("tw_start_time")).time(),
                        int(oc.number(QStringLiteral("tw_stop_day"))), oc.date(QStringLiteral("tw_stop_time")).time()};
                    if (!on_call_covers(w, d, t))
                        continue;
                    reached = true;
                    if (const std::optional<Recipient> m = lookup(oc.text(QStringLiteral("tw_recipient")))) {
                        insert(r, {m->name, g.id, m->carrier, r.requested, 0});
                        ++m_counts.member_rows;
                    }
                }
            } else {
                prefetch(QStringLiteral("SELECT tw_recipient FROM tw_groups WHERE tw_group = ?"), {r.recipient});
                for (members.moveFirst(); !members.eof(); members.moveNext()) {
                    const QString name = members.text(QStringLiteral("tw_recipient"));
                    if (const std::optional<Recipient> m = lookup(name)) {
                        reached = true;
                        insert(r, {name, g.id, m->carrier, r.requested, 0});
                        ++m_counts.member_rows;
                    }
                }
            }
        }
        close(r.id, !reached);
        ++m_counts.groups;
        if (!reached)
            ++m_counts.failed;
    }

    // A group row ends Sent (members reached) or Bad (nobody), with number 0 either way.
    void close(qint64 id, bool bad)
    {
        m_db.execute(QStringLiteral("UPDATE tw_messages SET tw_error = ?, tw_scheduled = ?, tw_sent = ?, "
                                    "tw_date_time_sent = ?, tw_transaction = 0 WHERE tw_message_id = ?"),
                     {bad, true, true, m_now, id});
    }

    platform::db::Database& m_db;
    RecentTransactions& m_recent;
    const QSet<QString>& m_expandedBefore;
    Directory& m_directory;
    ScheduleResult& m_counts;
    QDateTime m_now;
    QDateTime m_retryBase;
    QSet<QString> m_expandedNow;
};

Scheduler::Scheduler(platform::db::Database& db, RecentTransactions& recent) : m_db(db), m_recent(recent) {}

bool Scheduler::runPass(ScheduleResult& total)
{
    return platform::trapped(QStringLiteral("Procedure: schedule_messages"), [&] {
        ScheduleResult counts;
        const RecentTransactions::Mark mark = m_recent.mark();
        try {
            platform::db::Transaction tx(m_db);
            Pass pass(m_db, m_recent, m_expanded, m_directory, counts);
            const bool another = pass.run();
            tx.commit();
            m_expanded.unite(pass.expandedNow());
            total.released += counts.released;
            total.duplicates += counts.duplicates;
            total.failed += counts.failed;
            total.groups += counts.groups;
            total.cycles_cut += counts.cycles_cut;
            total.member_rows += counts.member_rows;
            total.next_occurrences += counts.next_occurrences;
            total.passes += counts.passes;
            return another;
        } catch (...) {
            // The pass's releases were rolled back with its transaction: forget them too.
            m_recent.rollback_to(mark);
            throw;
        }
    });
}

ScheduleResult Scheduler::schedule_messages()
{
    ScheduleResult result;
    if (m_busy || m_db.inTransaction())
        return result;
    m_busy = true;
    result.ran = true;
    m_expanded.clear();
    m_directory.clear();
    try {
        while (runPass(result))
            platform::do_events();  // outside the pass's transaction
    } catch (...) {
        m_busy = false;
        throw;
    }
    m_busy = false;
    m_expanded.clear();
    return result;
}

}  // namespace scheduler
