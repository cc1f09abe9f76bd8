#pragma once
// One carrier as the table tw_carriers holds it, and the values of the editor page that stands for
// it. encode() turns a page's values into the fourteen columns; decode() takes a stored row apart
// into the page of its protocol. The two are each other's inverse for every row encode() writes;
// a row written by other means decodes as far as it can and leaves the rest at the start values.
#include <QString>
#include <QStringList>
#include <optional>

namespace carriers {

// Page order of the editor: basic page n, Advanced page n + 9.
enum class Protocol { Fax, FaxSrv, Gsmat, Smtp, Snpp, Tap, Tone, Ucp, Wctp };
constexpr int kProtocolCount = 9;
constexpr int kAdvancedOffset = 9;

Protocol protocolAt(int page);  // page mod 9
QString protocolCaption(Protocol p);  // "FAX", "FAXSRV", ... as the protocol lists show them
QString protocolWord(Protocol p);  // "Fax", "FaxSrv", ... the middle of the control names
QString protocolCode(Protocol p);  // "fax", "fxs", "gsm", "eml", "snp", "tap", "ton", "ucp", "wct"
// The protocol a stored tw_dial_type names: its first three characters, exactly and in lower case.
std::optional<Protocol> protocolOfCode(const QString& dialType);

// The entries of the editor's lists.
const QStringList& baudEntries();
const QStringList& parityEntries();  // "EVEN", "NONE", "ODD"
const QStringList& dataBitsEntries();
const QStringList& stopBitsEntries();
const QStringList& faxClassEntries();  // "1", "2", "2.0"
const QStringList& faxInitEntries();
const QStringList& modemInitEntries();
const QStringList& smtpPortEntries();
const QStringList& snppPortEntries();
const QStringList& wctpPortEntries();
const QStringList& sendMethodEntries();  // "Transient Client", "Enterprise Host"
// The Auth Type entries of a protocol's page, in list order (empty for pages without one).
const QStringList& authEntries(Protocol p);
// The stored number of an Auth Type entry, which follows the entry and not its position;
// nullopt for an entry the protocol does not offer.
std::optional<int> authNumber(Protocol p, const QString& entry);
// The entry of a stored number, nullopt for a number the protocol does not list.
std::optional<QString> authEntry(Protocol p, int number);

// What one protocol's basic and Advanced page hold, as the window shows it. Fields a page does not
// have keep their defaults and are not stored.
struct PageValues {
    QString name;
    QString priority = QStringLiteral("100");
    QString maxChars;
    QString endpoint;  // Domain, Host or Phone #
    QString port;  // SMTP, SNPP and WCTP Port
    QString initString;
    QString msgLimit = QStringLiteral("0");
    QString baud, parity, dataBits, stopBits;
    int faxClassIndex = 0;  // chosen Fax Class entry; -1 when the box holds a typed text
    QString faxClassText = QStringLiteral("1");
    QString authType = QStringLiteral("None");
    QString username, password;
    bool relayMail = false;
    QString relayServer;
    QString waitString;
    QString sendMethod = QStringLiteral("Transient Client");

    bool operator==(const PageValues&) const = default;
};

// The values a page shows when the editor opens.
PageValues startValues(Protocol p);

// The fourteen columns. A Null text reads as a null QString, a Null number as nullopt.
struct CarrierRow {
    QString tw_name;
    QString tw_phone_number;
    QString tw_modem_settings;
    std::optional<int> tw_maxchars;
    QString tw_init_string;
    std::optional<int> tw_retries;
    std::optional<int> tw_message_limit;
    QString tw_dial_type;
    std::optional<int> tw_auth_type;
    QString tw_auth_user;
    QString tw_auth_pass;
    bool tw_relay_mail = false;
    QString tw_relay_server;
    std::optional<int> tw_priority;

    bool operator==(const CarrierRow&) const = default;
};

// The row a page saves. The numbers must already have passed the save's checks (numbersOf);
// a number that does not read is stored as 0.
CarrierRow encode(Protocol p, const PageValues& v);

struct Decoded {
    std::optional<Protocol> protocol;  // nullopt: the stored code names no page
    PageValues values;  // the page's values; start values of SMTP without a page
};
Decoded decode(const CarrierRow& row);

// The serial settings text "1200,e,7,1" and back; a part that cannot be taken apart keeps the
// value given in `into`.
QString serialSettings(const PageValues& v);
void decodeSerialSettings(const QString& text, PageValues& into);

}  // namespace carriers
