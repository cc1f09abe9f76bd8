/*
 * Describes the text files that carry carriers, recipients, groups and group members, and converts
 * between values and the items of a line. For a kind of file it gives the columns in order, the
 * database table, the usual file name and the word for messages. encode_item() writes one value in
 * the form its column asks for, and split_line() takes a line apart again without knowing the
 * columns. Both follow the same quoting rule, so a change to one needs the same change in the
 * other.
 */
#include "twp/exchange/exchange_format.h"

#include "platform/text/ansi_text.h"

namespace exchange {

namespace {

Column text(const char* header, const char* field) { return {QLatin1String(header), QLatin1String(field), Form::Text}; }
Column number(const char* header, const char* field)
{
    return {QLatin1String(header), QLatin1String(field), Form::Number};
}
Column yesNo(const char* header, const char* field)
{
    return {QLatin1String(header), QLatin1String(field), Form::YesNo};
}

}  // namespace

// Returns a reference to a list built once and kept. Groups take the recipients' columns through
// the default case, as both live in tw_recipients.
const std::vector<Column>& columns(Kind kind)
{
    static const std::vector<Column> carriers{text("Version", ""),
                                              text("Name", "tw_name"),
                                              text("PhoneNumber", "tw_phone_number"),
                                              text("ModemSettings", "tw_modem_settings"),
                                              number("MaxChars", "tw_maxchars"),
                                              text("InitString", "tw_init_string"),
                                              number("MessageLimit", "tw_message_limit"),
                                              text("DialType", "tw_dial_type"),
                                              number("AuthType", "tw_auth_type"),
                                              text("AuthUser", "tw_auth_user"),
                                              text("AuthPassword", "tw_auth_pass"),
                                              yesNo("RelayMail", "tw_relay_mail"),
                                              text("RelayServer", "tw_relay_server"),
                                              number("Priority", "tw_priority")};
    static const std::vector<Column> recipients{text("Version", ""),
                                                text("Name", "tw_name"),
                                                text("FullName", "tw_full_name"),
                                                text("Id", "tw_id"),
                                                text("Carrier", "tw_carrier"),
                                                number("MaxChars", "tw_maxchars"),
                                                yesNo("Alpha", "tw_alpha"),
                                                yesNo("OnCall", "tw_on_call"),
                                                yesNo("AdHoc", "tw_ad_hoc"),
                                                yesNo("DropControl", "tw_drop_control"),
                                                yesNo("Group", "tw_group"),
                                                yesNo("SendSubject", "tw_SendSubject"),
                                                yesNo("RemoveFrom", "tw_remove_from"),
                                                text("Extra1", "tw_extra1"),
                                                text("Extra2", "tw_extra2"),
                                                number("Priority", "tw_priority")};
    // Here tw_group is text, whereas in the recipients' list the field of that name is a yes/no
    // value.
    static const std::vector<Column> members{text("Version", ""), text("Group", "tw_group"),
                                             text("Recipient", "tw_recipient")};
    switch (kind) {
    case Kind::Carriers: return carriers;
    case Kind::Members: return members;
    default: return recipients;
    }
}

// Must agree with columns(): the field names there belong to the table named here.
QString table_of(Kind kind)
{
    switch (kind) {
    case Kind::Carriers: return QStringLiteral("tw_carriers");
    case Kind::Members: return QStringLiteral("tw_groups");
    default: return QStringLiteral("tw_recipients");
    }
}

// Recipients and groups share a table but get separate files. The empty result is reached only by
// a value outside the enumeration.
QString default_file_name(Kind kind)
{
    switch (kind) {
    case Kind::Carriers: return QStringLiteral("carriers.txt");
    case Kind::Recipients: return QStringLiteral("recip.txt");
    case Kind::Groups: return QStringLiteral("groups.txt");
    case Kind::Members: return QStringLiteral("members.txt");
    }
    return {};
}

QString noun(Kind kind)
{
    switch (kind) {
    case Kind::Carriers: return QStringLiteral("carrier");
    case Kind::Recipients: return QStringLiteral("recipient");
    case Kind::Groups: return QStringLiteral("group");
    case Kind::Members: return QStringLiteral("group member");
    }
    return {};
}

// Returns false, leaving *item untouched, when a text cannot be written to the file; numbers and
// yes/no values do not fail.
bool encode_item(const QVariant& value, Form form, QString* item)
{
    // A yes/no value has no null form: a null one falls through to toBool() and is written as
    // #FALSE#.
    if (form != Form::YesNo && (!value.isValid() || value.isNull())) {
        *item = kNullItem;
        return true;
    }
    switch (form) {
    case Form::YesNo: *item = value.toBool() ? QStringLiteral("#TRUE#") : QStringLiteral("#FALSE#"); return true;
    case Form::Number: *item = QString::number(value.toLongLong()); return true;
    case Form::Text: {
        const QString t = value.toString();
        // A line break inside a text would cut the record in two, as split_line() works on one
        // line at a time.
        if (t.contains(QLatin1Char('\r')) || t.contains(QLatin1Char('\n')))
            return false;
        bool ok = true;
        // Only the verdict is used; the item itself stays Unicode text.
        platform::to_ansi(t, &ok);
        if (!ok)
            return false;
        QString quoted = t;
        // Quotes are doubled before the outer pair is added: say "hi" becomes "say ""hi""".
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        *item = QLatin1Char('"') + quoted + QLatin1Char('"');
        return true;
    }
    }
    return false;
}

// An empty line gives one empty item, and a comma at the end gives an empty last item: a, yields
// two.
std::vector<Item> split_line(const QString& line)
{
    std::vector<Item> items;
    qsizetype i = 0;
    const qsizetype n = line.size();
    for (;;) {
        // Blanks go first, so that a quote after a comma and a space still opens a quoted item.
        while (i < n && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t')))
            ++i;
        Item item;
        if (i < n && line[i] == QLatin1Char('"')) {
            // Keeps a text that reads #TRUE# apart from the bare mark.
            item.quoted = true;
            ++i;
            for (; i < n; ++i) {
                if (line[i] == QLatin1Char('"')) {
                    // A doubled quote stands for one and does not end the item; commas in between
                    // are kept. Without a closing quote the item takes the rest of the line.
                    if (i + 1 < n && line[i + 1] == QLatin1Char('"')) {
                        item.text += QLatin1Char('"');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                item.text += line[i];
            }
            // Whatever stands between the closing quote and the next comma is dropped.
            while (i < n && line[i] != QLatin1Char(','))
                ++i;
        } else {
            // A quote further inside is an ordinary character here, so ab"c,d" splits at the
            // comma.
            const qsizetype start = i;
            while (i < n && line[i] != QLatin1Char(','))
                ++i;
            item.text = line.mid(start, i - start).trimmed();
        }
        items.push_back(item);
        if (i >= n)
            break;
        ++i;  // the comma
    }
    return items;
}

}  // namespace exchange
