// The delivery statistics reports: over the whole period, and over the picked recipients or
// carriers. Each adds up one aggregate over the period, a slice at a time; the block it writes is
// delivery_statistics.h's.
#include "platform/db/database.h"
#include "platform/db/jet_sql.h"
#include "platform/db/sql_values.h"
#include "platform/db/statement.h"
#include "platform/db/step_budget.h"
#include "twp/core/slice_pace.h"
#include "twp/reports/delivery_statistics.h"
#include "twp/reports/message_fields.h"
#include "twp/reports/report_build.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace reports {

namespace {

qint64 naive_secs(const QDateTime& t)
{
    // The period is read as the clock on the wall shows it, without daylight saving shifts.
    return QDateTime(t.date(), t.time(), Qt::UTC).toSecsSinceEpoch();
}

double at_least_one(double v) { return v < 1 ? 1 : v; }

}  // namespace

Divisors range_divisors(const QDateTime& start, const QDateTime& end)
{
    Divisors d;
    const qint64 s = naive_secs(start);
    const qint64 e = naive_secs(end);
    auto floorDiv = [](qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    d.day = at_least_one(double(start.date().daysTo(end.date())));
    d.hour = at_least_one(double(floorDiv(e, 3600) - floorDiv(s, 3600)));
    d.minute = at_least_one(double(floorDiv(e, 60) - floorDiv(s, 60)));
    d.second = at_least_one(double(e - s));
    return d;
}

QString minutes_seconds(double seconds)
{
    const double minutes = std::trunc(seconds / 60.0);
    return signed_text(minutes) + QStringLiteral("(min) ") + signed_text(seconds - 60.0 * minutes)
        + QStringLiteral("(sec)");
}

namespace {

using Row = std::vector<QVariant>;

// The column of a slice's row along the date's index that holds the date the slice reached.
constexpr size_t kHiColumn = 6;

const QString kKeyTable = QStringLiteral("temp.tw_report_keys");
const QString kKeyColumn = QStringLiteral("tw_key");

// The aggregate over the sent rows that `where` picks, the picked keys' condition added; a row
// of it gives the figures of its rows, which add up over slices.
QString aggregate_sql(const QString& from, const QString& where, Filter filter, const QString& field,
                      const QString& extra = {})
{
    // unixepoch() gives the seconds strftime('%s') gives, as a number and at half the cost: over a
    // year of history the two date conversions of every row are most of the statement's time.
    // The LIMIT keeps the inner select whole: merged into the aggregate, SQLite would work out
    // each row's time again for every figure that reads it.
    QString sql = QStringLiteral("select count(*) as total, sum(case when tw_error = false then 1 else 0 end) as good, "
                                 "count(d) as timed, min(d) as shortest, max(d) as longest, sum(d) as total_time")
        + extra
        + QStringLiteral(" from (select tw_error, unixepoch(tw_date_time_sent) - unixepoch(tw_date_time_requested) "
                         "as d from ")
        + from + QStringLiteral(" where (") + where + filter_sql(filter, QStringLiteral("+"));
    if (!field.isEmpty())
        sql += QStringLiteral(" and (+%1 in (select %2 from %3))").arg(field, kKeyColumn, kKeyTable);
    return sql + QStringLiteral(") limit -1)");
}

// The keys picked, in a table of the connection's own while the figures are gathered: a statement
// that named each of thousands of keys would be translated, and SQLite would build its list of
// keys, again for every slice, neither of which a slice's time limit can cut short. The key
// column compares as the field does (without case), and its index answers each row's question.
class PickedKeys {
public:
    explicit PickedKeys(platform::db::Database& db) : m_db(db)
    {
        db.execute(QStringLiteral("create temp table if not exists %1 (%2 text collate nocase primary key)")
                       .arg(kKeyTable, kKeyColumn));
        db.execute(QStringLiteral("delete from ") + kKeyTable);
    }
    ~PickedKeys()
    {
        try {
            m_db.execute(QStringLiteral("drop table if exists ") + kKeyTable);
        } catch (const platform::db::DbError&) {
            // Left for the connection's end, which drops it.
        }
    }
    PickedKeys(const PickedKeys&) = delete;
    PickedKeys& operator=(const PickedKeys&) = delete;

    // Writes the keys a slice at a time (thousands of them take a while on a busy machine), tick
    // after each; false when tick stopped it.
    bool fill(const QStringList& keys, const std::function<bool(double)>& tick)
    {
        const QString sql =
            QStringLiteral("insert or ignore into %1 (%2) select value from json_each(?)").arg(kKeyTable, kKeyColumn);
        core::SlicePace pace(1000, 100000);
        pace.begin();
        for (qsizetype at = 0; at < keys.size();) {
            const qsizetype n = std::min<qsizetype>(keys.size() - at, pace.rows());
            const QString json = QString::fromUtf8(
                QJsonDocument(QJsonArray::fromStringList(keys.mid(at, n))).toJson(QJsonDocument::Compact));
            bool done = true;
            {
                std::optional<platform::db::StepBudget> budget;
                pace.limit(budget, m_db.handle());
                try {
                    m_db.execute(sql, {json});
                } catch (const platform::db::DbError&) {
                    if (!budget || !budget->spent())
                        throw;
                    done = false;  // the statement's rows were taken back
                }
            }
            if (!done) {
                pace.cut();
                if (tick && !tick(0.0))
                    return false;
                pace.begin();
                continue;
            }
            at += n;
            pace.end(n);
            // After the last too: the figures' first slice follows.
            if (tick && !tick(0.0))
                return false;
            pace.begin();
        }
        return true;
    }

private:
    platform::db::Database& m_db;
};

// The aggregate of a slice, translated and prepared once for the gathering and run again for each
// slice with the slice's values, under the pace's budget: a slice's time is its statement's.
class SliceStatement {
public:
    SliceStatement(platform::db::Database& db, const QString& sql)
        : m_db(db), m_tr(platform::db::translateJet(sql)), m_st(db.handle(), m_tr.sql, db.path())
    {
    }
    // The slice's row, or nothing when the cap interrupted it (the slice is then read again,
    // smaller). The statement is done with before this returns: no read stays open.
    std::optional<Row> run(const core::SlicePace& pace, const platform::db::Params& params)
    {
        std::optional<platform::db::StepBudget> budget;
        pace.limit(budget, m_db.handle());
        Row row;
        try {
            m_st.bind(m_tr, params);
            if (m_st.step())
                for (int c = 0; c < m_st.columnCount(); ++c)
                    row.push_back(platform::db::columnValue(m_st.get(), c));
            m_st.reset();
        } catch (const platform::db::DbError&) {
            m_st.reset();
            if (!budget || !budget->spent())
                throw;
            return std::nullopt;
        }
        return row;
    }

private:
    platform::db::Database& m_db;
    platform::db::Translation m_tr;
    platform::db::Statement m_st;
};

// Adds a row of the aggregate to the figures gathered so far.
void add_up(DeliveryStats& s, const Row& r, qint64& sum)
{
    s.total += r[0].toDouble();
    s.successful += r[1].toDouble();
    const double timed = r[2].toDouble();
    if (timed > 0) {
        const double shortest = r[3].toDouble();
        const double longest = r[4].toDouble();
        s.shortest = s.timed > 0 ? std::min(s.shortest, shortest) : shortest;
        s.longest = s.timed > 0 ? std::max(s.longest, longest) : longest;
        sum += r[5].toLongLong();
        s.timed += timed;
    }
}

const QString kDateIndex = QStringLiteral("tw_requested_index");

QDateTime stored_date(const QVariant& v)
{
    return QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Whether the period covers so much of the history that reading the table itself, a range of
// rowids at a time, costs less than reaching each of its rows through the date's index (a lookup
// of the row for every entry): when it spans at least a quarter of the time between the oldest and
// the newest message. Either way gives the same figures; the oldest and newest dates come from
// the ends of the index.
bool covers_much_of_history(platform::db::Database& db, const QDateTime& start, const QDateTime& end)
{
    const platform::db::Recordset r = db.query(
        QStringLiteral("select (select min(tw_date_time_requested) from tw_messages), "
                       "(select max(tw_date_time_requested) from tw_messages)"));
    if (r.eof())
        return false;
    const QDateTime oldest = stored_date(r.value(0));
    const QDateTime newest = stored_date(r.value(1));
    if (!oldest.isValid() || !newest.isValid())
        return false;
    const qint64 span = oldest.secsTo(newest);
    const qint64 covered = std::max(start, oldest).secsTo(std::min(end, newest));
    return span <= 0 || covered * 4 >= span;
}

}  // namespace

DeliveryStats gather_stats(platform::db::Database& db, const QDateTime& start, const QDateTime& end, Filter filter,
                           const QString& field, const QStringList& keys, const std::function<bool(double)>& tick,
                           int sliceRows)
{
    DeliveryStats s;
    if (!field.isEmpty() && keys.isEmpty())
        return s;
    std::optional<PickedKeys> picked;
    if (!field.isEmpty()) {
        picked.emplace(db);
        if (!picked->fill(keys, tick))
            return s;
    }
    // The first slice counts from the windows' last answer, so the look at the history and the
    // statement's preparing before it are within its time; each next one from the answer after the
    // last.
    core::SlicePace pace(sliceRows > 0 ? sliceRows : 20000, qint64(1) << 28);
    pace.begin();
    qint64 sum = 0;
    const auto finish = [&] {
        if (s.timed > 0) {
            s.longest = std::max(0.0, s.longest);
            s.sum = double(sum);
            // The shortest starts from 99,999,999 seconds: a longer one never shows.
            if (s.shortest >= 99999999)
                s.shortest = 0;
        } else {
            s.longest = s.shortest = 0;
        }
        return s;
    };

    const QString sent = QStringLiteral("(+tw_sent = true)");
    if (!db.indexNames(QStringLiteral("tw_messages")).contains(kDateIndex, Qt::CaseInsensitive)) {
        // Without the date's index a slice could not be found without reading the period: one
        // statement over it.
        const platform::db::Recordset r = db.query(
            aggregate_sql(QStringLiteral("tw_messages"), sent + QStringLiteral(" and ") + range_sql(), filter, field),
            platform::db::Params{start, end});
        if (!r.eof()) {
            Row row;
            for (int c = 0; c < 6; ++c)
                row.push_back(r.value(c));
            add_up(s, row, sum);
        }
        return finish();
    }

    const double period = double(start.secsTo(end));
    if (covers_much_of_history(db, start, end)) {
        // A range of rowids at a time through the table, no index used, the period a condition.
        const platform::db::Recordset ends = db.query(
            QStringLiteral("select (select min(rowid) from tw_messages), (select max(rowid) from tw_messages)"));
        const qint64 first = ends.value(0).toLongLong();
        const qint64 last = ends.value(1).toLongLong();
        if (ends.value(0).isNull())
            return finish();
        SliceStatement slice(db,
                             aggregate_sql(QStringLiteral("tw_messages not indexed"),
                                           QStringLiteral("rowid >= ? and rowid <= ? and ") + sent
                                               + QStringLiteral(" and ") + range_sql(QStringLiteral("+")),
                                           filter, field));
        double share = 0;
        for (qint64 lo = first; lo <= last;) {
            const qint64 hi = std::min(last, lo + pace.rows() - 1);
            const std::optional<Row> r = slice.run(pace, platform::db::Params{lo, hi, start, end});
            if (!r) {
                pace.cut();
                if (tick && !tick(share))
                    break;
                pace.begin();
                continue;
            }
            if (!r->empty())
                add_up(s, *r, sum);
            lo = hi + 1;
            if (sliceRows <= 0)
                pace.end(pace.rows());
            share = std::clamp(last > first ? double(hi - first) / double(last - first) : 1.0, 0.0, 1.0);
            if (tick && !tick(share))
                break;
            pace.begin();
        }
        return finish();
    }

    // A slice at a time along the date's index, each its own short read: the rows from the lower
    // end up to the date of the row `rows` further on, that date's rows all included, so the next
    // slice starts after it and no row is counted twice or left out. Between slices no statement
    // is open, and tick may let the windows answer and may stop the gathering.
    const QString from = QStringLiteral("tw_messages indexed by ") + kDateIndex;
    const auto slice_sql = [&](bool first) {
        const QString lower = first ? QStringLiteral("tw_date_time_requested >= ?")
                                    : QStringLiteral("tw_date_time_requested > ?");
        return QStringLiteral("with edge(hi) as (select tw_date_time_requested from ") + from
            + QStringLiteral(" where ") + lower
            + QStringLiteral(" and tw_date_time_requested <= ? order by tw_date_time_requested limit 1 offset ?) ")
            + aggregate_sql(
                   from,
                   lower + QStringLiteral(" and tw_date_time_requested <= coalesce((select hi from edge), ?) and ")
                       + sent,
                   filter, field, QStringLiteral(", cast((select hi from edge) as text) as hi"));
    };
    SliceStatement firstSlice(db, slice_sql(true));
    SliceStatement nextSlice(db, slice_sql(false));
    QVariant lower = start;
    bool first = true;
    double share = 0;
    for (;;) {
        const std::optional<Row> r =
            (first ? firstSlice : nextSlice).run(pace, platform::db::Params{lower, end, int(pace.rows()), lower, end});
        if (!r) {
            pace.cut();
            if (tick && !tick(share))
                break;
            pace.begin();
            continue;
        }
        first = false;
        if (r->size() <= kHiColumn)
            break;
        add_up(s, *r, sum);
        const QVariant hi = (*r)[kHiColumn];
        if (hi.isNull() || !hi.isValid())
            break;
        lower = hi;
        if (sliceRows <= 0)
            pace.end(pace.rows());
        const QDateTime reached = stored_date(hi);
        share = std::clamp(period > 0 && reached.isValid() ? double(start.secsTo(reached)) / period : 0.0, 0.0, 1.0);
        if (tick && !tick(share))
            break;
        pace.begin();
    }
    return finish();
}

void write_stats(ReportOutput& out, const DeliveryStats& s, const Divisors& d, bool withResults,
                 const QString& totalLabel)
{
    const bool file = out.to_file();
    auto heading = [&](const QString& text) {
        if (file)
            out.record({text});
        else
            out.row({QStringLiteral("#0#") + text}, true);
    };
    // A row "#500#<label><value>" or a record of the label and the value.
    auto line = [&](const QString& printLabel, const QString& fileLabel, const QString& printValue,
                    const QString& fileValue) {
        if (file)
            out.record({fileLabel, fileValue});
        else
            out.plain_row({QStringLiteral("#500#") + printLabel + printValue});
    };
    auto blank = [&] {
        if (file)
            out.blank_record();
        else
            out.plain_row({QStringLiteral(" ")});
    };

    heading(QStringLiteral("Throughput"));
    const std::pair<const char*, double> per[] = {
        {"day", d.day}, {"hour", d.hour}, {"minute", d.minute}, {"second", d.second}};
    for (const auto& [unit, divisor] : per) {
        const QString label = QStringLiteral("Messages per %1:").arg(QLatin1String(unit));
        const QString v = fixed_text(s.total / divisor);
        line(label + QLatin1Char(' '), label, v, v);
    }
    blank();
    heading(QStringLiteral("Timing"));
    line(QStringLiteral("Longest Delivery Time:"), QStringLiteral("Longest Delivery Time:"), minutes_seconds(s.longest),
         minutes_seconds(s.longest));
    line(QStringLiteral("Shortest Delivery Time:"), QStringLiteral("Shortest Delivery Time:"),
         minutes_seconds(s.shortest), minutes_seconds(s.shortest));
    if (s.timed > 0) {
        const double avg = s.sum / s.timed;
        const double minutes = std::floor(avg / 60.0);
        const double rest = avg - 60.0 * minutes;
        const QString head = signed_text(minutes) + QStringLiteral("(min) ");
        line(QStringLiteral("Average Delivery Time:"), QStringLiteral("Average Delivery Time:"),
             head + fixed_text(rest) + QStringLiteral("(sec)"),
             head + signed_text(std::floor(rest)) + QStringLiteral("(sec)"));
    } else if (file) {
        out.record({QStringLiteral("Average Delliver Time: 0(min) 0(sec)")});
    } else {
        out.plain_row({QStringLiteral("#500#Average Delliver Time: 0(min) 0(sec)")});
    }
    blank();
    heading(QStringLiteral("Delivery Results"));
    line(totalLabel, totalLabel, signed_text(s.total), signed_text(s.total));
    if (!withResults)
        return;
    line(QStringLiteral("Successful:"), QStringLiteral("Successful:"), signed_text(s.successful),
         signed_text(s.successful));
    line(QStringLiteral("Failed:"), QStringLiteral("Failed:"), signed_text(s.total - s.successful),
         signed_text(s.total - s.successful));
    if (s.total > 0) {
        const double rate = (s.total - s.successful) / s.total * 100.0;
        line(QStringLiteral("Failure Rate:"), QStringLiteral("Failure Rate:"), fixed_text(rate) + QStringLiteral("%"),
             signed_text(rate) + QStringLiteral("%"));
    } else if (file) {
        out.record({QStringLiteral("Failure Rate:"), QStringLiteral("0")});
    } else {
        out.plain_row({QStringLiteral("#500#failure Rate: 0")});
    }
}

namespace {

std::function<bool(double)> slice_tick(Pacer& pace)
{
    return [&pace](double share) { return pace.slice_done(share); };
}

void picked_statistics(BuildContext& ctx, bool carriers)
{
    const ReportOptions& opt = ctx.opt;
    ReportOutput& out = ctx.out;
    out.title(
        (carriers ? QStringLiteral("Carrier Statistics Report - ") : QStringLiteral("Recipient Statistics Report - "))
        + range_text(opt.start, opt.end));
    const QString line = entries_line(opt, carriers);
    if (out.to_file()) {
        out.record({line});
        out.blank_record();
    } else {
        out.header({QStringLiteral("#0#") + line}, true);
    }
    // Each covered entry counts once, by the name it stands for; a recipient gone from the
    // directory since the list was filled counts nothing.
    const QSet<QString> directory = carriers ? QSet<QString>{} : directory_names(ctx.db);
    QSet<QString> seen;
    QStringList keys;
    for (const PickEntry* e : opt.covered()) {
        const QString k = e->key.toLower();
        if (seen.contains(k) || (!carriers && !directory.contains(k)))
            continue;
        seen.insert(k);
        keys << e->key;
    }
    const DeliveryStats s = gather_stats(ctx.db, opt.start, opt.end, opt.filter,
                                         carriers ? QStringLiteral("tw_carrier") : QStringLiteral("tw_recipient"), keys,
                                         slice_tick(ctx.pace));
    if (ctx.pace.stopped())
        return;
    write_stats(out, s, range_divisors(opt.start, opt.end), opt.filter == Filter::All,
                carriers ? QStringLiteral("Total messages") : QStringLiteral("Total messages:"));
}

}  // namespace

void StatisticsByDateReport(BuildContext& ctx)
{
    const ReportOptions& opt = ctx.opt;
    ctx.out.title(QStringLiteral("Statistics Report - ") + range_text(opt.start, opt.end));
    const DeliveryStats s = gather_stats(ctx.db, opt.start, opt.end, opt.filter, {}, {}, slice_tick(ctx.pace));
    if (ctx.pace.stopped())
        return;
    write_stats(ctx.out, s, range_divisors(opt.start, opt.end), opt.filter == Filter::All,
                QStringLiteral("Total messages:"));
}

void StatisticsByRecipientReport(BuildContext& ctx) { picked_statistics(ctx, false); }
void StatisticsByCarrierReport(BuildContext& ctx) { picked_statistics(ctx, true); }

}  // namespace reports
