/*
 * Holds what differs between the protocol pages and converts between the editor's values and a
 * table row. The option functions split the work: hasOption() says whether the user's box counts,
 * fixedOption() gives the value stored where there is no box, and defaultOption() gives the start
 * value of a new recipient. encode() combines the first two when it builds a row, and decode()
 * copies a stored row back into editor values without regard to the protocol.
 */
#include "twp/recipients/recipient_record.h"

#include "twp/recipients/recipient_rules.h"

namespace recipients {

namespace {

bool fax(Protocol p) { return p == Protocol::Fax || p == Protocol::FaxSrv; }

}  // namespace

// For Tone this leaves just StripSender, for the two fax protocols just SendSubject, and for Smtp
// all four options.
bool hasOption(Protocol p, Option o)
{
    switch (o) {
    case Option::Alpha:
    case Option::StripNonPrint: return !fax(p) && p != Protocol::Tone;
    case Option::StripSender: return !fax(p);
    case Option::SendSubject: return fax(p) || p == Protocol::Smtp;
    }
    return false;
}

// Meant for options where hasOption() is false; for the others the false returned here says
// nothing about the page, and encode() does not ask.
bool fixedOption(Protocol p, Option o)
{
    switch (o) {
    case Option::Alpha: return fax(p);
    case Option::StripNonPrint: return p == Protocol::Tone;
    case Option::StripSender:
    case Option::SendSubject: return false;
    }
    return false;
}

// Answers also for options the page has no box for. Tone gets true for Alpha here, yet encode()
// stores false, since the fixed value wins there.
bool defaultOption(Protocol p, Option o)
{
    switch (o) {
    case Option::Alpha: return true;
    case Option::StripNonPrint: return p != Protocol::Smtp;
    case Option::StripSender: return p == Protocol::Tone;
    case Option::SendSubject: return true;
    }
    return false;
}

QString optionRole(Option o)
{
    // Indexed by the enum's value, so the order must stay that of Option, and a new option needs
    // an entry here and in the captions below.
    static const char* roles[] = {"Alpha", "StripNonPrint", "StripSender", "SendSubject"};
    return QString::fromLatin1(roles[int(o)]);
}

QString optionCaption(Option o)
{
    static const char* captions[] = {"Alpha", "Strip non-printable characters", "Strip sender's name",
                                     "Extract Subject"};
    return QString::fromLatin1(captions[int(o)]);
}

QString addressRole(Protocol p)
{
    switch (p) {
    case Protocol::Fax:
    case Protocol::FaxSrv:
    case Protocol::Gsmat:
    case Protocol::Tone: return QStringLiteral("Phone");
    case Protocol::Smtp: return QStringLiteral("Email");
    default: return QStringLiteral("Id");
    }
}

// Derived from the role, so Smtp shares the "ID / PIN" caption although its role is "Email".
QString addressCaption(Protocol p)
{
    return addressRole(p) == u"Phone" ? QStringLiteral("Phone #") : QStringLiteral("ID / PIN");
}

QString missingAddressText(Protocol p)
{
    if (addressRole(p) == u"Phone")
        return QStringLiteral("You must enter a phone number");
    if (p == Protocol::Smtp)
        return QStringLiteral("You must enter an email address");
    return QStringLiteral("You must enter a ID/PIN number");
}

QString defaultMaxChars(Protocol p)
{
    switch (p) {
    case Protocol::Fax:
    case Protocol::FaxSrv: return QStringLiteral("5000");
    case Protocol::Gsmat:
    case Protocol::Ucp: return QStringLiteral("160");
    case Protocol::Smtp: return QStringLiteral("500");
    case Protocol::Tone: return QStringLiteral("10");
    default: return QStringLiteral("240");
    }
}

RecipientRow encode(Protocol p, const RecipientValues& v)
{
    // The user's box is read only where the page has one. For Fax, Alpha is stored as true even if
    // v holds false, and StripNonPrint as false even if v holds true.
    const auto flag = [&](Option o) { return hasOption(p, o) ? v.option(o) : fixedOption(p, o); };
    RecipientRow r;
    r.tw_name = v.shortName;
    r.tw_full_name = v.fullName;
    r.tw_ad_hoc = v.adHoc;
    // An ad hoc recipient is stored without an address, so one left in the box is dropped.
    r.tw_id = v.adHoc ? QString() : v.id;
    r.tw_carrier = v.carrier;
    // Text outside the range becomes 0, which lies outside both permitted ranges. checkPage()
    // refuses such text before apply() gets here; another caller must check it first.
    r.tw_maxchars = storedNumber(v.maxChars, NumberKind::MaxChars).value_or(0);
    r.tw_priority = storedNumber(v.priority, NumberKind::Priority).value_or(0);
    r.tw_alpha = flag(Option::Alpha);
    r.tw_drop_control = flag(Option::StripNonPrint);
    r.tw_remove_from = flag(Option::StripSender);
    r.tw_SendSubject = flag(Option::SendSubject);
    r.tw_extra1 = v.comment1;
    r.tw_extra2 = v.comment2;
    // Rows built here are single recipients, so the group and on-call flags are set to false
    // whatever a row read earlier held.
    r.tw_group = false;
    r.tw_on_call = false;
    return r;
}

// tw_group and tw_on_call have no place in the editor's values, so decoding a row and encoding it
// again does not preserve them.
RecipientValues decode(const RecipientRow& row)
{
    RecipientValues v;
    v.fullName = row.tw_full_name;
    v.shortName = row.tw_name;
    v.id = row.tw_id;
    v.carrier = row.tw_carrier;
    v.adHoc = row.tw_ad_hoc;
    v.comment1 = row.tw_extra1;
    v.comment2 = row.tw_extra2;
    v.maxChars = QString::number(row.tw_maxchars);
    v.priority = QString::number(row.tw_priority);
    v.setOption(Option::Alpha, row.tw_alpha);
    v.setOption(Option::StripNonPrint, row.tw_drop_control);
    v.setOption(Option::StripSender, row.tw_remove_from);
    v.setOption(Option::SendSubject, row.tw_SendSubject);
    return v;
}

}  // namespace recipients
