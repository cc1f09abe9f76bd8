/*
 * Turns sent messages into one plain text of fixed-width columns, and queues such a text as
 * message rows. The report is read in two passes: the first measures the longest label, the second
 * writes the lines, with headings and rows going through the same layout code so that they line
 * up. The finished text can run past kReportMessageLimit, and neither send_report_text nor
 * queue_report cuts it, so cut_report_text has to come between them. The recipients to queue for
 * come from send_targets, whose short name and priority are copied into the rows.
 */
#include "twp/reports/send_report.h"

#include "platform/db/database.h"
#include "twp/core/db_access.h"
#include "twp/core/text_procs.h"
#include "twp/reports/message_fields.h"

#include <algorithm>

namespace reports {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kDateWidth = 22;
constexpr int kStatusWidth = 10;

// The two blanks come on top of the width, so a value that fills its column still stands clear of
// the next one.
QString cell(const QString& value, int width) { return core::pad_to(value, width) + QStringLiteral("  "); }

// Drops the first three characters of a text that opens with a parenthesis: "(a)Bob" becomes
// "Bob". Any other text is kept whole.
QString entry_name(const QString& text) { return text.startsWith(QLatin1Char('(')) ? text.mid(3) : text; }

// An ad-hoc recipient is told apart by the pin of the single message, so its label can change from
// line to line: "Bob" with pin 123 gives "Bob 123". Both passes must build labels here, or the
// measured width would not fit the printed ones.
QString label_of(const QString& fullName, bool adHoc, const QString& pin)
{
    return adHoc ? fullName + QLatin1Char(' ') + pin : fullName;
}

// The columns of a line in the order of the report type.
struct Columns {
    // 1 is by recipient, 2 by date and 3 by carrier; only 2 changes the order of the columns.
    int type;
    bool summary;
    // The width of the label column in characters, taken from the width pass before the first line
    // is written.
    int w;

    QString header() const
    {
        // The headings pass through line like any row, so a summary drops "Requested" here as
        // well. line already ends the row; the second line end leaves an empty line below the
        // headings.
        return line(QStringLiteral("Recipient"), QStringLiteral("Requested"), QStringLiteral("Sent"),
                    QStringLiteral("Status"), QStringLiteral("Message"))
            + kCrLf;
    }
    // By date the times come first and the label after them; otherwise the label leads. The
    // requested time is left out of a summary in both orders. The message stands last and is not
    // padded, so its length shifts nothing.
    QString line(const QString& label, const QString& requested, const QString& sent, const QString& status,
                 const QString& message) const
    {
        QString s;
        if (type == 2) {
            if (!summary)
                s += cell(requested, kDateWidth);
            s += cell(sent, kDateWidth) + cell(label, w);
        } else {
            s += cell(label, w);
            if (!summary)
                s += cell(requested, kDateWidth);
            s += cell(sent, kDateWidth);
        }
        return s + cell(status, kStatusWidth) + message + kCrLf;
    }
};

// prefix is what the query put before its column names: "m." for the joined queries, empty for the
// one that reads tw_messages alone. It must match the query behind the cursor, because every value
// is looked up by that full name.
QString message_line(const Columns& cols, const QString& label, const platform::db::Cursor& c, const QString& prefix)
{
    return cols.line(label, date_text(c.value(prefix + QStringLiteral("tw_date_time_requested"))),
                     date_text(c.value(prefix + QStringLiteral("tw_date_time_sent"))),
                     status_text(c.flag(prefix + QStringLiteral("tw_error"))),
                     core::controls_to_spaces(c.text(prefix + QStringLiteral("tw_message"))));
}

}  // namespace

std::vector<SendTarget> send_targets(platform::db::Database& db, Pacer& pace)
{
    std::vector<SendTarget> out;
    // The inner join leaves out a recipient whose carrier has no row in tw_carriers, besides those
    // whose carrier has another dial type.
    platform::db::Cursor c = db.cursor(
        QStringLiteral("SELECT r.tw_name, r.tw_full_name, r.tw_priority FROM tw_recipients AS r "
                       "INNER JOIN tw_carriers as c ON r.tw_carrier = c.tw_name "
                       "WHERE ((c.tw_dial_type = 'eml') OR (c.tw_dial_type = 'fax') OR (c.tw_dial_type = 'fxs')) "
                       "ORDER BY r.tw_full_name"));
    pace.now();
    for (; !c.eof(); c.moveNext()) {
        out.push_back({c.text(QStringLiteral("tw_name")), c.text(QStringLiteral("tw_full_name")),
                       c.number(QStringLiteral("tw_priority"))});
        pace.point();
    }
    return out;
}

QString target_row_text(const SendTarget& t)
{
    // The blank stands where a minus sign would, so 5 becomes " 5" and -3 stays "-3", and their
    // digits line up.
    const QString priority = t.priority < 0 ? QString::number(t.priority)
                                            : QLatin1Char(' ') + QString::number(t.priority);
    return t.short_name + QLatin1Char('\t') + t.full_name + QLatin1Char('\t') + priority;
}

