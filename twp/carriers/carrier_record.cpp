/*
 * Translates between a carrier editor page, held as PageValues, and the columns of a stored
 * CarrierRow. encode() first fills the row with neutral values and then overwrites the columns the
 * protocol uses. decode() goes the other way: it picks the protocol from the dial type, lays down
 * startValues() and replaces what the row supplies. Some columns change meaning with the protocol:
 * tw_modem_settings holds serial settings, a port or a fax class number, and tw_dial_type can
 * carry a wait string or send method behind its code. Both directions share the same tables, so
 * changing one also changes how existing rows read.
 */
#include "twp/carriers/carrier_record.h"

#include "twp/carriers/carrier_rules.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace carriers {

namespace {

struct ProtocolNames {
    const char* caption;
    const char* word;
    const char* code;
};
// Indexed by the Protocol value, so the rows must stand in the order of the enum. One row too few
// would still compile and leave null pointers at the end.
constexpr std::array<ProtocolNames, kProtocolCount> kNames{{
    {"FAX", "Fax", "fax"},
    {"FAXSRV", "FaxSrv", "fxs"},
    {"GSMAT", "Gsmat", "gsm"},
    {"SMTP", "Smtp", "eml"},
    {"SNPP", "Snpp", "snp"},
    {"TAP", "Tap", "tap"},
    {"TONE", "Tone", "ton"},
    {"UCP", "Ucp", "ucp"},
    {"WCTP", "Wctp", "wct"},
}};

const ProtocolNames& names(Protocol p) { return kNames[std::size_t(p)]; }

// Auth Type entries with their stored numbers, in list order.
using AuthTable = std::vector<std::pair<QString, int>>;
// The number, not the position, goes into tw_auth_type: on the SMTP page Force LOGIN is fourth but
// stored as 5, and Sender Override is last but stored as 2. Reordering entries changes only the
// list shown, while changing a number changes the meaning of rows already stored.
const AuthTable& authTable(Protocol p)
{
    static const AuthTable none;
    static const AuthTable basic{{"None", 0}, {"Standard", 1}};
    static const AuthTable smtp{{"None", 0},        {"Standard", 1},   {"Force CRAM-MD5", 3}, {"Force LOGIN", 5},
                                {"Force PLAIN", 4}, {"Force NTLM", 6}, {"Sender Override", 2}};
    static const AuthTable wctp{
        {"None", 0}, {"Standard", 1}, {"Sender Override", 2}, {"Recipient", 12}, {"MiscInfo", 11}};
    switch (p) {
    case Protocol::Tap:
    case Protocol::Ucp:
    case Protocol::Snpp: return basic;
    case Protocol::Smtp: return smtp;
    case Protocol::Wctp: return wctp;
    default: return none;
    }
}

// encode() and decode() both ask this, so they agree on which protocols keep the comma-separated
// serial text in tw_modem_settings.
bool hasSerialSettings(Protocol p) { return p == Protocol::Gsmat || p == Protocol::Tap || p == Protocol::Ucp; }

int numberOr0(const QString& text, RangeKind kind) { return storedNumber(text, kind).value_or(0); }

// Fills `into` from a stored text or number unless the column is Null.
void take(const QString& column, QString& into)
{
    // Only Null is skipped. An empty text that is not Null replaces the start value, so a box
    // saved empty comes back empty instead of showing its default.
    if (!column.isNull())
        into = column;
}
void take(const std::optional<int>& column, QString& into)
{
    if (column)
        into = QString::number(*column);
}
void takeAuth(Protocol p, const std::optional<int>& column, QString& into)
{
    if (!column)
        return;
    // A number the protocol's table lacks, such as 3 on a TAP page, leaves the entry already in
    // `into`.
    if (const auto entry = authEntry(p, *column))
        into = *entry;
}

}  // namespace

// The second modulo is for negative pages, as % keeps the sign in C++: page -1 gives -1, then 8,
// which is Wctp. Page 12 gives 3, so an Advanced page finds the same protocol as its basic page.
Protocol protocolAt(int page) { return Protocol(((page % kProtocolCount) + kProtocolCount) % kProtocolCount); }

QString protocolCaption(Protocol p) { return QString::fromLatin1(names(p).caption); }
QString protocolWord(Protocol p) { return QString::fromLatin1(names(p).word); }
QString protocolCode(Protocol p) { return QString::fromLatin1(names(p).code); }

std::optional<Protocol> protocolOfCode(const QString& dialType)
{
    // Only the prefix counts because two protocols append data to their code: "tone-,,@" is found
    // as "ton" and "wct-1" as "wct". A text shorter than three characters matches nothing.
    const QString code = dialType.left(3);
    for (int i = 0; i < kProtocolCount; ++i) {
        if (code == QLatin1String(kNames[std::size_t(i)].code))
            return Protocol(i);
    }
    return std::nullopt;
}

