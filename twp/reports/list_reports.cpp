// The directory lists: recipients, groups with their members, carriers with their recipients.
#include "platform/db/database.h"
#include "platform/seams/clock.h"
#include "twp/core/text_procs.h"
#include "twp/reports/report_build.h"

#include <functional>

namespace reports {

namespace {

// The protocol a carrier's dial type names (its first three letters); empty for another.
QString protocol_text(const QString& dialType)
{
    // A code must be three lower-case letters to match, because the dial type is cut and lowered
    // before the comparison.
    static const std::pair<const char*, const char*> kTypes[] = {
        {"eml", "SMTP"}, {"tap", "TAP"},   {"ucp", "UCP"}, {"ton", "TONE"},   {"snp", "SNPP"},
        {"wct", "WCTP"}, {"gsm", "GSMAT"}, {"fax", "FAX"}, {"fxs", "FAXSRV"},
    };
    // The case of the stored value does not matter: "Tone-9" is cut to "ton" and gives TONE.
    const QString code = dialType.left(3).toLower();
    for (const auto& [c, text] : kTypes)
        if (code == QLatin1String(c))
            return QString::fromLatin1(text);
    return {};
}

// A field for a print row: its text, empty when it has no value.
QString t(const platform::db::Recordset& r, const char* field) { return r.text(QString::fromLatin1(field)); }
// A field for a file record: its text, or Null.
FileValue f(const platform::db::Recordset& r, const char* field)
{
    return field_value(r.value(QString::fromLatin1(field)));
}
QString yes_no(const platform::db::Recordset& r, const char* field)
{
    return core::bool_text(r.flag(QString::fromLatin1(field)));
}
QString number(const platform::db::Recordset& r, const char* field)
{
    // A missing value converts to 0, so these columns get a number even where the field is Null.
    return signed_text(r.value(QString::fromLatin1(field)).toDouble());
}

// Builds the heading record of a file; its names must stay in the order in which the report fills
// its data records.
Record names(std::initializer_list<const char*> list)
{
    Record r;
    for (const char* n : list)
        r.push_back(QString::fromLatin1(n));
    return r;
}

// The date follows the title directly, so the title passed in has to end with its own separator,
// as in "Group List - ".
void list_title(ReportOutput& out, const QString& title) { out.title(title + date_text(platform::clock().now())); }

// A printed or saved list is no place for a carrier's log-in password: it shows only that one is
// set.
QString masked_password(const QString& password) { return password.isEmpty() ? QString() : QStringLiteral("********"); }

bool summary(const ReportOptions& opt) { return opt.level == Level::Summary; }

// Hands `write` the directory row of each entry the report covers, in list order, leaving out one
// gone since the list was filled; ends when the report is stopped or `write` answers false.
void each_entry(BuildContext& ctx, const QString& table,
                const std::function<bool(const platform::db::Recordset&)>& write)
{
    const std::vector<const PickEntry*> entries = ctx.opt.covered();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (ctx.pace.stopped())
            return;
        // The share counts entries already finished: with four entries it runs 0, 0.25, 0.5, 0.75.
        // With none the loop is not entered, so nothing is divided by zero.
        ctx.pace.along(double(i) / double(entries.size()));
        // A table name cannot be a bound parameter, so it is put into the text and has to be a
        // literal of the caller's; the key is bound.
        const platform::db::Recordset r = ctx.db.query(
            QStringLiteral("select * from %1 where (tw_name = ?)").arg(table), {entries[i]->key});
        // The answer is not used here: the row already read still goes to write, and stopped() is
        // asked before the next entry.
        ctx.pace.point();
        if (!r.eof() && !write(r))
            return;
    }
}

}  // namespace