QString send_report_text(platform::db::Database& db, const ReportOptions& opt, Pacer& pace)
{
    const int type = opt.report_type;
    const bool summary = opt.level == Level::Summary;
    // The same filter in two spellings: without a prefix for the query on tw_messages alone, with
    // "m." for the two that join it to the recipients.
    const QString F = filter_sql(opt.filter);
    const QString Fm = filter_sql(opt.filter, QStringLiteral("m."));
    // The values for the two placeholders of range_sql. The queries that also ask for a key have
    // its placeholder first, so there the key goes ahead of start and end.
    const platform::db::Params range{opt.start, opt.end};
    const QString title = type == 1 ? QStringLiteral("Sent Message Report - By Recipient - ")
        : type == 2                 ? QStringLiteral("Sent Message Report - By Date/Time - ")
                                    : QStringLiteral("Sent Message Report - By Carrier - ");
    QString text = title + range_text(opt.start, opt.end) + kCrLf + kCrLf;
    // The report by date is not limited to picked entries, so it has no line naming them.
    if (type != 2)
        text += entries_line(opt, type == 3) + kCrLf + kCrLf;

    // The recipients of type 1 as they stand now: by short name, with the ad-hoc flag.
    struct Covered {
        QString name;
        QString key;
        bool adHoc = false;
    };
    std::vector<Covered> covered;
    for (const PickEntry* e : opt.covered()) {
        // A recipient is looked up again because it may have been removed since the list was
        // filled. The key and the ad-hoc flag are taken from the row found, the shown name from
        // the picked entry. Carriers are taken as picked, without a query.
        if (type == 1) {
            const platform::db::Recordset r = db.query(
                QStringLiteral("select tw_name, tw_ad_hoc from tw_recipients where (tw_name = ?)"), {e->key});
            pace.point();
            if (r.eof())
                continue;  // gone from the directory: nothing to send of it
            covered.push_back(
                {entry_name(e->text), r.text(QStringLiteral("tw_name")), r.flag(QStringLiteral("tw_ad_hoc"))});
        } else {
            covered.push_back({e->text, e->key, false});
        }
    }

    // The three query texts end with the closing parenthesis of the condition. The width pass runs
    // them as they are, and the print pass appends its ORDER BY, so both passes select by the same
    // condition.
    const QString joined2 =
        QStringLiteral(
            "SELECT r.tw_full_name, r.tw_ad_hoc, m.tw_error, m.tw_pin, m.tw_date_time_requested, m.tw_date_time_sent, "
            "m.tw_message FROM tw_recipients AS r INNER JOIN tw_messages AS m ON r.tw_name = m.tw_recipient "
            "WHERE ((m.tw_sent = true) and ")
        + range_sql(QStringLiteral("m.")) + Fm + QStringLiteral(")");
    const QString joined3 =
        QStringLiteral(
            "SELECT m.tw_pin, m.tw_date_time_requested, m.tw_date_time_sent, m.tw_error, m.tw_message, r.tw_full_name, "
            "r.tw_ad_hoc FROM tw_messages AS m INNER JOIN tw_recipients AS r ON m.tw_recipient = r.tw_name "
            "WHERE ((m.tw_carrier = ?) and (m.tw_sent = true) and ")
        + range_sql(QStringLiteral("m.")) + Fm + QStringLiteral(")");
    // No join is needed by recipient: the name and the ad-hoc flag are already in covered.
    const QString own1 =
        QStringLiteral(
            "SELECT tw_pin, tw_date_time_requested, tw_date_time_sent, tw_error, tw_message FROM tw_messages "
            "WHERE ((tw_recipient = ?) and (tw_sent = true) and ")
        + range_sql() + F + QStringLiteral(")");

    // Width pass: the longest label.
    int w = 0;
    auto widen = [&](const QString& label) { w = std::max(w, int(label.size())); };
    // The order of the rows does not matter for a maximum, so this pass asks for none. It reads
    // all rows, even those the print pass will not reach.
    if (type == 2) {
        for (platform::db::Cursor c = db.cursor(joined2, range); !c.eof(); c.moveNext(), pace.point())
            widen(label_of(c.text(QStringLiteral("r.tw_full_name")), c.flag(QStringLiteral("r.tw_ad_hoc")),
                           c.text(QStringLiteral("m.tw_pin"))));
    } else {
        for (const Covered& e : covered) {
            if (type == 1) {
                for (platform::db::Cursor c = db.cursor(own1, {e.key, opt.start, opt.end}); !c.eof();
                     c.moveNext(), pace.point())
                    widen(label_of(e.name, e.adHoc, c.text(QStringLiteral("tw_pin"))));
            } else {
                for (platform::db::Cursor c = db.cursor(joined3, {e.key, opt.start, opt.end}); !c.eof();
                     c.moveNext(), pace.point())
                    widen(label_of(c.text(QStringLiteral("r.tw_full_name")), c.flag(QStringLiteral("r.tw_ad_hoc")),
                                   c.text(QStringLiteral("m.tw_pin"))));
            }
            pace.now();
        }
    }

    const Columns cols{type, summary, w};
    text += cols.header();
    // Nothing past the cut is ever sent: the print pass stops once the text is long enough.
    auto full = [&] { return text.size() > kReportMessageLimit + 2; };
    // full is asked before each line, so the text can pass the limit by the line that was being
    // added. The exact cut is left to cut_report_text.
    if (type == 2) {
        bool any = false;
        for (platform::db::Cursor c =
                 db.cursor(joined2 + QStringLiteral(" ORDER BY m.tw_pin ASC, m.tw_date_time_sent ASC"), range);
             !c.eof() && !full(); c.moveNext(), pace.point()) {
            text += message_line(cols,
                                 label_of(c.text(QStringLiteral("r.tw_full_name")),
                                          c.flag(QStringLiteral("r.tw_ad_hoc")), c.text(QStringLiteral("m.tw_pin"))),
                                 c, QStringLiteral("m."));
            any = true;
        }
        // Closes the rows with an empty line, but adds none when there were no rows.
        if (any)
            text += kCrLf;
    } else {
        for (const Covered& e : covered) {
            // Leaves before another cursor is opened, as its rows would not be written anyway.
            if (full())
                break;
            // A recipient needs no heading, since its label is on every line, and one without
            // messages leaves no trace in the text. A carrier gets its heading and closing empty
            // line even when it has no messages.
            if (type == 1) {
                bool any = false;
                for (platform::db::Cursor c =
                         db.cursor(own1 + QStringLiteral(" ORDER BY tw_pin ASC, tw_date_time_sent ASC"),
                                   {e.key, opt.start, opt.end});
                     !c.eof() && !full(); c.moveNext(), pace.point()) {
                    text += message_line(cols, label_of(e.name, e.adHoc, c.text(QStringLiteral("tw_pin"))), c,
                                         QString());
                    any = true;
                }
                if (any)
                    text += kCrLf;
            } else {
                text += QStringLiteral("Carrier: ") + e.name + kCrLf;
                for (platform::db::Cursor c = db.cursor(joined3 + QStringLiteral(" ORDER BY m.tw_date_time_sent ASC"),
                                                        {e.key, opt.start, opt.end});
                     !c.eof() && !full(); c.moveNext(), pace.point())
                    text += message_line(cols,
                                         label_of(c.text(QStringLiteral("r.tw_full_name")),
                                                  c.flag(QStringLiteral("r.tw_ad_hoc")),
                                                  c.text(QStringLiteral("m.tw_pin"))),
                                         c, QStringLiteral("m."));
                text += kCrLf;
            }
            pace.now();
        }
    }
    return text;
}

