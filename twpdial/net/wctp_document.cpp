/*
 * Builds the XML text of a submit document from the inside out, reads a gateway's reply down to
 * one verdict, and turns a carrier's address into an endpoint. wctp_document escapes the free
 * texts it gets and nests finished elements as strings, since xml_element writes its input
 * unchanged. wctp_judge goes the other way and searches the content of each element for the next
 * one. The sender calls wctp_url once per run, then wctp_document, the post and wctp_judge for
 * each packet; no state is kept between these calls.
 */
#include "twpdial/net/wctp_document.h"

#include "platform/text/ansi_text.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/net/xml_text.h"

#include <QRegularExpression>

namespace twpdial {

namespace {

const QString kDtd = QStringLiteral("http://dtd.wctp.org/wctp-dtd-v1r1.dtd");

// Names and values pair up by index, and xml_element drops what has no partner. Values and content
// are written as they stand, so free text must go through XMLText before it gets here.
xml_node element(const QString& name, const QStringList& names = {}, const QStringList& values = {},
                 const QString& content = {})
{
    xml_node n;
    n.name = name;
    n.attr_names = names;
    n.attr_values = values;
    n.content = content;
    return n;
}

// The leading number of a text (0 when it has none).
qint64 leadingNumber(const QString& text)
{
    // A number too large for qint64 makes toLongLong return 0, the same as no number.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^\\s*([+-]?\\d+)")).match(text);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

}  // namespace

// Skips the four characters of "wct-": "wct-1" gives 1 and so the enterprise host, while "wct-0",
// "wct-" and "wct-x" give 0.
bool wctp_enterprise(const QString& dialType) { return leadingNumber(dialType.mid(4)) != 0; }

// A type added here also needs its case in wctp_document and in the sender's originator_problem;
// without one it falls to their default and goes out with the sender address alone.
bool wctp_known_auth_type(qint64 type) { return type == 0 || type == 1 || type == 2 || type == 11 || type == 12; }

QString wctp_document(const WctpRequest& r)
{
    using twpdial::frmRHSched::XMLText;
    using twpdial::mdlRHSched::xml_element;
    const qint64 type = wctp_known_auth_type(r.auth_type) ? r.auth_type : 0;

    // senderID stands first, so each case below must add its value first: the user name for types
    // 1 and 2, the sender address for the others. A second name needs a second value in the same
    // case.
    QStringList originNames{QStringLiteral("senderID")};
    QStringList originValues;
    switch (type) {
    case 1:
        originNames << QStringLiteral("securityCode");
        originValues << XMLText(r.auth_user) << XMLText(r.auth_pass);
        break;
    case 2: originValues << XMLText(r.auth_user); break;
    case 11:
        originNames << QStringLiteral("miscInfo");
        originValues << XMLText(r.sender_address) << XMLText(r.auth_pass);
        break;
    default: originValues << XMLText(r.sender_address); break;
    }
    QStringList recipientNames{QStringLiteral("recipientID")};
    QStringList recipientValues{XMLText(r.recipient_id)};
    // Type 12 leaves the originator as type 0 has it and puts the code on the recipient instead.
    if (type == 12) {
        recipientNames << QStringLiteral("authorizationCode");
        recipientValues << XMLText(r.authorization_code);
    }

    // The payload is always a complete element, also when the text is empty.
    const QString payloadName = r.plain_text ? QStringLiteral("wctp-Alphanumeric")
                                             : QStringLiteral("wctp-TransparentData");
    const QString payloadAttributes = r.plain_text ? QString() : QStringLiteral(" encoding=\"base64\"");
    // Base64 has no character that XML would need escaped, so only the plain text goes through
    // XMLText.
    const QString payloadText = r.plain_text ? XMLText(r.packet)
                                             : QString::fromLatin1(platform::to_ansi(r.packet).toBase64());
    // Put together by hand because xml_element writes just a start tag for blank content without
    // attributes, which would leave an empty plain text payload unclosed.
    const QString payload = QStringLiteral("<") + payloadName + payloadAttributes + QStringLiteral(">") + payloadText
        + QStringLiteral("</") + payloadName + QStringLiteral(">\n");

    const QString origin = r.enterprise ? QStringLiteral("wctp-Originator") : QStringLiteral("wctp-ClientOriginator");
    // Both forms have attributes and no content, so xml_element closes them in the start tag. Only
    // the enterprise form carries the message number.
    const QString control = r.enterprise
        ? xml_element(element(QStringLiteral("wctp-MessageControl"),
                              {QStringLiteral("messageID"), QStringLiteral("preformatted")},
                              {QString::number(r.message_id), QStringLiteral("true")}),
                      true)
        : xml_element(element(QStringLiteral("wctp-ClientMessageControl"), {QStringLiteral("preformatted")},
                              {QStringLiteral("true")}),
                      true);
    const QString header = xml_element(
        element(r.enterprise ? QStringLiteral("wctp-SubmitHeader") : QStringLiteral("wctp-SubmitClientHeader"),
                {QStringLiteral("submitTimestamp")}, {r.timestamp},
                xml_element(element(origin, originNames, originValues), true) + control
                    + xml_element(element(QStringLiteral("wctp-Recipient"), recipientNames, recipientValues), true)),
        true);
    const QString submit = xml_element(
        element(r.enterprise ? QStringLiteral("wctp-SubmitRequest") : QStringLiteral("wctp-SubmitClientMessage"), {},
                {}, header + xml_element(element(QStringLiteral("wctp-Payload"), {}, {}, payload), true)),
        true);
    const QString operation = xml_element(element(QStringLiteral("wctp-Operation"), {QStringLiteral("wctpVersion")},
                                                  {QStringLiteral("wctp-dtd-v1r1")}, submit),
                                          true);
    return QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE wctp-Operation SYSTEM \"") + kDtd
        + QStringLiteral("\">\n") + operation;
}

// Each early return leaves v as it was made, so a reply that breaks off or strays at any level is
// Invalid, with code 0 and empty texts.
WctpVerdict wctp_judge(const QString& reply)
{
    using twpdial::mdlRHSched::xml_find_element;
    WctpVerdict v;
    QString text = twpdial::mdlRHSched::strip_xml_comments(reply);
    text.replace(QStringLiteral("><"), QStringLiteral(">\r\n<"));
    // An empty name finds the first tag whatever it is called. The declaration has no end tag, so
    // its content is all the text after it, where the operation is looked for next.
    const xml_node declaration = xml_find_element(text, QString());
    if (declaration.attr_values.isEmpty() || declaration.attr_values.first() != QLatin1String("1.0"))
        return v;
    const xml_node operation = xml_find_element(declaration.content, QString());
    if (operation.name.toLower() != QLatin1String("wctp-operation"))
        return v;
    const xml_node response = xml_find_element(operation.content, QString());
    const QString kind = response.name.toLower();
    if (kind != QLatin1String("wctp-submitclientresponse") && kind != QLatin1String("wctp-confirmation"))
        return v;
    const xml_node result = xml_find_element(response.content, QString());
    const QString name = result.name.toLower();
    // Each response has its own success element: wctp-success inside a wctp-confirmation,
    // wctp-clientsuccess inside a wctp-submitclientresponse. The wrong pairing is Invalid, not a
    // success.
    const QString success = kind == QLatin1String("wctp-confirmation") ? QStringLiteral("wctp-success")
                                                                       : QStringLiteral("wctp-clientsuccess");
    if (name == success)
        v.kind = WctpVerdict::Success;
    else if (name == QLatin1String("wctp-failure"))
        v.kind = WctpVerdict::Failure;
    else
        return v;
    // Attributes are taken by place, not by name; a missing one reads as empty. A failure with
    // "604" first gives code 604, which the sender may retry; one without a number gives 0, which
    // it takes as permanent.
    v.code_text = result.attr_values.value(0);
    v.code = leadingNumber(v.code_text);
    v.text = result.attr_values.value(1);
    return v;
}

QString wctp_url(const QString& address, const QString& portText)
{
    QString rest = address;
    QString scheme = portText == QLatin1String("443") ? QStringLiteral("https://") : QStringLiteral("http://");
    // The scheme has to come off before the split, which would otherwise cut at the first "/" of
    // "://".
    for (const QString& s : {QStringLiteral("http://"), QStringLiteral("https://")}) {
        if (rest.startsWith(s, Qt::CaseInsensitive)) {
            scheme = s;
            rest = rest.mid(s.size());
        }
    }
    QString host;
    QString path;
    twpdial::frmRHSched::BreakupHostAndPath(rest, host, path);
    if (path.isEmpty())
        path = QStringLiteral("/");
    return scheme + host + QLatin1Char(':') + portText + path;
}

}  // namespace twpdial