// Like the other lists here, this one is built on the first call and lives until the program ends,
// so callers may keep the reference.
const QStringList& baudEntries()
{
    static const QStringList l{"300", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "57600", "115200"};
    return l;
}
// The first letters must stay distinct, since serialSettings() stores only that letter in lower
// case.
const QStringList& parityEntries()
{
    static const QStringList l{"EVEN", "NONE", "ODD"};
    return l;
}
// decodeSerialSettings() also uses this list and the stop bits list to decide which stored parts
// it accepts, so removing an entry makes rows that hold it fall back to the start value.
const QStringList& dataBitsEntries()
{
    static const QStringList l{"7", "8"};
    return l;
}
const QStringList& stopBitsEntries()
{
    static const QStringList l{"1", "1.5", "2"};
    return l;
}
// The position is what gets stored, counted from 1: "2.0" has index 2 and is saved as "3".
// Reordering would change the class of stored rows.
const QStringList& faxClassEntries()
{
    static const QStringList l{"1", "2", "2.0"};
    return l;
}
const QStringList& faxInitEntries()
{
    static const QStringList l{"(auto)",
                               "AT&FE0V1&C1&D2S0=0",
                               "AT&F1E0V1&C1&D2S0=0",
                               "AT&F1&H3&I2&R2E0V1&C1&D2S0=0",
                               "AT&FE0V1&C1&D2&K4S0=0",
                               "AT&FE0V1&C1&D2&E5S0=0",
                               "AT&FE0V1&C1&D2&E4&E11S0=0",
                               "AT&FE0V1&C1&D2/Q1S0=0",
                               "AT&FE0V1&K6&C1&D2S0=0"};
    return l;
}
const QStringList& modemInitEntries()
{
    // The three entries after the tenth repeat the three before it, as the list has always shown.
    static const QStringList l{"(auto)",
                               "AT&F0Q0V1X4&D2&B1&K0&M0&N2",
                               "AT&FQ0V1X4&D2N0+MS=V22,0",
                               "AT&FQ0V1X4&D2+MS=V22,0",
                               "AT&FQ0V1X4&D2N0+MS=1,0",
                               "AT&FQ0V1X4&D2+MS=1,0",
                               "AT&FQ0V1X4&D2N0S37=5\\N0%C0",
                               "AT&FQ0V1X4&D2S37=5\\N0%C0",
                               "AT&FQ0V1X4&D2N0S37=3B16",
                               "AT&FQ0V1X4&D2N0S37=5",
                               "AT&FQ0V1X4&D2S37=5\\N0%C0",
                               "AT&FQ0V1X4&D2N0S37=3B16",
                               "AT&FQ0V1X4&D2N0S37=5",
                               "AT&FQ0V1X4&D2S37=5",
                               "AT&FQ0V1X4&D2"};
    return l;
}
// An entry is stored whole, so the text after the number is part of the saved port.
const QStringList& smtpPortEntries()
{
    static const QStringList l{"25", "25 STARTTLS", "465 SSL/TLS", "587 STARTTLS"};
    return l;
}
const QStringList& snppPortEntries()
{
    static const QStringList l{"444"};
    return l;
}
const QStringList& wctpPortEntries()
{
    static const QStringList l{"80", "443"};
    return l;
}
// The order matters: decode() picks entry 1 for a stored "1" and entry 0 for anything else, while
// encode() compares with the text "Enterprise Host".
const QStringList& sendMethodEntries()
{
    static const QStringList l{"Transient Client", "Enterprise Host"};
    return l;
}

const QStringList& authEntries(Protocol p)
{
    // Built once for all protocols from authTable(), so the list shown and the numbers stored come
    // from one source.
    static std::array<QStringList, kProtocolCount> lists = [] {
        std::array<QStringList, kProtocolCount> a;
        for (int i = 0; i < kProtocolCount; ++i)
            for (const auto& [entry, n] : authTable(Protocol(i)))
                a[std::size_t(i)] << entry;
        return a;
    }();
    return lists[std::size_t(p)];
}

std::optional<int> authNumber(Protocol p, const QString& entry)
{
    for (const auto& [e, n] : authTable(p))
        if (e == entry)
            return n;
    return std::nullopt;
}

std::optional<QString> authEntry(Protocol p, int number)
{
    for (const auto& [e, n] : authTable(p))
        if (n == number)
            return e;
    return std::nullopt;
}

