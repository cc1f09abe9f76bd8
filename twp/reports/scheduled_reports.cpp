// The scheduled message reports: every unsent row, by recipient or carrier (one group per picked
// entry) or in order of requested time, with its repeat settings.
#include "platform/db/database.h"
#include "platform/seams/clock.h"
#include "twp/reports/message_fields.h"
#include "twp/reports/ordered_spool.h"
#include "twp/reports/report_build.h"

namespace reports {

namespace {

const QString kSpace = QStringLiteral(" ");

// Only a text that opens with a parenthesis loses its first three characters: "(a)Bob" gives
// "Bob", while "Bob" comes back whole. mid past the end of a shorter text gives an empty string,
// so no length check is needed.
QString entry_name(const QString& text) { return text.startsWith(QLatin1Char('(')) ? text.mid(3) : text; }

// Each cell starts with its horizontal position between two # signs. The two later positions are
// parameters because the reports set their columns differently: repeatX 3500 gives "#3500#Repeat
// Interval - Days:". arg is applied to the literal before the values are joined on, so a percent
// sign in a value cannot be taken for a placeholder.
QStringList repeat_row(const MessageFields& m, int repeatX, int stopX)
{
    const RepeatSplit r = split_repeat(m.interval);
    return {QStringLiteral("#0#Requested: ") + date_text(m.requested),
            QStringLiteral("#%1#Repeat Interval - Days:").arg(repeatX) + signed_text(r.days)
                + QStringLiteral("  Hours:") + signed_text(r.hours) + QStringLiteral("  Minutes:")
                + signed_text(r.minutes),
            QStringLiteral("#%1#Repeat Stop: ").arg(stopX) + date_text(m.stop)};
}

// The seven texts of a message's record, from the recipient column on.
Record message_record(const QString& rc, const MessageFields& m)
{
    // The stored interval is one number; it is split once here, and its three parts fill three
    // neighbouring columns. The order of the list must stay that of the column names written by
    // the callers. The carrier is not among them: grouped puts it in front itself.
    const RepeatSplit r = split_repeat(m.interval);
    return {rc,
            m.file_message(),
            text_or_null(m.requested, date_text(m.requested)),
            signed_text(r.days),
            signed_text(r.hours),
            signed_text(r.minutes),
            text_or_null(m.stop, date_text(m.stop))};
}

// The names are read as Latin-1, so a heading outside that character set would need another
// conversion.
Record names(std::initializer_list<const char*> list)
{
    Record r;
    for (const char* n : list)
        r.push_back(QString::fromLatin1(n));
    return r;
}

// One spool is filled for all entries together and then opened once per entry, so the groups come
// out in the order of the entries, and the rows within each by requested time. carriers selects
// the query column, the texts and the layout of a message. Counts are kept per entry and for the
// whole report.
void grouped(BuildContext& ctx, bool carriers)
{
    const ReportOptions& opt = ctx.opt;
    ReportOutput& out = ctx.out;
    const bool file = out.to_file();
    out.title((carriers ? QStringLiteral("Scheduled Message Report - By Carrier - ")
                        : QStringLiteral("Scheduled Message Report - By Recipient - "))
              + date_text(platform::clock().now()));
    const QString line = entries_line(opt, carriers);
    // The column names go to a file only, where a blank record sets them off on both sides. The
    // printed form needs none, as its rows carry a label in front of each value.
    if (file) {
        out.record({line});
        out.blank_record();
        out.record(carriers ? names({"Carrier", "Recipient", "Message", "Requested", "Repeat Days", "Repeat Hours",
                                     "Repeat Minutes", "Repeat Stop"})
                            : names({"Recipient", "Message", "Requested", "Repeat Days", "Repeat Hours",
                                     "Repeat Minutes", "Repeat Stop"}));
        out.blank_record();
    } else {
        out.header({QStringLiteral("#0#") + line}, true);
    }
    // Only recipients are checked against the directory, so the carrier report skips that query.
    // The set is asked with lower-case keys, here and in the loop below.
    const QSet<QString> directory = carriers ? QSet<QString>{} : directory_names(ctx.db);
    const std::vector<const PickEntry*> entries = opt.covered();
    QStringList keys;
    // The same test as in the loop below: a key is left out of the spool exactly when its entry is
    // skipped there, so open is called just for keys the spool was given.
    for (const PickEntry* entry : entries)
        if (carriers || directory.contains(entry->key.toLower()))
            keys << entry->key;
    OrderedSpool spool(ctx.db,
                       {QStringLiteral("(tw_sent = false)"),
                        {},
                        {QStringLiteral("tw_date_time_requested")},
                        carriers ? QStringLiteral("tw_carrier") : QStringLiteral("tw_recipient"),
                        keys});
    // On false the report ends with its title and headings already out, but with no groups and no
    // totals.
    if (!spool_filled(ctx, spool))
        return;
    MessageReader reader;
    DisplayNames display(ctx.db);
    qint64 reportCount = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const PickEntry* entry = entries[i];
        // Asked ahead of each entry too, so that a stop is also noticed between entries that have
        // no messages.
        if (ctx.pace.stopped())
            return;
        const QString name = carriers ? entry->text : entry_name(entry->text);
        if (!carriers && !directory.contains(entry->key.toLower()))
            continue;  // gone from the directory since the list was filled: nothing to report
        qint64 count = 0;
        for (spool.open(entry->key); spool.next();) {
            const MessageFields m = reader.read(spool.row());
            ctx.pace.along(report_share(spool));
            // The recipient column of a carrier group has to be found for every message, as its
            // recipients differ. In a recipient group the name is known from the entry, and only
            // the pin comes from the message.
            const QString rc = carriers ? display.column(m) : name + kSpace + m.pin_text();
            ++count;
            if (file) {
                // The carrier report has eight columns: the entry's name is put ahead of the seven
                // shared ones, to match "Carrier" at the head of its column names.
                Record r = message_record(rc, m);
                if (carriers)
                    r.insert(r.begin(), name);
                out.record(r);
            } else {
                // The heading waits for the first message, so an entry without messages prints
                // none. In the recipient report it also shows the pin of that first message. Later
                // messages are set apart by a blank row instead.
                if (count == 1)
                    out.row({QStringLiteral("#0#") + (carriers ? name : name + kSpace + m.pin_text())}, true);
                else
                    out.blank_row();
                // A carrier group names the recipient with each message; a recipient group has it
                // in the heading and so starts with the requested time.
                if (carriers) {
                    out.row(
                        {QStringLiteral("#0#Recipient: ") + rc, QStringLiteral("#3500#Message: ") + m.print_message()});
                    out.row(repeat_row(m, 3500, 8200));
                } else {
                    out.row(repeat_row(m, 3500, 8200));
                    out.row({QStringLiteral("#0#Message: ") + m.print_message()});
                }
            }
            if (!ctx.pace.point())
                return;
        }
        if (!ctx.pace.point())
            return;
        reportCount += count;
        // An empty entry gets no total, no blank line and no page break.
        if (count == 0)
            continue;
        if (file) {
            out.blank_record();
        } else {
            out.row({QStringLiteral("#0#") + name + QStringLiteral(" Total:") + signed_text(double(count))}, true);
            out.blank_row();
            // Set after the total and the blank row, so that the active row is the last one of
            // this group.
            if (opt.page_breaks)
                out.control().SetPageBreak(out.control().ActiveRow());
        }
    }
    // A file gets no totals at all in this report. The line is reached only when no stop cut the
    // loop short, so a printed grand total stands for all entries.
    if (!file)
        out.row({QStringLiteral("#0#Total Messages:") + signed_text(double(reportCount))}, true);
}

}  // namespace

