// The delivery statistics reports: over the whole period, and over the picked recipients or
// carriers. Each is one aggregate statement; the block it writes is delivery_statistics.h's.
#include "platform/db/database.h"
#include "twp/reports/delivery_statistics.h"
#include "twp/reports/message_fields.h"
#include "twp/reports/report_build.h"

#include <cmath>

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
    return signed_text(minutes) + QStringLiteral("(min) ") + signed_text(seconds - 60.0 * minutes) + QStringLiteral("(sec)");
}

DeliveryStats gather_stats(twdb::Database& db, const QDateTime& start, const QDateTime& end, Filter filter,
                           const QString& field, const QStringList& keys)
{
    DeliveryStats s;
    // unixepoch() gives the seconds strftime('%s') gives, as a number and at half the cost: over a
    // year of history the two date conversions of every row are most of the statement's time.
    QString sql = QStringLiteral(
        "select count(*) as total, sum(case when tw_error = false then 1 else 0 end) as good, "
        "count(d) as timed, min(d) as shortest, max(d) as longest, sum(d) as total_time from "
        "(select tw_error, unixepoch(tw_date_time_sent) - unixepoch(tw_date_time_requested) as d "
        "from tw_messages where ((tw_sent = true) and ")
        + range_sql() + filter_sql(filter);
    twdb::Params params{start, end};
    if (!field.isEmpty()) {
        if (keys.isEmpty())
            return s;
        QStringList marks;
        for (const QString& k : keys) {
            marks << QStringLiteral("?");
            params << k;
        }
        sql += QStringLiteral(" and (%1 in (%2))").arg(field, marks.join(QLatin1Char(',')));
    }
    sql += QStringLiteral("))");
    const twdb::Recordset r = db.query(sql, params);
    if (r.eof())
        return s;
    s.total = r.value(0).toDouble();
    s.successful = r.value(1).toDouble();
    s.timed = r.value(2).toDouble();
    if (s.timed > 0) {
        s.shortest = r.value(3).toDouble();
        s.longest = std::max(0.0, r.value(4).toDouble());
        s.sum = r.value(5).toDouble();
        // The shortest starts from 99,999,999 seconds: a longer one never shows.
        if (s.shortest >= 99999999)
            s.shortest = 0;
    }
    return s;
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
    const std::pair<const char*, double> per[] = {{"day", d.day}, {"hour", d.hour}, {"minute", d.minute},
                                                  {"second", d.second}};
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

void picked_statistics(BuildContext& ctx, bool carriers)
{
    const ReportOptions& opt = ctx.opt;
    ReportOutput& out = ctx.out;
    out.title((carriers ? QStringLiteral("Carrier Statistics Report - ") : QStringLiteral("Recipient Statistics Report - "))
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
    ctx.pace.now();
    const DeliveryStats s = gather_stats(ctx.db, opt.start, opt.end, opt.filter,
                                         carriers ? QStringLiteral("tw_carrier") : QStringLiteral("tw_recipient"), keys);
    ctx.pace.now();
    write_stats(out, s, range_divisors(opt.start, opt.end), opt.filter == Filter::All,
                carriers ? QStringLiteral("Total messages") : QStringLiteral("Total messages:"));
}

}  // namespace

void StatisticsByDateReport(BuildContext& ctx)
{
    const ReportOptions& opt = ctx.opt;
    ctx.out.title(QStringLiteral("Statistics Report - ") + range_text(opt.start, opt.end));
    ctx.pace.now();
    const DeliveryStats s = gather_stats(ctx.db, opt.start, opt.end, opt.filter);
    ctx.pace.now();
    write_stats(ctx.out, s, range_divisors(opt.start, opt.end), opt.filter == Filter::All,
                QStringLiteral("Total messages:"));
}

void StatisticsByRecipientReport(BuildContext& ctx) { picked_statistics(ctx, false); }
void StatisticsByCarrierReport(BuildContext& ctx) { picked_statistics(ctx, true); }

}  // namespace reports