// One callback serves three layouts: a file record, two summary rows or three detailed rows. A new
// column needs its place in both the heading record and the data record, at the same position.
void RecipientListReport(BuildContext& ctx)
{
    ReportOutput& out = ctx.out;
    const bool file = out.to_file();
    list_title(out, QStringLiteral("Recipient List - "));
    if (file)
        out.record(summary(ctx.opt) ? names({"Full Name", "Short Name", "Carrier", "ID"})
                                    : names({"Full Name", "Short Name", "Carrier", "ID", "Alpha", "Max Chars",
                                             "Drop NonPrint", "Send Subject"}));
    each_entry(ctx, QStringLiteral("tw_recipients"), [&](const platform::db::Recordset& r) {
        if (file) {
            // f() keeps a missing value as Null in the file, where t() in the printed rows below
            // turns it into empty text.
            Record rec{f(r, "tw_full_name"), f(r, "tw_name"), f(r, "tw_carrier"), f(r, "tw_id")};
            if (!summary(ctx.opt)) {
                // These four follow the four common fields in the order of the longer heading,
                // giving eight columns; the summary stops at four.
                for (const QString& v : {yes_no(r, "tw_alpha"), number(r, "tw_maxchars"), yes_no(r, "tw_drop_control"),
                                         yes_no(r, "tw_SendSubject")})
                    rec.push_back(v);
            }
            out.record(rec);
            return true;
        }
        if (summary(ctx.opt)) {
            out.row({"#0#Full Name: " + t(r, "tw_full_name"), "#5000#Recipient: " + t(r, "tw_name")});
            out.row({"#0#Carrier: " + t(r, "tw_carrier"), "#5000#ID: " + t(r, "tw_id")});
        } else {
            out.row({"#0#Full Name: " + t(r, "tw_full_name"), "#3500#Recipient: " + t(r, "tw_name"),
                     "#7000#ID: " + t(r, "tw_id")});
            out.row({"#500#Carrier: " + t(r, "tw_carrier"), "#3500#Alpha: " + yes_no(r, "tw_alpha"),
                     "#7000#Max Chars:" + number(r, "tw_maxchars")});
            out.row({"#0#Drop Non-print: " + yes_no(r, "tw_drop_control"),
                     "#3500#Send Subject: " + yes_no(r, "tw_SendSubject")});
        }
        // Reached by printed lists only, since the file branch has returned: a file gets no
        // separator between records.
        out.blank_row();
        return true;
    });
}

// Writes each covered group and, when sub_list is set, its members below it. Membership is read
// from tw_groups, which pairs a group's short name with a recipient's, and the name to show is
// then looked up in the directory.
void GroupListReport(BuildContext& ctx)
{
    ReportOutput& out = ctx.out;
    const bool file = out.to_file();
    const bool brief = summary(ctx.opt);
    list_title(out, QStringLiteral("Group List - "));
    if (file)
        out.record(brief ? names({"Description", "Short Name"}) : names({"Description", "Short Name", "On-Call"}));
    // Groups are kept in the same table as single recipients, so the same row lookup serves them;
    // which rows are groups is not checked here.
    each_entry(ctx, QStringLiteral("tw_recipients"), [&](const platform::db::Recordset& r) {
        if (file) {
            Record rec{f(r, "tw_full_name"), f(r, "tw_name")};
            if (!brief)
                rec.push_back(yes_no(r, "tw_on_call"));
            out.record(rec);
        } else if (brief) {
            out.row({"#0#Description: " + t(r, "tw_full_name"), "#6000#Short Name: " + t(r, "tw_name")});
        } else {
            out.row({"#0#Description: " + t(r, "tw_full_name"), "#5000#Short Name: " + t(r, "tw_name"),
                     "#9000#On-Call: " + yes_no(r, "tw_on_call")});
        }
        if (ctx.opt.sub_list) {
            // Members as they stand; a member that is a group is listed by its own name only.
            platform::db::Recordset members = ctx.db.query(
                QStringLiteral("select tw_recipient from tw_groups where (tw_group = ?)"), {t(r, "tw_name")});
            // Asked after every read, so a stop takes effect inside a large group too. Answering
            // false also ends each_entry, and the remaining groups are not read.
            if (!ctx.pace.point())
                return false;
            for (; !members.eof(); members.moveNext()) {
                const QString member = members.text(QStringLiteral("tw_recipient"));
                const platform::db::Recordset m = ctx.db.query(
                    QStringLiteral("select tw_full_name, tw_name from tw_recipients where (tw_name = ?)"), {member});
                if (!ctx.pace.point())
                    return false;
                // A membership can name a recipient the directory no longer holds; such a member
                // is left out without a line.
                if (m.eof())
                    continue;
                // For a member "Front Desk" with the short name "desk", the summary shows "Front
                // Desk" and the detailed list "Front Desk (desk)".
                const QString label = brief
                    ? t(m, "tw_full_name")
                    : t(m, "tw_full_name") + QStringLiteral(" (") + t(m, "tw_name") + QStringLiteral(")");
                // The summary passes the field itself to the file so that a missing full name
                // stays Null; the detailed label is composed text and goes in as such.
                if (file)
                    out.record({QStringLiteral("Member:"), brief ? f(m, "tw_full_name") : FileValue(label)});
                else
                    out.row({QStringLiteral("#500#Member: ") + label});
            }
        }
        if (!file)
            out.blank_row();
        return true;
    });
}

