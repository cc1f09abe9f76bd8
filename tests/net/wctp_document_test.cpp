// The WCTP submit document of both variants line by line, the reading of replies as the gateway
// table judges them, the endpoint of a carrier's address and the log of an exchange.
#include "tests/engine/engine_db_fixture.h"

#include "twpdial/net/wctp_document.h"

namespace nettest {
namespace {

using twpdial::WctpRequest;
using twpdial::WctpVerdict;

// Checks the WCTP text functions without a connection: a request becomes an XML document, a reply
// becomes a verdict, an address and port become a URL, and an exchange becomes log lines. The
// document tests start from one filled request, whose values include characters XML must escape,
// and change just the fields they are about. Two of them compare the whole document, so attribute
// order and line breaks count as well. Replies are built by wrapping a body in a declaration and
// root element, so a case can spoil either part alone.
WctpRequest request()
{
    WctpRequest r;
    r.auth_user = QStringLiteral("user\"1");
    r.auth_pass = QStringLiteral("pa<ss");
    r.sender_address = QStringLiteral("ops&co@example.org");
    r.recipient_id = QStringLiteral("5551234");
    r.authorization_code = QStringLiteral("code-9");
    r.packet = QStringLiteral("Disk <full>\nnow");
    r.message_id = 77;
    r.timestamp = QStringLiteral("2024-12-05T14:07:09");
    return r;
}

// Both variants open with these same lines, so the two whole-document tests share them; a change
// to the declaration, DOCTYPE or version shows up in both.
const QString kHead = QStringLiteral(
    "<?xml version=\"1.0\"?>\n<!DOCTYPE wctp-Operation SYSTEM \"http://dtd.wctp.org/wctp-dtd-v1r1.dtd\">\n"
    "<wctp-Operation wctpVersion=\"wctp-dtd-v1r1\">\n");

TEST(WctpDocumentTest, TransientClientWithStandardLogOnAndPlainText)
{
    WctpRequest r = request();
    // Type 1 identifies the sender by auth_user and puts auth_pass in securityCode. The sender
    // address, the authorization code and message ID 77 are set in the request but must not appear
    // in this document.
    r.auth_type = 1;
    r.plain_text = true;
    // The packet's angle brackets are escaped while its line break is kept as it is, which is why
    // the payload spans two lines.
    EXPECT_EQ(twpdial::wctp_document(r),
              kHead
                  + QStringLiteral("<wctp-SubmitClientMessage>\n"
                                   "<wctp-SubmitClientHeader submitTimestamp=\"2024-12-05T14:07:09\">\n"
                                   "<wctp-ClientOriginator senderID=\"user&quot;1\" securityCode=\"pa&lt;ss\" />\n"
                                   "<wctp-ClientMessageControl preformatted=\"true\" />\n"
                                   "<wctp-Recipient recipientID=\"5551234\" />\n"
                                   "</wctp-SubmitClientHeader>\n"
                                   "<wctp-Payload>\n"
                                   "<wctp-Alphanumeric>Disk &lt;full&gt;\nnow</wctp-Alphanumeric>\n"
                                   "</wctp-Payload>\n"
                                   "</wctp-SubmitClientMessage>\n"
                                   "</wctp-Operation>\n"));
}

TEST(WctpDocumentTest, EnterpriseHostWithRecipientAuthorizationAndBase64)
{
    WctpRequest r = request();
    r.enterprise = true;
    // Type 12 moves the credential to the recipient: authorization_code is added there, the
    // originator is the sender address, and auth_user and auth_pass stay out.
    r.auth_type = 12;
    r.packet = QStringLiteral("abc");
    // With plain_text not set, the packet goes as base64: the three bytes of "abc" give "YWJj",
    // with no padding. The message ID appears in this variant's control element.
    EXPECT_EQ(twpdial::wctp_document(r),
              kHead
                  + QStringLiteral("<wctp-SubmitRequest>\n"
                                   "<wctp-SubmitHeader submitTimestamp=\"2024-12-05T14:07:09\">\n"
                                   "<wctp-Originator senderID=\"ops&amp;co@example.org\" />\n"
                                   "<wctp-MessageControl messageID=\"77\" preformatted=\"true\" />\n"
                                   "<wctp-Recipient recipientID=\"5551234\" authorizationCode=\"code-9\" />\n"
                                   "</wctp-SubmitHeader>\n"
                                   "<wctp-Payload>\n"
                                   "<wctp-TransparentData encoding=\"base64\">YWJj</wctp-TransparentData>\n"
                                   "</wctp-Payload>\n"
                                   "</wctp-SubmitRequest>\n"
                                   "</wctp-Operation>\n"));
}

TEST(WctpDocumentTest, OriginatorByAuthenticationType)
{
    // Type 2 sends the user without the password, and type 11 sends the sender address with the
    // password in miscInfo.
    const struct {
        qint64 type;
        const char* originator;
    } cases[] = {
        {0, "senderID=\"ops&amp;co@example.org\" />"},
        {2, "senderID=\"user&quot;1\" />"},
        {11, "senderID=\"ops&amp;co@example.org\" miscInfo=\"pa&lt;ss\" />"},
        {7, "senderID=\"ops&amp;co@example.org\" />"},  // unknown: as none
    };
    for (const auto& c : cases) {
        WctpRequest r = request();
        r.auth_type = c.type;
        const QString doc = twpdial::wctp_document(r);
        // The closing "/>" is part of the expected text, so an extra attribute, such as a password
        // under type 2, would fail the match.
        EXPECT_TRUE(doc.contains(QStringLiteral("<wctp-ClientOriginator ") + QString::fromLatin1(c.originator)))
            << c.type << doc.toStdString();
    }
    // An empty payload is still a whole element.
    WctpRequest empty = request();
    empty.plain_text = true;
    empty.packet.clear();
    EXPECT_TRUE(twpdial::wctp_document(empty).contains(QStringLiteral("<wctp-Alphanumeric></wctp-Alphanumeric>\n")));
    // The text after "wct-" decides the variant: "1" is enterprise, while "0" and nothing at all
    // are not.
    EXPECT_TRUE(twpdial::wctp_enterprise(QStringLiteral("wct-1")));
    EXPECT_FALSE(twpdial::wctp_enterprise(QStringLiteral("wct-0")));
    EXPECT_FALSE(twpdial::wctp_enterprise(QStringLiteral("wct-")));
}

// The declaration is a parameter because the judge rejects a reply over it: version 1.1 or
// apostrophes make an otherwise good reply Invalid.
QString reply(const QString& body, const QString& declaration = QStringLiteral("<?xml version=\"1.0\"?>"))
{
    return declaration + QStringLiteral("\n<wctp-Operation wctpVersion=\"wctp-dtd-v1r1\">\n") + body
        + QStringLiteral("\n</wctp-Operation>\n");
}

TEST(WctpDocumentTest, RepliesJudged)
{
    // The argument lands between "<" and ">", so it must bring its own ending: "wctp-Success/"
    // gives an empty element, and "wctp-Failure></wctp-Failure" gives a start and end tag.
    const QString confirmation = QStringLiteral("<wctp-Confirmation><%1></wctp-Confirmation>");
    // Code and text follow the order of the attributes, not their names: with errorText="650 bad"
    // first and errorCode="402" second, the code is 650 and the text "402". A failure without
    // attributes is still a Failure, with code 0 and empty text.
    const struct {
        const char* name;
        QString text;
        WctpVerdict::Kind kind;
        qint64 code;
        const char* message;
    } cases[] = {
        {"success", reply(confirmation.arg("wctp-Success successCode=\"200\" successText=\"ok\"/")),
         WctpVerdict::Success, 200, "ok"},
        {"client success, compact, with a DOCTYPE",
         QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE wctp-Operation SYSTEM \"x\"><wctp-Operation>"
                        "<wctp-SubmitClientResponse><wctp-ClientSuccess successCode=\"211\" successText=\"cut\"/>"
                        "</wctp-SubmitClientResponse></wctp-Operation>"),
         WctpVerdict::Success, 211, "cut"},
        {"failure 604", reply(confirmation.arg("wctp-Failure errorCode=\"604\" errorText=\"later\"/")),
         WctpVerdict::Failure, 604, "later"},
        {"failure, attributes the other way round",
         reply(confirmation.arg("wctp-Failure errorText=\"650 bad\" errorCode=\"402\"/")), WctpVerdict::Failure, 650,
         "402"},
        {"failure without attributes", reply(confirmation.arg("wctp-Failure></wctp-Failure")), WctpVerdict::Failure, 0,
         ""},
        {"version 1.1", reply(confirmation.arg("wctp-Success/"), QStringLiteral("<?xml version=\"1.1\"?>")),
         WctpVerdict::Invalid, 0, ""},
        {"version in apostrophes", reply(confirmation.arg("wctp-Success/"), QStringLiteral("<?xml version='1.0'?>")),
         WctpVerdict::Invalid, 0, ""},
        {"no declaration",
         QStringLiteral("<wctp-Operation><wctp-Confirmation><wctp-Success/></wctp-Confirmation>"
                        "</wctp-Operation>"),
         WctpVerdict::Invalid, 0, ""},
        {"success under the wrong response",
         reply(QStringLiteral("<wctp-Confirmation><wctp-ClientSuccess/>"
                              "</wctp-Confirmation>")),
         WctpVerdict::Invalid, 0, ""},
        {"html", QStringLiteral("<html><body>busy</body></html>"), WctpVerdict::Invalid, 0, ""},
        {"empty", QString(), WctpVerdict::Invalid, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WctpVerdict v = twpdial::wctp_judge(c.text);
        EXPECT_EQ(v.kind, c.kind);
        // For Invalid just the kind is compared, so the 0 and "" in those rows are fillers and
        // promise nothing about the verdict's other fields.
        if (c.kind != WctpVerdict::Invalid) {
            EXPECT_EQ(v.code, c.code);
            EXPECT_EQ(v.text, QString::fromLatin1(c.message));
        }
    }
}

TEST(WctpDocumentTest, Endpoints)
{
    // A scheme in the address wins over the port, as in http with 443. Without one, exactly "443"
    // selects https; "443 " with its trailing space stays http, and the space is kept in the URL.
    const struct {
        const char* address;
        const char* port;
        const char* url;
    } cases[] = {
        {"gw.example.com", "80", "http://gw.example.com:80/"},
        {"gw.example.com/", "80", "http://gw.example.com:80/"},
        {"gw.example.com/wctp/submit", "443", "https://gw.example.com:443/wctp/submit"},
        {"/wctp", "80", "http://:80/wctp"},
        {"gw.example.com", "443 ", "http://gw.example.com:443 /"},
        {"gw.example.com", "8443", "http://gw.example.com:8443/"},
        {"https://gw.example.com/wctp", "8443", "https://gw.example.com:8443/wctp"},
        {"http://gw.example.com", "443", "http://gw.example.com:443/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(twpdial::wctp_url(QString::fromLatin1(c.address), QString::fromLatin1(c.port)),
                  QString::fromLatin1(c.url));
}

class WctpLogTest : public enginetest::EngineDbFixture {};

TEST_F(WctpLogTest, ExchangesReachTheLogLineByLine)
{
    twpdial::engineLog().setLevel(1);
    // CRLF and a bare LF both separate log lines, and no carriage return is left on the first. An
    // empty text writes no line at all, not a blank one.
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {QStringLiteral("<a>\r\n<b/>"), {QStringLiteral("<a>"), QStringLiteral("<b/>")}},
        {QStringLiteral("one\nx"), {QStringLiteral("one"), QStringLiteral("x")}},
        {QStringLiteral("x"), {QStringLiteral("x")}},
        {QString(), {}},
    };
    for (const auto& c : cases) {
        // The whole log is compared, so lines from the case before would make this one fail.
        QFile::remove(globalFolder + QStringLiteral("TWP.log"));
        twpdial::frmRHSched::SendWCTPToLog(c.text);
        EXPECT_EQ(logMessages(), c.lines);
    }
}

}  // namespace
}  // namespace nettest
