/*
 * Loads and saves carriers in the table tw_carriers. A save runs checkPage() first, turns the page
 * into a row with encode(), and hands saveNamedRow() the query, the answers for each result and a
 * callback that writes the columns. A load passes rowOf() to findNamedRow() to build the
 * CarrierRow. The checks must come before encode(), which would store an unreadable number as 0
 * without complaint.
 */
#include "twp/carriers/carrier_store.h"

#include "twp/carriers/carrier_rules.h"
#include "twp/carriers/named_row.h"

namespace carriers {

namespace {

// The name is bound to the placeholder and never pasted into the SQL. Columns are fetched by name,
// so their order in the table does not matter.
const QString kSelect = QStringLiteral("select * from tw_carriers where (tw_name = ?)");

CarrierRow rowOf(const platform::db::Recordset& rs)
{
    // Null becomes nullopt and not 0, so that decode() can tell a missing number from a stored
    // zero and keep the page's start value.
    const auto number = [&](const char* f) -> std::optional<int> {
        const QVariant v = rs.value(QString::fromLatin1(f));
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        return v.toInt();
    };
    CarrierRow r;
    r.tw_name = rs.text("tw_name");
    r.tw_phone_number = rs.text("tw_phone_number");
    r.tw_modem_settings = rs.text("tw_modem_settings");
    r.tw_maxchars = number("tw_maxchars");
    r.tw_init_string = rs.text("tw_init_string");
    r.tw_retries = number("tw_retries");
    r.tw_message_limit = number("tw_message_limit");
    r.tw_dial_type = rs.text("tw_dial_type");
    r.tw_auth_type = number("tw_auth_type");
    r.tw_auth_user = rs.text("tw_auth_user");
    r.tw_auth_pass = rs.text("tw_auth_pass");
    r.tw_relay_mail = rs.flag("tw_relay_mail");
    r.tw_relay_server = rs.text("tw_relay_server");
    r.tw_priority = number("tw_priority");
    return r;
}

// The row must come from encode(), which sets every number; a row from rowOf() may hold nullopt,
// and the dereferences below do not test for it. The name is written only when the caller asks for
// it.
void setRow(platform::db::Recordset& rs, const CarrierRow& r, bool withName)
{
    if (withName)
        rs.setValue("tw_name", r.tw_name);
    rs.setValue("tw_phone_number", r.tw_phone_number);
    rs.setValue("tw_modem_settings", r.tw_modem_settings);
    rs.setValue("tw_maxchars", *r.tw_maxchars);
    rs.setValue("tw_init_string", r.tw_init_string);
    rs.setValue("tw_retries", *r.tw_retries);
    rs.setValue("tw_message_limit", *r.tw_message_limit);
    rs.setValue("tw_dial_type", r.tw_dial_type);
    rs.setValue("tw_auth_type", *r.tw_auth_type);
    rs.setValue("tw_auth_user", r.tw_auth_user);
    rs.setValue("tw_auth_pass", r.tw_auth_pass);
    rs.setValue("tw_relay_mail", r.tw_relay_mail);
    rs.setValue("tw_relay_server", r.tw_relay_server);
    rs.setValue("tw_priority", *r.tw_priority);
}

Outcome refused(const QString& text, const QString& title, const QString& field = {})
{
    return {Outcome::Refused, text, title, field};
}

// Returns nothing when the box passes. It applies the same storedNumber() that encode() uses, so a
// number that passes here is not replaced by 0 there.
std::optional<Outcome> checkNumber(const QString& text, RangeKind kind, const QString& field)
{
    if (storedNumber(text, kind))
        return std::nullopt;
    const Range& r = rangeOf(kind);
    return outOfRange(r.caption, qint64(r.lower), qint64(r.upper), field);
}

}  // namespace

// For Max Chars the text reads "Max Chars must be a number from 1 to 6000".
Outcome outOfRange(const QString& caption, qint64 lower, qint64 upper, const QString& field)
{
    return refused(QStringLiteral("%1 must be a number from %2 to %3").arg(caption).arg(lower).arg(upper),
                   QStringLiteral("Invalid Entry"), field);
}

// Stops at the first refusal, so the user sees one message at a time. Each protocol is checked
// only for the number boxes its page stores, and these groups must follow those in encode().
std::optional<Outcome> checkPage(Protocol p, const PageValues& v, bool editMode)
{
    // A carrier is never renamed, so the name rules bind only a new name; a stored name outside
    // them (imported) can still be edited.
    if (!editMode) {
        // Tested separately because isValidCarrierName() accepts an empty name.
        if (v.name.isEmpty())
            return refused("A carrier name must be entered", "Invalid Entry", "Name");
        if (!isValidCarrierName(v.name))
            return refused("Illegal Character in the Carrier Name", "BAD CARRIER", "Name");
    }
    if (auto o = checkNumber(v.maxChars, RangeKind::MaxChars, "MaxChars"))
        return o;
    if (p == Protocol::Gsmat || p == Protocol::Tap || p == Protocol::Ucp) {
        // The speed is checked as a number but stored as typed, inside the serial settings text.
        if (auto o = checkNumber(v.baud, RangeKind::Baud, "Baud"))
            return o;
    }
    // These are the four protocols for which encode() stores a message limit; the others get 0
    // whatever the field holds.
    if (p == Protocol::Gsmat || p == Protocol::Tap || p == Protocol::Ucp || p == Protocol::Snpp) {
        if (auto o = checkNumber(v.msgLimit, RangeKind::MsgLimit, "MsgLimit"))
            return o;
    }
    if (p == Protocol::Snpp || p == Protocol::Wctp) {
        if (auto o = checkNumber(v.port, RangeKind::Port, "Port"))
            return o;
    }
    // The SMTP port may carry words, as in "587 STARTTLS", so it cannot be checked as a number.
    // Only its length is limited, to the width of tw_modem_settings, where it is stored.
    if (p == Protocol::Smtp && v.port.size() > kModemSettingsWidth)
        return refused(QStringLiteral("Port must be at most %1 characters").arg(kModemSettingsWidth), "Invalid Entry",
                       "Port");
    if (auto o = checkNumber(v.priority, RangeKind::Priority, "Priority"))
        return o;
    return std::nullopt;
}

std::optional<CarrierRow> CarrierStore::find(const QString& name)
{
    return findNamedRow<CarrierRow>(m_db, QStringLiteral("Procedure: frmAddCarrier load"), kSelect, name, rowOf);
}

Outcome CarrierStore::save(Protocol p, const PageValues& v, bool editMode, const QString& editName)
{
    if (auto refusal = checkPage(p, v, editMode))
        return *refusal;
    // In edit mode the name comes from editName, so whatever the page holds as its name cannot
    // redirect the save to another carrier.
    const QString name = editMode ? editName : v.name;
    PageValues values = v;
    values.name = name;
    const CarrierRow row = encode(p, values);

    NamedRowSave save;
    save.procedure = QStringLiteral("Procedure: frmAddCarrier apply");
    save.select = kSelect;
    save.name = name;
    save.editMode = editMode;
    // All answers are prepared up front, since saveNamedRow() knows nothing about carriers and
    // needs their wording supplied. The "taken" answer names the Name field as the one concerned.
    save.answers.taken = refused("A carrier with that name already exists", "Duplicate Carrier", "Name");
    save.answers.gone = {Outcome::Gone,
                         QStringLiteral("The carrier %1 no longer exists").arg(name),
                         QStringLiteral("Carrier Not Found"),
                         {}};
    save.answers.done = editMode ? Outcome{Outcome::Done, "Carrier record updated", "Carrier Updated", {}}
                                 : Outcome{Outcome::Done, "Carrier record added", "Carrier Added", {}};
    // The callback refers to the local row instead of copying it, so it must not be called after
    // this function returns.
    save.write = [&](platform::db::Recordset& rs, bool withName) { setRow(rs, row, withName); };
    return saveNamedRow(m_db, save);
}

}  // namespace carriers
