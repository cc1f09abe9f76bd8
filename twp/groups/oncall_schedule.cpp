/*
 * Loads a group's on-call rows, checks an edited set and writes it back, with helpers that turn
 * days and times into text. load_oncall gives sorted rows for the caller to change in memory.
 * check_oncall should pass before store_oncall is called, because the latter tests nothing itself.
 * Storing replaces the whole set, so rows the caller leaves out are gone afterwards.
 */
#include "twp/groups/oncall_schedule.h"

#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "twp/core/sort_keys.h"
#include "twp/groups/group_store.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

namespace groups {

const QStringList& day_names()
{
    // Built once, on the first call. Sunday stands at index 0, so day number d is found at d - 1.
    static const QStringList names{QStringLiteral("Sunday"),    QStringLiteral("Monday"),   QStringLiteral("Tuesday"),
                                   QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                                   QStringLiteral("Saturday")};
    return names;
}

// The range test guards the list index: day 7 reads index 6, while 0 and 8 give an empty text.
QString day_name(int day) { return day >= 1 && day <= 7 ? day_names()[day - 1] : QString(); }

QString time_format()
{
    // The long format names the time zone in some locales; a time of day has none.
    QString f = QLocale().timeFormat(QLocale::LongFormat);
    // In a Qt time format "t" stands for the time zone. The blanks around it go too, so "HH:mm:ss
    // t" becomes "HH:mm:ss".
    f.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    return f.trimmed();
}

QString time_text(const QTime& t) { return t.isValid() ? QLocale().toString(t, time_format()) : QString(); }

// Drops seconds and milliseconds: 08:15:42 becomes 08:15:00. An invalid time comes back unchanged
// and stays recognisable as invalid.
QTime to_minute(const QTime& t) { return t.isValid() ? QTime(t.hour(), t.minute()) : t; }

void sort_oncall(std::vector<OnCallRow>& rows)
{
    // Day and time are no sort keys, so several rows of one member stand together in the order
    // they had before; the stable sort is needed for that.
    std::stable_sort(rows.begin(), rows.end(), [](const OnCallRow& a, const OnCallRow& b) {
        const int c = a.label.compare(b.label, Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
        return core::compare_nocase(a.member, b.member) < 0;
    });
}

std::vector<OnCallRow> load_oncall(platform::db::Database& db, const QString& group)
{
    return platform::trapped(QStringLiteral("Procedure: frmOnCallSched_load"), [&] {
        std::vector<OnCallRow> rows;
        // Subqueries instead of a join give exactly one result per on-call row, even when two
        // directory rows match the name; a join would show that row twice, and storing the list
        // would then double it. The count tells a missing recipient from one with a blank full
        // name.
        platform::db::Recordset rs = db.query(
            QStringLiteral("select o.tw_group as grp, o.tw_recipient as member, o.tw_start_day as start_day, "
                           "o.tw_start_time as start_time, o.tw_stop_day as stop_day, o.tw_stop_time as stop_time, "
                           "(select r.tw_full_name from tw_recipients r where r.tw_name = o.tw_recipient limit 1) "
                           "as full_name, "
                           "(select count(*) from tw_recipients r where r.tw_name = o.tw_recipient) as found "
                           "from tw_oncalltable o where (o.tw_group = ?)"),
            {group});
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            OnCallRow r;
            r.group = rs.text(QStringLiteral("grp"));
            r.member = rs.text(QStringLiteral("member"));
            r.label = rs.number(QStringLiteral("found")) > 0 ? rs.text(QStringLiteral("full_name")) : r.member;
            r.start_day = int(rs.number(QStringLiteral("start_day")));
            r.stop_day = int(rs.number(QStringLiteral("stop_day")));
            // The column is read as a date and time, and only its time of day is kept.
            r.start_time = rs.date(QStringLiteral("start_time")).time();
            r.stop_time = rs.date(QStringLiteral("stop_time")).time();
            rows.push_back(std::move(r));
        }
        sort_oncall(rows);
        return rows;
    });
}

std::optional<OnCallProblem> check_oncall(platform::db::Database& db, const std::vector<OnCallRow>& rows)
{
    const QString title = QStringLiteral("On-Call Schedule");
    // The loop stops at the first bad row. The index in the result counts from 0 and the message
    // from 1: the third row gives 2 and "Row 3 of the schedule". An empty list passes.
    for (int i = 0; i < int(rows.size()); ++i) {
        const OnCallRow& r = rows[size_t(i)];
        const QString which = QStringLiteral("Row %1 of the schedule").arg(i + 1);
        // An empty member fails at once, without a query.
        const bool known = !r.member.isEmpty()
            && platform::trapped(QStringLiteral("Procedure: frmOnCallSched_btnAccept"), [&] {
                   return db.scalar(QStringLiteral("select tw_name from tw_recipients where (tw_name = ?)"), {r.member})
                       .isValid();
               });
        if (!known)
            return OnCallProblem{i, {which + QStringLiteral(" names no recipient of the directory."), title}};
        if (r.start_day < 1 || r.start_day > 7 || r.stop_day < 1 || r.stop_day > 7)
            return OnCallProblem{i, {which + QStringLiteral(" needs a start day and a stop day."), title}};
        // Start and stop are not compared with each other, so Saturday 22:00 to Sunday 06:00 (day
        // 7 to day 1) passes.
        if (!r.start_time.isValid() || !r.stop_time.isValid())
            return OnCallProblem{i, {which + QStringLiteral(" needs a start time and a stop time."), title}};
    }
    return std::nullopt;
}

void store_oncall(platform::db::Database& db, const QString& group, const std::vector<OnCallRow>& rows,
                  const std::function<void()>& between)
{
    in_transaction(db, QStringLiteral("Procedure: frmOnCallSched_btnAccept"), [&] {
        db.execute(QStringLiteral("delete from tw_oncalltable where (tw_group = ?)"), {group});
        if (between)
            between();
        // Each row is stored under the `group` argument, not under its own r.group, and its label
        // is not written.
        for (const OnCallRow& r : rows)
            db.execute(QStringLiteral("insert into tw_oncalltable (tw_group, tw_recipient, tw_start_day, "
                                      "tw_start_time, tw_stop_day, tw_stop_time) values (?, ?, ?, ?, ?, ?)"),
                       {group, r.member, r.start_day, r.start_time, r.stop_day, r.stop_time});
    });
}

}  // namespace groups