// Fields not set here keep the defaults of PageValues, such as priority "100" and message limit
// "0". decode() also starts from these values, so a change here shows up in rows with Null
// columns.
PageValues startValues(Protocol p)
{
    PageValues v;
    switch (p) {
    case Protocol::Fax:
        v.maxChars = "5000";
        v.initString = "(auto)";
        break;
    case Protocol::FaxSrv: v.maxChars = "5000"; break;
    case Protocol::Gsmat:
        v.maxChars = "160";
        v.baud = "115200";
        v.parity = "NONE";
        v.dataBits = "8";
        v.stopBits = "1";
        break;
    case Protocol::Smtp:
        v.maxChars = "160";
        v.port = "25";
        break;
    case Protocol::Snpp:
        v.maxChars = "160";
        v.port = "444";
        break;
    case Protocol::Tap:
    case Protocol::Ucp:
        v.maxChars = "160";
        v.baud = "1200";
        v.parity = "EVEN";
        v.dataBits = "7";
        v.stopBits = "1";
        v.initString = "(auto)";
        break;
    case Protocol::Tone:
        v.maxChars = "10";
        v.waitString = ",,@";
        break;
    case Protocol::Wctp:
        v.maxChars = "160";
        v.port = "80";
        break;
    }
    return v;
}

QString serialSettings(const PageValues& v)
{
    // Speed 1200, parity EVEN, 7 data bits and 1 stop bit give "1200,e,7,1".
    return v.baud + u',' + v.parity.left(1).toLower() + u',' + v.dataBits + u',' + v.stopBits;
}

void decodeSerialSettings(const QString& text, PageValues& into)
{
    // Each search starts behind the previous comma, and a miss carries -1 on, so p3 is set only if
    // all three commas exist. In "1200,e,7,1" they are found at 4, 6 and 8.
    const int p1 = text.indexOf(u',');
    const int p2 = p1 < 0 ? -1 : text.indexOf(u',', p1 + 1);
    const int p3 = p2 < 0 ? -1 : text.indexOf(u',', p2 + 1);
    if (p3 < 0)
        return;  // not a settings text: every part keeps its value
    // The speed is taken as it stands, even one that baudEntries() does not list. The other three
    // parts are taken only when recognised.
    into.baud = text.left(p1);
    const QString parity = text.mid(p1 + 1, 1);  // lower case only, as encode writes it
    if (parity == u"n")
        into.parity = "NONE";
    else if (parity == u"e")
        into.parity = "EVEN";
    else if (parity == u"o")
        into.parity = "ODD";
    // Data bits are always one character, but stop bits need the whole rest of the text because of
    // "1.5".
    const QString dataBits = text.mid(p2 + 1, 1);
    if (dataBitsEntries().contains(dataBits))
        into.dataBits = dataBits;
    const QString stopBits = text.mid(p3 + 1);
    if (stopBitsEntries().contains(stopBits))
        into.stopBits = stopBits;
}

// The neutral texts are empty but not Null, and every number is set. setRow() in the store relies
// on that, as it reads the optionals without testing them.
CarrierRow encode(Protocol p, const PageValues& v)
{
    CarrierRow r;
    r.tw_name = v.name;
    r.tw_phone_number = QString("");
    r.tw_modem_settings = QString("");
    r.tw_maxchars = numberOr0(v.maxChars, RangeKind::MaxChars);
    r.tw_init_string = QString("");
    r.tw_retries = 0;  // a save clears the engine's count of failed connections
    r.tw_message_limit = 0;
    r.tw_dial_type = protocolCode(p);
    r.tw_auth_type = 0;
    r.tw_auth_user = QString("");
    r.tw_auth_pass = QString("");
    r.tw_relay_mail = false;
    r.tw_relay_server = QString("");
    r.tw_priority = numberOr0(v.priority, RangeKind::Priority);

    // The message limit is stored for these protocols and, further down, for SNPP; for the rest it
    // stays 0.
    if (hasSerialSettings(p)) {
        r.tw_modem_settings = serialSettings(v);
        r.tw_init_string = v.initString;
        r.tw_message_limit = numberOr0(v.msgLimit, RangeKind::MsgLimit);
    }
    if (p == Protocol::Tap || p == Protocol::Ucp || p == Protocol::Snpp || p == Protocol::Smtp || p == Protocol::Wctp) {
        r.tw_phone_number = v.endpoint;
        // An entry the protocol does not offer is stored as 0, the number of "None".
        r.tw_auth_type = authNumber(p, v.authType).value_or(0);
        r.tw_auth_pass = v.password;
    }
    switch (p) {
    case Protocol::Fax:
        // Index 0 is saved as "1". A typed class has index -1 and is saved as "0", so the typed
        // text itself is not kept.
        r.tw_modem_settings = QString::number(v.faxClassIndex + 1);
        r.tw_init_string = v.initString;
        break;
    case Protocol::Smtp:
        r.tw_modem_settings = v.port;
        r.tw_auth_user = v.username;
        r.tw_relay_mail = v.relayMail;
        r.tw_relay_server = v.relayServer;
        break;
    case Protocol::Snpp:
        r.tw_modem_settings = v.port;
        r.tw_message_limit = numberOr0(v.msgLimit, RangeKind::MsgLimit);
        break;
    case Protocol::Tone:
        // Replaces the plain code "ton" set above: the wait string ",,@" is stored as "tone-,,@".
        r.tw_dial_type = QStringLiteral("tone-") + v.waitString;
        r.tw_init_string = v.initString;
        break;
    case Protocol::Wctp:
        r.tw_dial_type = QStringLiteral("wct-") + QLatin1String(v.sendMethod == u"Enterprise Host" ? "1" : "0");
        r.tw_modem_settings = v.port;
        r.tw_auth_user = v.username;
        break;
    default: break;
    }
    return r;
}

