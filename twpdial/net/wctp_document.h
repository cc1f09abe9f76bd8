#pragma once
// The WCTP 1.1 submit document of one packet (transient client or enterprise host variant), the
// reading of a gateway's reply, the endpoint of a carrier's address, and the log of an exchange.
#include <QString>

namespace twpdial {

// The variant of a carrier's protocol code: the number after "wct-" (0: transient client,
// anything else: enterprise host).
bool wctp_enterprise(const QString& dialType);

struct WctpRequest {
    bool enterprise = false;
    qint64 auth_type = 0;  // 0 none, 1 standard, 2 sender override, 11 misc. information, 12 recipient authorization
    QString auth_user;
    QString auth_pass;
    QString sender_address;
    QString recipient_id;
    QString authorization_code;  // the recipient's first comment (type 12)
    bool plain_text = false;  // else the packet goes as Base64
    QString packet;
    qint64 message_id = 0;  // enterprise host only
    QString timestamp;  // twpdial::mdlRHSched::wctp_timestamp
};

// The authentication types a document knows; any other acts as 0.
bool wctp_known_auth_type(qint64 type);

// The document's text (lines ending in LF; the payload on one line with the packet's own
// breaks). Every value is escaped, so the document is well-formed whatever the texts hold.
QString wctp_document(const WctpRequest& r);

struct WctpVerdict {
    enum Kind { Invalid, Success, Failure };
    Kind kind = Invalid;
    qint64 code = 0;  // the result's first attribute's leading number
    QString code_text;
    QString text;  // its second attribute
};

// The gateway's reply judged: an XML declaration of version "1.0", then wctp-Operation, then
// wctp-SubmitClientResponse or wctp-Confirmation, then the result element.
WctpVerdict wctp_judge(const QString& reply);

// The endpoint: "http://" (or "https://" for the port text "443" exactly) + host + ":" + port
// text + path ("/" when none). An address stored with "http://" or "https://" keeps its scheme.
QString wctp_url(const QString& address, const QString& portText);

}  // namespace twpdial

namespace twpdial::frmRHSched {

// Splits at the first "/": the host before it, the path from it (with the "/"); a "/" at the end
// only is dropped; no "/": all host.
void BreakupHostAndPath(const QString& HostAndPath, QString& WCTPHost, QString& WCTPPath);

// Writes the text to the log as detail lines: CRs made LFs, each pair of LFs made one, then one
// line per LF-separated piece (a piece never empty: a line starting with an LF keeps it).
void SendWCTPToLog(const QString& DataIn);

}  // namespace twpdial::frmRHSched
