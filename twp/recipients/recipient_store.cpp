/*
 * Checks what a recipient page holds, turns it into a table row and saves it, reporting the result
 * as an Outcome with a text, a title and the field concerned, if there is one. apply() runs
 * checkPage(), then encode(), and then hands the select, the answers and two callbacks to
 * carriers::saveNamedRow. The checks must come first, because encode() turns an unusable number
 * into 0 instead of refusing it. find() reads a single row with the same select that a save uses.
 */
#include "twp/recipients/recipient_store.h"

#include "twp/carriers/named_row.h"
#include "twp/recipients/recipient_rules.h"

namespace recipients {

namespace {

// Selects all columns because rowOf() reads, and setRow() writes, the full set of fields in
// RecipientRow.
const QString kSelect = QStringLiteral("select * from tw_recipients where (tw_name = ?)");

// The field is the role name of the box the message is about, such as "ShortName", so that the
// caller can tell which one was refused.
Outcome refused(const QString& text, const QString& title, const QString& field)
{
    return {Outcome::Refused, text, title, field};
}

// Must name the same columns as setRow(); a column added to RecipientRow has to be added in both.
RecipientRow rowOf(const platform::db::Recordset& rs)
{
    RecipientRow r;
    r.tw_name = rs.text(QStringLiteral("tw_name"));
    r.tw_full_name = rs.text(QStringLiteral("tw_full_name"));
    r.tw_id = rs.text(QStringLiteral("tw_id"));
    r.tw_carrier = rs.text(QStringLiteral("tw_carrier"));
    r.tw_maxchars = rs.value(QStringLiteral("tw_maxchars")).toInt();
    r.tw_alpha = rs.flag(QStringLiteral("tw_alpha"));
    r.tw_on_call = rs.flag(QStringLiteral("tw_on_call"));
    r.tw_ad_hoc = rs.flag(QStringLiteral("tw_ad_hoc"));
    r.tw_drop_control = rs.flag(QStringLiteral("tw_drop_control"));
    r.tw_group = rs.flag(QStringLiteral("tw_group"));
    r.tw_SendSubject = rs.flag(QStringLiteral("tw_SendSubject"));
    r.tw_extra1 = rs.text(QStringLiteral("tw_extra1"));
    r.tw_extra2 = rs.text(QStringLiteral("tw_extra2"));
    r.tw_remove_from = rs.flag(QStringLiteral("tw_remove_from"));
    r.tw_priority = rs.value(QStringLiteral("tw_priority")).toInt();
    return r;
}

void setRow(platform::db::Recordset& rs, const RecipientRow& r, bool withName)
{
    // The name is the key that kSelect looks for, so it is written only when the caller asks for
    // it and an existing row can keep the name it was found by.
    if (withName)
        rs.setValue(QStringLiteral("tw_name"), r.tw_name);
    rs.setValue(QStringLiteral("tw_full_name"), r.tw_full_name);
    rs.setValue(QStringLiteral("tw_id"), r.tw_id);
    rs.setValue(QStringLiteral("tw_ad_hoc"), r.tw_ad_hoc);
    rs.setValue(QStringLiteral("tw_group"), r.tw_group);
    rs.setValue(QStringLiteral("tw_carrier"), r.tw_carrier);
    rs.setValue(QStringLiteral("tw_maxchars"), r.tw_maxchars);
    rs.setValue(QStringLiteral("tw_priority"), r.tw_priority);
    rs.setValue(QStringLiteral("tw_drop_control"), r.tw_drop_control);
    rs.setValue(QStringLiteral("tw_SendSubject"), r.tw_SendSubject);
    rs.setValue(QStringLiteral("tw_remove_from"), r.tw_remove_from);
    rs.setValue(QStringLiteral("tw_alpha"), r.tw_alpha);
    rs.setValue(QStringLiteral("tw_extra1"), r.tw_extra1);
    rs.setValue(QStringLiteral("tw_extra2"), r.tw_extra2);
    // encode() sets this flag and tw_group to false, so a row saved through apply() ends with both
    // off.
    rs.setValue(QStringLiteral("tw_on_call"), r.tw_on_call);
}

// The width is inclusive: with 40, a text of 40 characters passes and one of 41 is refused.
// Characters are counted as QString does, in UTF-16 units.
std::optional<Outcome> checkWidth(const QString& text, int width, const QString& caption, const QString& field)
{
    if (text.size() <= width)
        return std::nullopt;
    return refused(QStringLiteral("%1 must be at most %2 characters").arg(caption).arg(width),
                   QStringLiteral("Invalid Entry"), field);
}

std::optional<Outcome> checkNumber(const QString& text, NumberKind kind, const QString& field)
{
    // Uses the same conversion as encode(), so a text that passes here is sure to give a number
    // there.
    if (storedNumber(text, kind))
        return std::nullopt;
    const NumberRange& r = rangeOf(kind);
    return carriers::outOfRange(r.caption, qint64(r.lower), qint64(r.upper), field);
}

}  // namespace

// Returns the first refusal in a fixed order, or nullopt when the page can be saved: missing
// names, illegal characters, missing address or carrier, widths, and last the two numbers. It
// changes v on the way, since quotes in the names are replaced, and those changes remain even when
// a later check refuses the page.
std::optional<Outcome> checkPage(Protocol page, RecipientValues& v, bool editMode)
{
    if (v.shortName.isEmpty())
        return refused(QStringLiteral("A Short Name must be entered"), QStringLiteral("No Recipient"),
                       QStringLiteral("ShortName"));
    if (v.fullName.isEmpty())
        return refused(QStringLiteral("A Full Name must be entered"), QStringLiteral("No Full Name"),
                       QStringLiteral("FullName"));
    // A recipient is never renamed, so only a new short name meets the name rules; a stored one
    // outside them (imported) can still be edited.
    if (!editMode) {
        const NameScan s = scanShortName(v.shortName, true);
        // Taken over before the result is looked at, so the caller gets the replaced quotes back
        // along with a refusal.
        v.shortName = s.text;
        if (!s.ok)
            return refused(QStringLiteral("Illegal Characters in Short Name"), QStringLiteral("Bad Recipient"),
                           QStringLiteral("ShortName"));
    }
    // Unlike the short name, the full name can be changed in an edit, so it is scanned in both
    // modes.
    const NameScan f = scanFullName(v.fullName);
    v.fullName = f.text;
    if (!f.ok)
        return refused(QStringLiteral("Illegal Characters in Full Name"), QStringLiteral("Bad Full Name"),
                       QStringLiteral("FullName"));
    // The message and the field both depend on the page: Smtp asks for an email address and points
    // to "Email", while Tone asks for a phone number and points to "Phone".
    if (!v.adHoc && v.id.isEmpty())
        return refused(missingAddressText(page), QStringLiteral("Missing Data"), addressRole(page));
    if (v.carrier.isEmpty())
        return refused(QStringLiteral("A carrier must be chosen"), QStringLiteral("No Carrier"),
                       QStringLiteral("Carrier"));
    if (auto o = checkWidth(v.fullName, kNameWidth, QStringLiteral("Full Name"), QStringLiteral("FullName")))
        return o;
    // An edit leaves the short name alone, so a stored one longer than 40 characters does not
    // block saving the other fields.
    if (!editMode) {
        if (auto o = checkWidth(v.shortName, kNameWidth, QStringLiteral("Short Name"), QStringLiteral("ShortName")))
            return o;
    }
    // An ad hoc recipient is measured as empty, because encode() drops the address and its length
    // cannot matter. The limit is the column's 80, not the 40 the editor keeps.
    if (auto o = checkWidth(v.adHoc ? QString() : v.id, kIdColumnWidth, addressCaption(page), addressRole(page)))
        return o;
    if (auto o = checkWidth(v.comment1, kCommentWidth, QStringLiteral("Comment1"), QStringLiteral("Comment1")))
        return o;
    if (auto o = checkWidth(v.comment2, kCommentWidth, QStringLiteral("Comment2"), QStringLiteral("Comment2")))
        return o;
    if (auto o = checkNumber(v.maxChars, NumberKind::MaxChars, QStringLiteral("MaxChars")))
        return o;
    if (auto o = checkNumber(v.priority, NumberKind::Priority, QStringLiteral("Priority")))
        return o;
    return std::nullopt;
}

std::optional<RecipientRow> RecipientStore::find(const QString& name)
{
    // A function pointer to rowOf() does the conversion, so a row read here has the same form as
    // the one encode() builds, and the two can be compared with ==.
    return carriers::findNamedRow<RecipientRow>(m_db, QStringLiteral("Procedure: frmAddRecipient load"), kSelect, name,
                                                rowOf);
}

ApplyResult RecipientStore::apply(Protocol page, const RecipientValues& values, bool editMode, const QString& editName)
{
    // A working copy, because checkPage() rewrites names and the caller's values are const.
    RecipientValues v = values;
    // The record is identified by the name it was opened under, not by what the box holds now.
    // This must happen before checkPage(), which tests the short name for being empty.
    if (editMode)
        v.shortName = editName;
    ApplyResult result;
    // Used for refusals and for completed saves alike, so the caller gets the names back in both
    // cases.
    const auto finish = [&](Outcome o) {
        result.outcome = std::move(o);
        // An edit returns the short name as it was passed in, not editName; a new recipient gets
        // the scanned one, where O'Neil has become O`Neil.
        result.shortName = editMode ? values.shortName : v.shortName;
        result.fullName = v.fullName;
        return result;
    };
    if (auto refusal = checkPage(page, v, editMode))
        return finish(*refusal);
    // Built after the checks, so it holds the scanned names and numbers known to be in range.
    const RecipientRow row = encode(page, v);

    carriers::NamedRowSave save;
    save.procedure = QStringLiteral("Procedure: frmAddRecipient ") + carriers::protocolWord(page)
        + QStringLiteral("Apply");
    save.select = kSelect;
    // For a new recipient this is the name after quote replacement, so the lookup uses the same
    // spelling that is stored in the row.
    save.name = v.shortName;
    save.editMode = editMode;
    // The three answers are prepared here because saveNamedRow is shared code and takes the
    // recipient wording from its caller.
    save.answers.taken = refused(QStringLiteral("That Short Name already exists"),
                                 QStringLiteral("Duplicate Recipient"), QStringLiteral("ShortName"));
    save.answers.gone = {Outcome::Gone,
                         QStringLiteral("The recipient %1 no longer exists").arg(v.shortName),
                         QStringLiteral("Recipient Not Found"),
                         {}};
    save.answers.done = editMode
        ? Outcome{Outcome::Done, QStringLiteral("Recipient record updated"), QStringLiteral("Recipient Updated"), {}}
        : Outcome{Outcome::Done, QStringLiteral("Recipient record added"), QStringLiteral("Recipient Added"), {}};
    // The carrier may have been deleted since the page was filled in.
    save.precheck = [&]() -> std::optional<Outcome> {
        // An empty result means that no carrier has this name now. Without this test the row could
        // be saved with a carrier that is not in tw_carriers.
        if (m_db.query(QStringLiteral("select tw_name from tw_carriers where (tw_name = ?)"), {v.carrier}).eof())
            return refused(QStringLiteral("The carrier %1 no longer exists").arg(v.carrier),
                           QStringLiteral("No Carrier"), QStringLiteral("Carrier"));
        return std::nullopt;
    };
    // Like precheck, this callback captures local variables by reference, so neither may be kept
    // or called after apply() has returned.
    save.write = [&](platform::db::Recordset& rs, bool withName) { setRow(rs, row, withName); };
    // The outcome of the save goes through finish() as the refusal does, so the names are filled
    // in on this path too.
    return finish(carriers::saveNamedRow(m_db, save));
}

}  // namespace recipients
