// The sent message reports: by recipient, by carrier (one group per picked entry) and by date/time
// (one group per day of sending), at the levels Summary, Details and Totals Only.
#include "platform/db/database.h"
#include "twp/reports/message_fields.h"
#include "twp/reports/ordered_spool.h"
#include "twp/reports/report_build.h"

namespace reports {

namespace {

const QString kSpace = QStringLiteral(" ");

// Drops the first three characters of a text that opens with a parenthesis: "(a)Bob" becomes
// "Bob". Carrier texts are not passed through here, so a parenthesis in them is kept.
QString entry_name(const QString& text) { return text.startsWith(QLatin1Char('(')) ? text.mid(3) : text; }

// The first cell of the repeat row. The repeat stop is added by the callers, as its position
// differs between the reports.
QString repeat_item(const RepeatSplit& r)
{
    return QStringLiteral("#0#Repeat Interval - Days:") + signed_text(r.days) + QStringLiteral("  Hours:")
        + signed_text(r.hours) + QStringLiteral("  Minutes:") + signed_text(r.minutes);
}

// The last four values of a Details record, the same in all three reports. They must stay in the
// order of the names "Repeat Days" to "Repeat Stop" that end each list of column names.
Record details_tail(const MessageFields& m, const RepeatSplit& r)
{
    return {signed_text(r.days), signed_text(r.hours), signed_text(r.minutes), text_or_null(m.stop, date_text(m.stop))};
}

// Passes the raw value beside its text, so that text_or_null can tell a missing date from a
// written one.
FileValue date_value(const QVariant& v) { return text_or_null(v, date_text(v)); }

void append(Record& to, const Record& more) { to.insert(to.end(), more.begin(), more.end()); }

// Types 1 and 3 share everything but the texts, the query field and the rows of a message.
struct GroupedKind {
    // Selects the query column, whether the directory is checked, how an entry's name is read and
    // which cells a message gets.
    bool carriers;
    QString title;
    // The names are written once, but the values are put together in the message loop. A column
    // moved or added here has to be moved or added there as well, in the file branch of the same
    // level.
    QStringList summary_file;
    QStringList details_file;
    // Headings with their positions; they must agree with the positions of the Summary rows
    // printed in the loop.
    QStringList summary_print;
    // The columns the messages of one group are sorted by, the most important first.
    QStringList order;
};

// Fills one spool for all reported entries and opens it entry by entry, so the groups follow the
// list and not the database. The title and headings go out before the spool is filled. A stop at
// any later point returns at once, without the totals still to come.
void grouped_report(BuildContext& ctx, const GroupedKind& kind)
{
    const ReportOptions& opt = ctx.opt;
    ReportOutput& out = ctx.out;
    const bool file = out.to_file();
    out.title(kind.title + range_text(opt.start, opt.end));
    const QString line = entries_line(opt, kind.carriers);
    if (file) {
        out.record({line});
        out.blank_record();
    } else {
        out.header({QStringLiteral("#0#") + line}, true);
    }
    auto names_record = [](const QStringList& names) {
        Record r;
        for (const QString& n : names)
            r.push_back(n);
        return r;
    };
    // Totals Only has no column names in either form. Printed Details have none either, because
    // their rows carry a label with each value.
    if (opt.level == Level::Summary) {
        if (file) {
            out.record(names_record(kind.summary_file));
            out.blank_record();
        } else {
            out.header(kind.summary_print, false, true);
        }
    } else if (opt.level == Level::Details && file) {
        out.record(names_record(kind.details_file));
        out.blank_record();
    }

    const QSet<QString> directory = kind.carriers ? QSet<QString>{} : directory_names(ctx.db);
    // An entry whose recipient left the directory after the list was filled has no messages.
    const auto listed = [&](const PickEntry& entry) {
        // Carriers pass without a look at the set, which is left empty for them. Recipients are
        // looked up by the lower-case key.
        return kind.carriers || directory.contains(entry.key.toLower());
    };
    // These are the entries that are reported and listed in the loop below. The two conditions
    // must stay alike, since the loop opens the spool for just such entries. With opt.all set the
    // single picks do not count.
    QStringList keys;
    for (const PickEntry& entry : opt.entries)
        if ((opt.all || entry.picked) && listed(entry))
            keys << entry.key;
    // The two values fill the placeholders of range_sql. The text of filter_sql is joined on
    // directly, so it has to bring its own "and" when it is not empty.
    OrderedSpool spool(ctx.db,
                       {QStringLiteral("(tw_sent = true) and ") + range_sql() + filter_sql(opt.filter),
                        {opt.start, opt.end},
                        kind.order,
                        kind.carriers ? QStringLiteral("tw_carrier") : QStringLiteral("tw_recipient"),
                        keys});
    if (!spool_filled(ctx, spool))
        return;
    MessageReader reader;
    DisplayNames names(ctx.db);
    qint64 reportCount = 0;
    // Runs over the whole list and not only over the reported entries, because by recipient an
    // entry that is not reported still sets a page break at the end of the round.
    for (size_t i = 0; i < opt.entries.size(); ++i) {
        const PickEntry& entry = opt.entries[i];
        if (ctx.pace.stopped())
            return;
        const bool reported = opt.all || entry.picked;
        if (reported) {
            const QString name = kind.carriers ? entry.text : entry_name(entry.text);
            qint64 groupCount = 0;
            // An entry gone from the directory skips the messages only. It goes on to the totals
            // with a count of 0 and shows up there if zero values are wanted.
            if (listed(entry)) {
                for (spool.open(entry.key); spool.next();) {
                    const MessageFields m = reader.read(spool.row());
                    ctx.pace.along(report_share(spool));
                    // Must come before the count is raised, as a count of 0 marks the first
                    // message. By recipient the heading shows the pin of that message. Files have
                    // no group heading, since their records repeat the name, and Totals Only shows
                    // just the total.
                    if (groupCount == 0 && !file && opt.level != Level::TotalsOnly)
                        out.row({QStringLiteral("#0#") + (kind.carriers ? name : name + kSpace + m.pin_text())}, true);
                    ++groupCount;
                    const QString rc = kind.carriers ? names.column(m) : name + kSpace + m.pin_text();
                    const QString sent = date_text(m.sent);
                    if (opt.level == Level::Summary) {
                        if (file) {
                            Record r;
                            // The carrier column is taken from the message itself, not from the
                            // text of the entry. The order of the values is that of summary_file.
                            if (kind.carriers)
                                r = {field_value(m.carrier), date_value(m.sent), rc, m.status(), m.file_message()};
                            else
                                r = {rc, date_value(m.sent), m.status(), m.file_message()};
                            out.record(r);
                        } else if (kind.carriers) {
                            // By carrier the recipient takes a column of its own and pushes status
                            // and message to the right. By recipient the name is already in the
                            // group heading.
                            out.row({QStringLiteral("#500#") + sent, QStringLiteral("#2500#") + rc,
                                     QStringLiteral("#5500#") + m.status(),
                                     QStringLiteral("#7000#") + m.print_message()});
                        } else {
                            out.row({QStringLiteral("#500#") + sent, QStringLiteral("#3000#") + m.status(),
                                     QStringLiteral("#5000#") + m.print_message()});
                        }
                    } else if (opt.level == Level::Details) {
                        // Split once per message; the parts go to the end of the file record or to
                        // the repeat row.
                        const RepeatSplit r = split_repeat(m.interval);
                        if (file) {
                            Record rec;
                            if (kind.carriers)
                                rec = {
                                    field_value(m.carrier), date_value(m.requested), date_value(m.sent), rc, m.status(),
                                    m.file_message()};
                            else
                                rec = {rc, date_value(m.requested), date_value(m.sent), m.status(), m.file_message()};
                            // The branches above differ in their first columns only, so the repeat
                            // values are added once for both.
                            append(rec, details_tail(m, r));
                            out.record(rec);
                        } else {
                            // The count is already raised for this message, so the blank row falls
                            // between messages and not between the heading and the first one.
                            if (groupCount > 1)
                                out.blank_row();
                            if (kind.carriers) {
                                out.row({QStringLiteral("#0#Recipient: ") + rc,
                                         QStringLiteral("#4000#Status: ") + m.status()});
                                out.row({QStringLiteral("#0#Requested: ") + date_text(m.requested),
                                         QStringLiteral("#4000#Sent: ") + sent});
                            } else {
                                out.row({QStringLiteral("#0#Status: ") + m.status(),
                                         QStringLiteral("#2300#Requested:") + date_text(m.requested),
                                         QStringLiteral("#6000#Sent: ") + sent});
                            }
                            // A message that does not repeat prints no repeat row. In a file its
                            // repeat columns are filled all the same, so that each record has the
                            // same number of columns.
                            if (m.interval > 0)
                                out.row({repeat_item(r), QStringLiteral("#6000#Repeat Stop: ") + date_text(m.stop)});
                            out.row({QStringLiteral("#0#Message: ") + m.print_message()});
                        }
                    }
                    if (!ctx.pace.point())
                        return;
                }
            }
            reportCount += groupCount;
            // An empty group is passed over unless zero values are asked for. With them it prints
            // a total without any heading above it, as the heading hangs on a first message.
            if (groupCount != 0 || opt.zero_values) {
                if (file) {
                    // At the other levels a file gets no total here, only its messages. The count
                    // is a bare number, without the formatting of signed_text that the printed
                    // line uses.
                    if (opt.level == Level::TotalsOnly)
                        out.record({name, QString::number(groupCount)});
                } else {
                    out.row(
                        {QStringLiteral("#0#") + name + QStringLiteral(" Total:") + signed_text(double(groupCount))},
                        true);
                }
                // Sets the group apart from the next one. At Totals Only the totals follow one
                // another without a gap.
                if (opt.level != Level::TotalsOnly) {
                    if (file)
                        out.blank_record();
                    else
                        out.plain_row({kSpace});
                }
            }
            if (!ctx.pace.point())
                return;
        }
        // By recipient every entry ends a page, reported or not (the same row again when it added
        // none); by carrier only a reported one.
        if (!file && opt.page_breaks && (reported || !kind.carriers))
            out.control().SetPageBreak(out.control().ActiveRow());
    }
    // A file has no grand total in the grouped reports, not even at Totals Only; the day report
    // does write one there.
    if (!file)
        out.row({QStringLiteral("#0#Total Messages:") + signed_text(double(reportCount))}, true);
}

}  // namespace

// The print columns leave out the recipient, who stands in the group heading, while the file
// columns keep it. The messages of a recipient are sorted by the time of sending alone.
void SentByRecipientReport(BuildContext& ctx)
{
    grouped_report(ctx,
                   {false,
                    QStringLiteral("Sent Message Report - By Recipient - "),
                    {"Recipient", "Sent", "Status", "Message"},
                    {"Recipient", "Requested", "Sent", "Status", "Message", "Repeat Days", "Repeat Hours",
                     "Repeat Minutes", "Repeat Stop"},
                    {"#500#Sent", "#3000#Status", "#5000#Message"},
                    {QStringLiteral("tw_date_time_sent")}});
}

// The recipient is a column here, in print and in the file, because one carrier serves many.
// Messages sent at the same time are put in order by their requested time.
void SentByCarrierReport(BuildContext& ctx)
{
    grouped_report(ctx,
                   {true,
                    QStringLiteral("Sent Message Report - By Carrier - "),
                    {"Carrier", "Sent", "Recipient", "Status", "Message"},
                    {"Carrier", "Requested", "Sent", "Recipient", "Status", "Message", "Repeat Days", "Repeat Hours",
                     "Repeat Minutes", "Repeat Stop"},
                    {"#500#Sent", "#2500#Recipient", "#5500#Status", "#7000#Message"},
                    {QStringLiteral("tw_date_time_sent"), QStringLiteral("tw_date_time_requested")}});
}

// The days are not queried one by one: the rows come sorted by the time of sending, and a new
// group starts where the date differs from that of the row before. With 3 messages on one day and
// 2 on the next, the fourth row writes the total 3 and starts again from 0; the end of the report
// writes 2 and then 5.
void SentByDateReport(BuildContext& ctx)
{
    const ReportOptions& opt = ctx.opt;
    ReportOutput& out = ctx.out;
    const bool file = out.to_file();
    out.title(QStringLiteral("Sent Message Report - By Date/Time - ") + range_text(opt.start, opt.end));
    if (opt.level == Level::Summary) {
        if (file)
            out.record({QStringLiteral("Sent"), QStringLiteral("Recipient"), QStringLiteral("Status"),
                        QStringLiteral("Message")});
        else
            out.header({"#500#Recipient", "#3500#Status", "#5000#Message"}, false, true);
    } else if (opt.level == Level::Details && file) {
        Record r;
        for (const char* n : {"Requested", "Sent", "Recipient", "Status", "Message", "Repeat Days", "Repeat Hours",
                              "Repeat Minutes", "Repeat Stop"})
            r.push_back(QString::fromLatin1(n));
        out.record(r);
        out.blank_record();
    }
    // Day headings and day totals go to a file at this level only. At the other two the file holds
    // nothing but message records below the column names.
    const bool totalsFile = file && opt.level == Level::TotalsOnly;
    DisplayNames names(ctx.db);
    qint64 dayCount = 0;
    qint64 reportCount = 0;
    QDate dayKey;
    // Needed beside dayKey: a row without a time of sending gives an invalid date, which equals
    // the initial dayKey, and would otherwise start no group when it comes first.
    bool first = true;
    // The sort by time of sending is what keeps the rows of a day together. With another order a
    // day would be split into several groups, each with its own total.
    OrderedSpool spool(ctx.db,
                       {QStringLiteral("(tw_sent = true) and ") + range_sql() + filter_sql(opt.filter),
                        {opt.start, opt.end},
                        {QStringLiteral("tw_date_time_sent")},
                        {},
                        {}});
    if (!spool_filled(ctx, spool))
        return;
    MessageReader reader;
    for (spool.open(); spool.next();) {
        const MessageFields m = reader.read(spool.row());
        ctx.pace.along(report_share(spool));
        // A day is the whole date: the same day of another year is another group.
        const QDate key = m.sent.toDateTime().date();
        if (first || key != dayKey) {
            if (!file) {
                // The total of the day before is written now, while dayCount still holds it; it is
                // set back to 0 only below.
                if (!first)
                    out.row({QStringLiteral("#0#Total:") + signed_text(double(dayCount))}, true);
                out.blank_row();
                // reportCount is still 0 at the first row of the report, so no page break comes
                // ahead of the first day. The break is set between the old day's total and the new
                // day's heading.
                if (opt.page_breaks && reportCount != 0)
                    out.control().SetPageBreak(out.control().ActiveRow());
                out.row({QStringLiteral("#0#") + short_date_text(m.sent.toDateTime())}, true);
            } else if (totalsFile) {
                if (!first)
                    out.record({QStringLiteral("Total:") + signed_text(double(dayCount))});
                // The date goes out before the day's messages are counted, so at Totals Only each
                // day takes two records: the date, then its total.
                out.record({text_or_null(m.sent, short_date_text(m.sent.toDateTime()))});
            }
            dayCount = 0;
            dayKey = key;
        }
        first = false;
        ++reportCount;
        ++dayCount;
        const QString rc = names.column(m);
        // The printed row leaves out the time of sending, and only the day can be read from the
        // heading. The file record has the full time, as a file has no day headings at this level.
        if (opt.level == Level::Summary) {
            if (file)
                out.record({date_value(m.sent), rc, m.status(), m.file_message()});
            else
                out.row({QStringLiteral("#500#") + rc, QStringLiteral("#3500#") + m.status(),
                         QStringLiteral("#5000#") + m.print_message()});
        } else if (opt.level == Level::Details) {
            const RepeatSplit r = split_repeat(m.interval);
            if (file) {
                // Requested and sent come before the recipient here, unlike in the two grouped
                // reports, in line with the column names written above.
                Record rec{date_value(m.requested), date_value(m.sent), rc, m.status(), m.file_message()};
                append(rec, details_tail(m, r));
                out.record(rec);
            } else {
                out.row({QStringLiteral("#0#Recipient: ") + rc, QStringLiteral("#3000#Status: ") + m.status(),
                         QStringLiteral("#5000#Requested: ") + date_text(m.requested),
                         QStringLiteral("#8000#Sent: ") + date_text(m.sent)});
                if (m.interval > 0)
                    out.row({repeat_item(r), QStringLiteral("#5000#Repeat Stop: ") + date_text(m.stop)});
                out.row({QStringLiteral("#0#Message: ") + m.print_message()});
                // Each message ends with a blank row, the last of a day included; the grouped
                // reports put one only between two messages.
                out.blank_row();
            }
        }
        // A stop leaves the report without the total of the day it was in and without the grand
        // total.
        if (!ctx.pace.point())
            return;
    }
    if (!file) {
        // No further row comes to close the last day, so its total is written after the loop.
        // Without any messages both totals are printed as zero, with no day heading above them.
        out.row({QStringLiteral("#0#Total:") + signed_text(double(dayCount))}, true);
        out.blank_row();
        out.row({QStringLiteral("#0#Total Messages:") + signed_text(double(reportCount))}, true);
    } else if (totalsFile) {
        out.record({QStringLiteral("Total:") + signed_text(double(dayCount))});
        out.record({QStringLiteral("Total Messages:") + signed_text(double(reportCount))});
    }
}

}  // namespace reports