void ScheduledByRecipientReport(BuildContext& ctx) { grouped(ctx, false); }
void ScheduledByCarrierReport(BuildContext& ctx) { grouped(ctx, true); }

// One run through all unsent rows by requested time, with no groups: the spool gets neither a
// group column nor keys and is opened once without a key. File and print show the same messages,
// but only the print ends with a total.
void ScheduledByDateReport(BuildContext& ctx)
{
    ReportOutput& out = ctx.out;
    const bool file = out.to_file();
    out.title(QStringLiteral("Scheduled Message Report - By Date/Time - ") + date_text(platform::clock().now()));
    if (file) {
        out.record(names(
            {"Recipient", "Message", "Requested", "Repeat Days", "Repeat Hours", "Repeat Minutes", "Repeat Stop"}));
        out.blank_record();
    }
    DisplayNames display(ctx.db);
    qint64 count = 0;
    OrderedSpool spool(ctx.db,
                       {QStringLiteral("(tw_sent = false)"), {}, {QStringLiteral("tw_date_time_requested")}, {}, {}});
    if (!spool_filled(ctx, spool))
        return;
    MessageReader reader;
    for (spool.open(); spool.next();) {
        const MessageFields m = reader.read(spool.row());
        ctx.pace.along(report_share(spool));
        ++count;
        const QString rc = display.column(m);
        if (file) {
            out.record(message_record(rc, m));
        } else {
            // The requested time leads here because the report is ordered by it. The second column
            // starts at 3100 in both rows of a message, so the repeat interval stands above the
            // message text.
            out.row(repeat_row(m, 3100, 7900));
            out.row({QStringLiteral("#0#Recipient: ") + rc, QStringLiteral("#3100#Message: ") + m.print_message()});
            out.blank_row();
        }
        if (!ctx.pace.point())
            return;
    }
    // With no unsent rows the loop does not run and the total is printed as zero.
    if (!file)
        out.row({QStringLiteral("#0#Total Messages:") + signed_text(double(count))}, true);
}

}  // namespace reports