// Works out type, settings and password once per carrier, then writes them in the layout chosen by
// file and brief. With sub_list set, the recipients assigned to the carrier follow it.
void CarrierListReport(BuildContext& ctx)
{
    ReportOutput& out = ctx.out;
    const bool file = out.to_file();
    const bool brief = summary(ctx.opt);
    list_title(out, QStringLiteral("Carrier List - "));
    if (file) {
        out.record(brief ? names({"Name", "Type", "Phone/Addr", "Settings/Port"})
                         : names({"Name", "Type", "Phone/Addr", "Settings/Port", "Init String", "Max Chars", "Password",
                                  "Message Limit"}));
    } else if (brief) {
        // Only the printed summary has column headings, because its rows carry bare values; the
        // detailed rows label each value themselves.
        out.header({QStringLiteral(" ")});
        out.header({"#0#Carrier", "#4000#Type:", "#5800#Phone/Addr:", "#9200#Settings/Port"}, false, true);
    }
    each_entry(ctx, QStringLiteral("tw_carriers"), [&](const platform::db::Recordset& r) {
        const QString dialType = t(r, "tw_dial_type");
        const QString type = protocol_text(dialType);
        // A touch-tone carrier keeps its wait string after "tone-" in the dial type.
        const bool tone = dialType.left(3).compare(QLatin1String("ton"), Qt::CaseInsensitive) == 0
            && dialType.size() > 5;
        // With "tone-ww" the size is 7 and the text from position 5 is "ww". A bare "tone-" has
        // size 5, fails the test above and falls back to tw_modem_settings, as other types do.
        const QString settings = tone ? dialType.mid(5) : t(r, "tw_modem_settings");
        // The same choice for a file, made separately so that a Null setting is not flattened to
        // empty text.
        const FileValue settingsValue = tone ? FileValue(settings) : f(r, "tw_modem_settings");
        // Masked before the layouts part, so file and print both get the mask; an empty password
        // stays empty.
        const QString password = masked_password(t(r, "tw_auth_pass"));
        if (file) {
            Record rec{f(r, "tw_name"), type, f(r, "tw_phone_number"), settingsValue};
            // The additions match the last four names of the detailed heading, in that order.
            if (!brief)
                for (const FileValue& v : {f(r, "tw_init_string"), FileValue(number(r, "tw_maxchars")),
                                           FileValue(password), FileValue(number(r, "tw_message_limit"))})
                    rec.push_back(v);
            out.record(rec);
        } else if (brief) {
            out.row(
                {"#0#" + t(r, "tw_name"), "#4000#" + type, "#5800#" + t(r, "tw_phone_number"), "#9200#" + settings});
        } else {
            out.row({"#0#Carrier: " + t(r, "tw_name"), "#4000#Type: " + type,
                     "#5800#Phone/Addr: " + t(r, "tw_phone_number"), "#9200#Settings/Port: " + settings});
            out.row({"#500#Init String: " + t(r, "tw_init_string"), "#4000#Max Chars:" + number(r, "tw_maxchars"),
                     "#5800#Password: " + password});
            out.row({"#500#Msg Limit: " + number(r, "tw_message_limit")});
        }
        if (ctx.opt.sub_list) {
            // One statement gives both names, so no lookup per recipient is needed. It does not
            // test tw_group, so a group whose tw_carrier names this carrier is listed too, and it
            // sets no order.
            platform::db::Cursor c = ctx.db.cursor(
                QStringLiteral("select tw_name, tw_full_name from tw_recipients where (tw_carrier = ?)"),
                {t(r, "tw_name")});
            if (!ctx.pace.point())
                return false;
            for (; !c.eof(); c.moveNext()) {
                if (file)
                    out.record({field_value(c.value(QStringLiteral("tw_full_name"))),
                                field_value(c.value(QStringLiteral("tw_name")))});
                else
                    out.row({"#5800#Full Name: " + c.text(QStringLiteral("tw_full_name")),
                             "#1000#Short Name :" + c.text(QStringLiteral("tw_name"))});
                // Returning false leaves while the cursor is still open; its destructor ends the
                // read.
                if (!ctx.pace.point())
                    return false;
            }
        }
        if (!file)
            out.blank_row();
        return true;
    });
}

}  // namespace reports