namespace twpdial::frmRHSched {

// The outputs must be other strings than HostAndPath, since the host is written before the path is
// cut from it. "host/a/b" gives "host" and "/a/b".
void BreakupHostAndPath(const QString& HostAndPath, QString& WCTPHost, QString& WCTPPath)
{
    const qsizetype p = HostAndPath.indexOf(QLatin1Char('/'));
    if (p < 0) {
        WCTPHost = HostAndPath;
        WCTPPath.clear();
    } else if (p == 0) {
        // Tested before the case of a "/" at the end, so a lone "/" stays a path with an empty
        // host.
        WCTPHost.clear();
        WCTPPath = HostAndPath;
    } else if (p == HostAndPath.size() - 1) {
        WCTPHost = HostAndPath.left(p);
        WCTPPath.clear();
    } else {
        WCTPHost = HostAndPath.left(p);
        WCTPPath = HostAndPath.mid(p);
    }
}

void SendWCTPToLog(const QString& DataIn)
{
    QString text = DataIn;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
    qsizetype s = 0;
    while (s < text.size()) {
        // The search starts one past s, so a piece has at least one character and the loop moves
        // on. "a", two CRLFs and "b" become "a", two LFs and "b", logged as "a" and then as an LF
        // with "b".
        const qsizetype lf = text.indexOf(QLatin1Char('\n'), s + 1);
        const qsizetype end = lf < 0 ? text.size() : lf;
        LogIt(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
              text.mid(s, end - s));
        s = end + 1;
    }
}

}  // namespace twpdial::frmRHSched