// tw_retries is not read, since no box on the page shows it.
Decoded decode(const CarrierRow& row)
{
    Decoded d;
    d.protocol = row.tw_dial_type.isNull() ? std::nullopt : protocolOfCode(row.tw_dial_type);
    const Protocol p = d.protocol.value_or(Protocol::Smtp);
    PageValues& v = d.values;
    // The start values must be in place before the first take(), which leaves its target alone for
    // a Null column. For an unknown code they are those of SMTP.
    v = startValues(p);
    take(row.tw_name, v.name);
    take(row.tw_priority, v.priority);
    if (!d.protocol)
        return d;  // a code that names no page: only the name and the priority are the carrier's

    take(row.tw_maxchars, v.maxChars);
    if (hasSerialSettings(p)) {
        if (!row.tw_modem_settings.isNull())
            decodeSerialSettings(row.tw_modem_settings, v);
        take(row.tw_init_string, v.initString);
        take(row.tw_message_limit, v.msgLimit);
    }
    // This group must match the one in encode(); a protocol missing from either would lose its
    // endpoint, password and Auth Type on the way through the row.
    if (p == Protocol::Tap || p == Protocol::Ucp || p == Protocol::Snpp || p == Protocol::Smtp || p == Protocol::Wctp) {
        take(row.tw_phone_number, v.endpoint);
        take(row.tw_auth_pass, v.password);
        takeAuth(p, row.tw_auth_type, v.authType);
    }
    switch (p) {
    case Protocol::Fax: {
        take(row.tw_init_string, v.initString);
        if (!row.tw_modem_settings.isNull()) {
            // Undoes the +1 of encode(): "3" gives 2, the entry "2.0". A stored "2.5" gives 1.5,
            // which lies halfway and rounds to the even 2, where std::round alone would send 0.5
            // to 1.
            const double n = leadingNumberReading(row.tw_modem_settings) - 1;
            // Halves round to even, as the class code was always read.
            const double pos = n - std::floor(n) == 0.5 ? 2 * std::round(n / 2) : std::round(n);
            // A position of -1, from "0" or an empty text, means a typed class and leaves the box
            // empty. Beyond these bounds the start class stays, which also keeps at() within the
            // three entries.
            if (pos >= -1 && pos <= 2) {
                v.faxClassIndex = int(pos);
                v.faxClassText = pos < 0 ? QString() : faxClassEntries().at(int(pos));
            }
        }
        break;
    }
    case Protocol::Smtp:
        take(row.tw_modem_settings, v.port);
        take(row.tw_auth_user, v.username);
        v.relayMail = row.tw_relay_mail;
        take(row.tw_relay_server, v.relayServer);
        break;
    case Protocol::Snpp:
        take(row.tw_modem_settings, v.port);
        take(row.tw_message_limit, v.msgLimit);
        break;
    case Protocol::Tone:
        take(row.tw_init_string, v.initString);
        // The wait string begins after the five characters of "tone-". A bare "tone-" gives an
        // empty wait string, while a shorter text such as "ton" keeps the start value.
        if (row.tw_dial_type.size() >= 5)
            v.waitString = row.tw_dial_type.mid(5);
        break;
    case Protocol::Wctp:
        take(row.tw_modem_settings, v.port);
        take(row.tw_auth_user, v.username);
        // The digit follows the four characters of "wct-". Any reading other than 1, including no
        // number at all, selects Transient Client.
        if (row.tw_dial_type.size() >= 4)
            v.sendMethod = sendMethodEntries().at(leadingNumberReading(row.tw_dial_type.mid(4)) == 1 ? 1 : 0);
        break;
    default: break;
    }
    return d;
}

}  // namespace carriers