// The second trim is needed because the cut can fall just behind a blank. With 4 blanks ahead of
// 6006 characters, the first trim leaves 6006, the cut 6000, and if the last two of those are
// blanks the result has 5998.
QString cut_report_text(const QString& text)
{
    // Takes off blanks only; line ends and tabs at either end stay, which QString::trimmed would
    // remove too. The test b < e stops the first loop on a text of nothing but blanks, and the
    // result is then empty.
    auto trimBlanks = [](const QString& s) {
        qsizetype b = 0, e = s.size();
        while (b < e && s[b] == QLatin1Char(' '))
            ++b;
        while (e > b && s[e - 1] == QLatin1Char(' '))
            --e;
        return s.mid(b, e - b);
    };
    QString t = trimBlanks(text);
    if (t.size() > kReportMessageLimit)
        t = trimBlanks(t.left(kReportMessageLimit));
    return t;
}

// The number is drawn inside the transaction and shared by all the rows, so they can be found
// together by it. With an empty list no row is written, yet a number is still drawn and returned.
long queue_report(platform::db::Database& db, const QString& text, const std::vector<SendTarget>& to,
                  const QDateTime& now, int retryIntervalSeconds)
{
    platform::db::Transaction tx(db);
    const long transaction = core::draw_unique(db);
    // With now at 12:00:00 and an interval of 300 seconds this is 11:55:00, so the interval has
    // already run out when the row is queued. The widening to qint64 comes before the minus sign.
    const QDateTime lastTry = now.addSecs(-qint64(retryIntervalSeconds));
    for (const SendTarget& t : to) {
        // The values follow the order of the question marks, not of the columns, since several
        // columns have fixed values in between. now is given twice, for the requested time and for
        // the repeat stop; the repeat interval is 0.
        db.execute(
            QStringLiteral(
                "insert into tw_messages (tw_recipient, tw_pin, tw_message, tw_carrier, tw_date_time_requested, "
                "tw_from, tw_sent, tw_error, tw_scheduled, tw_repeat_stop, tw_repeat_interval, tw_retries, "
                "tw_last_try, tw_transaction, tw_priority) values (?, '', ?, '', ?, '', false, false, false, ?, 0, 0, "
                "?, ?, ?)"),
            {t.short_name, text, now, now, lastTry, qint64(transaction), t.priority});
    }
    tx.commit();
    return transaction;
}

}  // namespace reports
