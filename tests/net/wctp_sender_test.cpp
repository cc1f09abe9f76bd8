// The WCTP sender against a gateway on 127.0.0.1 that checks every posted document with xmllint
// and answers as scripted: both variants over HTTP and HTTPS, plain text and Base64, and what
// each kind of reply does to the message and the carrier.
#include "tests/engine/engine_db_fixture.h"
#include "tests/support/lib/env_guard.h"
#include "tests/support/lib/peer_process.h"
#include "tests/support/lib/test_authority.h"

#include "common/log_excerpt.h"
#include "twpdial/net/wctp_sender.h"

#include <algorithm>

#include <QJsonDocument>
#include <QJsonObject>

namespace nettest {
namespace {

// Each test scripts a gateway, puts one or more messages in the database, runs the sender to its
// end on the test's own thread, and then reads the outcome from three places: the record file the
// gateway writes, the message and carrier tables, and the log. The settings of the carrier under
// test live in the carrier member, which is handed to the sender directly. Its row in tw_carriers
// is separate, and the tests read only the stored retry count from there.
class WctpSenderTest : public enginetest::EngineDbFixture {
protected:
    void SetUp() override
    {
        EngineDbFixture::SetUp();
        // A real gateway answers in real time: the clock and the waits are the engine's own.
        platform::setClock(nullptr);
        platform::setWaiter(nullptr);
        twpdial::engineLog().setLevel(1);
        // The tests change tw_drop_control, tw_id and tw_extra1 of this row between cases, mostly
        // by an UPDATE without a WHERE clause. That works while bob is the only recipient; a test
        // that adds another has to name the row it means.
        db->execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_alpha, "
                    "tw_remove_from, tw_drop_control) VALUES ('bob', 'Bob Smith', '5551234', 'Gate', 500, True, True, "
                    "False)");
        twtest::addCarrier(*db, "Gate", "wct", 1);
        // With a limit of 2, a message or carrier that already counts two failures gives up on the
        // next one, and one that counts none is left for another try. The tables of cases below
        // are worked out for this value.
        setGlobal(QStringLiteral("connector"), QStringLiteral("retries"), 2);
        // Tries are stamped to the second: on the real clock a message tried in a run would fall
        // due again in that run when the run crosses a second, as it often does on a busy machine.
        setGlobal(QStringLiteral("connector"), QStringLiteral("retry_interval"), 3600);
        // This has to follow the setGlobal calls, so that the limit and interval just stored are
        // the ones in force when the sender runs.
        twpdial::mdlRHSched::load_settings();
        // This copy is what the sender is given, so a test that wants a carrier at its limit sets
        // carrier.tw_retries here. An UPDATE of tw_carriers changes only the stored count that
        // carrierRetries() reads back.
        carrier.tw_name = QStringLiteral("Gate");
        carrier.tw_maxchars = 500;
        // The tests' default is the client variant, wct-0, which posts a wctp-SubmitClientMessage;
        // wct-1 posts a wctp-SubmitRequest. Authentication type 1 sends the user as senderID and
        // the password as securityCode.
        carrier.tw_dial_type = QStringLiteral("wct-0");
        carrier.tw_auth_type = 1;
        carrier.tw_auth_user = QStringLiteral("acct");
        carrier.tw_auth_pass = QStringLiteral("s3cret");
        // The reference matters: the tests hand pass() itself to the sender later, so values set
        // on a copy would be lost. The sender address given here becomes the senderID when the
        // carrier brings no log-on of its own.
        auto& pass = twpdial::frmRHSched::pass();
        pass.carrier_name = QStringLiteral("Gate");
        pass.sender_name = QStringLiteral("Ops");
        pass.sender_address = QStringLiteral("ops@example.org");
        record = folders.path(QStringLiteral("wctp.jsonl"));
    }

    // Starts the scripted gateway and points the carrier at it. Answers are named by a
    // comma-separated list, such as "success,invalid,success" for three posts in turn. A call
    // replaces the peer of the case before, whose object is destroyed before the new process
    // starts. A false result means that no gateway is there, so callers wrap the call in
    // ASSERT_TRUE.
    bool gateway(const QString& answers, bool https = false)
    {
        QStringList args{twtest::PeerProcess::script(QStringLiteral("wctp_gateway.py")), QStringLiteral("--answers"),
                         answers, QStringLiteral("--record"), record};
        if (https) {
            authority = std::make_unique<twtest::TestAuthority>(folders.path(QStringLiteral("ca")));
            const twtest::TestAuthority::Leaf leaf = authority->issue(QStringLiteral("gw"),
                                                                      QStringLiteral("DNS:localhost"));
            env.set("SSL_CERT_FILE", authority->certificateFile().toLocal8Bit());
            args << QStringLiteral("--cert") << leaf.certificate << QStringLiteral("--key") << leaf.key;
        }
        peer = std::make_unique<twtest::PeerProcess>();
        const bool ok = peer->start(QStringLiteral("/usr/bin/python3"), args);
        // An ASSERT cannot stand here, because those macros return without a value and this
        // function returns a bool.
        EXPECT_TRUE(ok) << peer->problem().toStdString();
        carrier.tw_phone_number = (https ? QStringLiteral("https://localhost") : QStringLiteral("127.0.0.1"))
            + QStringLiteral("/wctp");
        carrier.tw_modem_settings = QString::number(peer->port());
        return ok;
    }
    // Leaves exactly one message in the table, which row() relies on as it reads without a WHERE
    // clause. A test that needs more messages must add them after this call, or they are deleted.
    // The default text holds marks that XML has to escape.
    void message(const QString& text = QStringLiteral("Disk <full> & more"))
    {
        db->execute("DELETE FROM tw_messages");
        twtest::addMessage(*db,
                           {.recipient = QStringLiteral("bob"), .carrier = QStringLiteral("Gate"), .message = text});
    }
    // The log and the record are removed first, so that log() and posted() speak of this run alone
    // even when a test loops over cases. Tests that bring their own poster or go through
    // dispatch() do not pass here and must remove the files themselves.
    void run()
    {
        QFile::remove(globalFolder + QStringLiteral("TWP.log"));
        QFile::remove(record);
        twpdial::WctpSender sender;
        sender.run(carrier, twpdial::frmRHSched::pass());
    }
    // The record holds one JSON object per post, each on its own line; the empty piece after the
    // last line end is skipped. A record that does not exist gives an empty list, which is how a
    // test sees that nothing was posted.
    QList<QJsonObject> posted() const
    {
        QList<QJsonObject> out;
        QFile f(record);
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    out << QJsonDocument::fromJson(line).object();
        return out;
    }
    // The three outcomes of a run read as follows: {true, false, 0} is delivered, {true, true, 0}
    // is failed for good, and {false, false, 1} is still pending after one failed try. A message
    // failed for good thus counts as sent too, so tw_sent alone does not mean delivery.
    struct Row {
        bool sent, error;
        qint64 retries;
    };
    Row row()
    {
        platform::db::Recordset rs = db->query("SELECT tw_sent, tw_error, tw_retries FROM tw_messages");
        return {rs.flag("tw_sent"), rs.flag("tw_error"), rs.number("tw_retries")};
    }
    qint64 carrierRetries()
    {
        return db->query("SELECT tw_retries FROM tw_carriers WHERE tw_name = 'Gate'").number("tw_retries");
    }
    // The lines are joined with line feeds so that a test can look for two messages that must
    // follow each other directly, by searching for both with "\n" between them.
    QString log() const { return logMessages().join(QLatin1Char('\n')); }

    // Members are destroyed in reverse order: the peer goes before the authority whose certificate
    // it serves, and the environment guard goes last of these three. Keep that order when adding
    // members.
    twtest::EnvGuard env;
    std::unique_ptr<twtest::TestAuthority> authority;
    std::unique_ptr<twtest::PeerProcess> peer;
    twpdial::CarrierRow carrier;
    QString record;
};

// Two cases cover both values of three choices, the variant, the transport and the text's
// encoding, by changing all three at once.
TEST_F(WctpSenderTest, VariantsAndTransportsDeliverWellFormedDocuments)
{
    struct Case {
        const char* name;
        const char* dialType;
        bool https;
        bool plainText;
        const char* answer;
        const char* element;
    };
    const std::vector<Case> cases{
        {"transient client over HTTP, Base64", "wct-0", false, false, "client-success", "wctp-SubmitClientMessage"},
        {"enterprise host over HTTPS, plain text", "wct-1", true, true, "success", "wctp-SubmitRequest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(gateway(QString::fromLatin1(c.answer), c.https));
        carrier.tw_dial_type = QString::fromLatin1(c.dialType);
        // The recipient's tw_drop_control decides the encoding: True sends the text as escaped
        // characters, False sends it as Base64.
        db->execute(
            QStringLiteral("UPDATE tw_recipients SET tw_drop_control = %1").arg(c.plainText ? "True" : "False"));
        message();
        run();
        const QList<QJsonObject> docs = posted();
        // This has to stop the test, since first() on an empty list is not allowed. The log and
        // the gateway's error output are printed to show on which side the post was lost.
        ASSERT_EQ(docs.size(), 1) << log().toStdString() << peer->errors().toStdString();
        const QJsonObject& d = docs.first();
        EXPECT_TRUE(d[QStringLiteral("wellformed")].toBool()) << d[QStringLiteral("xmllint")].toString().toStdString();
        EXPECT_EQ(d[QStringLiteral("path")].toString(), QStringLiteral("/wctp"));
        EXPECT_EQ(d[QStringLiteral("host")].toString(),
                  (c.https ? QStringLiteral("localhost:") : QStringLiteral("127.0.0.1:"))
                      + QString::number(peer->port()));
        EXPECT_EQ(d[QStringLiteral("agent")].toString(), QStringLiteral("TidewellPro/5.0.0"));
        EXPECT_EQ(d[QStringLiteral("type")].toString(), QStringLiteral("text/xml"));
        const QString body = d[QStringLiteral("body")].toString();
        EXPECT_TRUE(body.contains(QLatin1Char('<') + QString::fromLatin1(c.element) + QLatin1Char('>')));
        // Base64 is taken from the raw text, not from the escaped one: the 18 bytes of "Disk
        // <full> & more" become 24 characters starting with "RGlzayA8". Its alphabet holds no XML
        // marks, so nothing needs escaping afterwards.
        const QString text = c.plainText ? QStringLiteral("Disk &lt;full&gt; &amp; more")
                                         : QString::fromLatin1(QByteArray("Disk <full> & more").toBase64());
        // The mark before and the end tag after the text pin the whole content of the element; a
        // text with anything added in front or behind would not match.
        EXPECT_TRUE(body.contains(QLatin1Char('>') + text + QStringLiteral("</"))) << body.toStdString();
        EXPECT_TRUE(row().sent);
        EXPECT_FALSE(row().error);
        EXPECT_EQ(carrierRetries(), 0);
        // Takes back what gateway() set for HTTPS, so that a case added after this one does not
        // start with the authority of another.
        env.unset("SSL_CERT_FILE");
    }
}

TEST_F(WctpSenderTest, RepliesDecideTheMessage)
{
    struct Case {
        const char* name;
        const char* answers;
        qint64 messageRetries;  // before the run
        Row expected;
        qint64 carrierRetries;
        const char* line;
    };
    // With the limit of 2, a 604 on a fresh message leaves it pending with count 1, while the same
    // reply on a message that already counts 2 fails it and puts its count back to 0. A 402 fails
    // the message without regard to the count. Each reply that is not an acceptance adds 1 to the
    // carrier's count, even where the message itself is finished; the 211 is an acceptance and
    // adds nothing.
    const std::vector<Case> cases{
        {"211: delivered with a warning",
         "211",
         0,
         {true, false, 0},
         0,
         "WARNING - Message was too long and truncated by the carrier"},
        {"604: tried again", "604", 0, {false, false, 1}, 1, "Message rejected: 604 Internal error, try later"},
        {"604 at the retry limit: failed", "604", 2, {true, true, 0}, 1, "Message retry limit reached"},
        {"402: failed at once", "402", 0, {true, true, 0}, 1, "Permanent failure. Message will not be retried"},
        {"an invalid reply: tried again", "invalid", 0, {false, false, 1}, 1, "Invalid response from host"},
        {"an empty reply: tried again", "empty", 0, {false, false, 1}, 1, "Invalid response from host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(gateway(QString::fromLatin1(c.answers)));
        // The stored count would otherwise carry over from case to case, and the expected values
        // of 0 and 1 are meant from a fresh start.
        db->execute("UPDATE tw_carriers SET tw_retries = 0");
        message();
        // This must come after message(), which replaces the row and with it any count set before.
        db->execute(QStringLiteral("UPDATE tw_messages SET tw_retries = %1").arg(c.messageRetries));
        run();
        EXPECT_EQ(posted().size(), 1);
        const Row r = row();
        EXPECT_EQ(r.sent, c.expected.sent);
        EXPECT_EQ(r.error, c.expected.error);
        EXPECT_EQ(r.retries, c.expected.retries);
        EXPECT_EQ(carrierRetries(), c.carrierRetries);
        EXPECT_TRUE(log().contains(QString::fromLatin1(c.line))) << log().toStdString();
    }
}

// A gateway's reply is read whichever line end its head uses where RFC 9112 lets a recipient take
// it: CR LF or LF alone deliver the page on its one post. A CR alone is no line end: the reply is
// refused and the page tried again later.
TEST_F(WctpSenderTest, ReplyHeadsOfLfEndedLinesAreReadAndOfCrEndedOnesRefused)
{
    // The body is the same acceptance in all cases, so a different outcome can come only from the
    // line ends of the head.
    const QByteArray document =
        "<?xml version=\"1.0\"?><wctp-Operation wctpVersion=\"wctp-dtd-v1r1\"><wctp-Confirmation>"
        "<wctp-Success successCode=\"200\" successText=\"Accepted\"/></wctp-Confirmation></wctp-Operation>";
    struct Case {
        const char* name;
        QByteArray eol;
        Row expected;
        qint64 carrierRetries;
        const char* line;
    };
    const std::vector<Case> cases{
        {"CR LF", "\r\n", {true, false, 0}, 0, "SUCCESSFUL To:Bob Smith"},
        {"LF alone", "\n", {true, false, 0}, 0, "SUCCESSFUL To:Bob Smith"},
        {"CR alone", "\r", {false, false, 1}, 1, "Invalid response from host (a CR alone in the reply's head)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString reply = folders.path(QStringLiteral("reply.bin"));
        QFile file(reply);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The head ends with two line ends in a row, both in the style under test, so in the CR
        // case it holds no line feed at all. The length is counted from the document itself, which
        // lets the sender know where the reply ends.
        file.write("HTTP/1.1 200 OK" + c.eol + "Content-Type: text/xml" + c.eol
                   + "Content-Length: " + QByteArray::number(document.size()) + c.eol + c.eol + document);
        // Closing writes out what is still buffered, so the peer started next finds the whole
        // reply in the file.
        file.close();
        // This peer sends the bytes of the file as its reply, where line ends are under the test's
        // control. It writes to the same record file, so posted() works as with the gateway, but
        // the carrier's address has to be set here because gateway() is not called.
        peer = std::make_unique<twtest::PeerProcess>();
        ASSERT_TRUE(peer->start(QStringLiteral("/usr/bin/python3"),
                                {twtest::PeerProcess::script(QStringLiteral("raw_http_peer.py")),
                                 QStringLiteral("--reply"), reply, QStringLiteral("--record"), record}))
            << peer->problem().toStdString();
        carrier.tw_phone_number = QStringLiteral("127.0.0.1/wctp");
        carrier.tw_modem_settings = QString::number(peer->port());
        db->execute("UPDATE tw_carriers SET tw_retries = 0");
        message();
        run();
        EXPECT_EQ(posted().size(), 1) << log().toStdString();
        const Row r = row();
        EXPECT_EQ(r.sent, c.expected.sent);
        EXPECT_EQ(r.error, c.expected.error);
        EXPECT_EQ(r.retries, c.expected.retries);
        EXPECT_EQ(carrierRetries(), c.carrierRetries);
        EXPECT_TRUE(log().contains(QString::fromLatin1(c.line))) << log().toStdString();
    }
}

// A gateway decides how long its failure text is; the log keeps a bounded part of it at every
// level, on every try.
TEST_F(WctpSenderTest, ALongFailureTextIsLoggedInPart)
{
    // Each level gets a gateway and a message of its own, so the retry count is 1 after both runs
    // and not 2 after the second.
    for (const int level : {1, 2}) {
        SCOPED_TRACE(level);
        twpdial::engineLog().setLevel(level);
        ASSERT_TRUE(gateway(QStringLiteral("long-failure")));
        message();
        run();
        EXPECT_EQ(row().retries, 1);
        const QStringList lines = logMessages();
        const auto rejected = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
            return l.startsWith(QStringLiteral("Message rejected: 604 busy busy"));
        });
        ASSERT_NE(rejected, lines.end()) << log().left(4000).toStdString();
        EXPECT_TRUE(rejected->endsWith(QStringLiteral(" more characters not logged)")))
            << rejected->right(100).toStdString();
        // The bound holds for each line of the log and not just for the rejection. The 100
        // characters on top leave room for the words around the excerpt, such as the start of the
        // line and the note on how much was left out.
        for (const QString& l : lines)
            EXPECT_LE(l.size(), common::kLogExcerptChars + 100) << l.left(100).toStdString();
    }
}

// Whatever the carrier, recipient and text hold, the gateway gets a well-formed document with
// the values escaped (and characters XML forbids left out); the secrets stay out of the trace.
TEST_F(WctpSenderTest, DocumentsStayWellFormedWhateverTheValuesHold)
{
    twpdial::engineLog().setLevel(2);
    struct Case {
        const char* name;
        qint64 authType;
        QString user, pass, id, text;
        bool plainText;
        QString expected;  // in the posted document
        QString authorization;  // the recipient's code
    };
    // Type 0 sends no log-on, type 1 sends user and password, type 11 sends the password as
    // miscInfo, and type 12 takes the authorization code from the recipient's row. The expected
    // piece includes the attribute name or the end tag, so it shows where a value landed as well
    // as how it was escaped.
    const std::vector<Case> cases{
        {"marks in the text",
         0,
         {},
         {},
         QStringLiteral("5551234"),
         QStringLiteral("a<b> & \"c\" 'd' ]]>"),
         true,
         QStringLiteral(">a&lt;b&gt; &amp; &quot;c&quot; &apos;d&apos; ]]&gt;</wctp-Alphanumeric>")},
        {"an empty text",
         0,
         {},
         {},
         QStringLiteral("5551234"),
         QString(),
         true,
         QStringLiteral("<wctp-Alphanumeric></wctp-Alphanumeric>")},
        {"marks in the recipient id",
         0,
         {},
         {},
         QStringLiteral("55&5'1\"2"),
         QStringLiteral("x"),
         false,
         QStringLiteral("recipientID=\"55&amp;5&apos;1&quot;2\"")},
        {"log-on values with marks", 1, QStringLiteral("a\"c&o'unt"), QStringLiteral("s3cr<e>t"),
         QStringLiteral("5551234"), QStringLiteral("x"), false,
         QStringLiteral("senderID=\"a&quot;c&amp;o&apos;unt\" securityCode=\"s3cr&lt;e&gt;t\"")},
        {"miscellaneous information",
         11,
         {},
         QStringLiteral("m1sc&info"),
         QStringLiteral("5551234"),
         QStringLiteral("x"),
         false,
         QStringLiteral("miscInfo=\"m1sc&amp;info\"")},
        {"a recipient's authorization code",
         12,
         {},
         {},
         QStringLiteral("5551234"),
         QStringLiteral("x"),
         false,
         QStringLiteral("recipientID=\"5551234\" authorizationCode=\"s3cr&amp;code\""),
         QStringLiteral("s3cr&code")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(gateway(QStringLiteral("success")));
        carrier.tw_auth_type = c.authType;
        carrier.tw_auth_user = c.user;
        carrier.tw_auth_pass = c.pass;
        // The values go in as parameters because some hold quotation marks, which would end a
        // literal written into the statement.
        db->execute(QStringLiteral("PARAMETERS [1] Text, [2] Bit, [3] Text; UPDATE tw_recipients SET tw_id = [1], "
                                   "tw_drop_control = [2], tw_extra1 = [3]"),
                    {c.id, c.plainText, c.authorization});
        message(c.text);
        run();
        const QList<QJsonObject> docs = posted();
        ASSERT_EQ(docs.size(), 1) << log().toStdString();
        // Both checks are needed: a document that had simply lost the marks would still be
        // well-formed, and the search below shows that they arrived escaped.
        EXPECT_TRUE(docs[0][QStringLiteral("wellformed")].toBool())
            << docs[0][QStringLiteral("xmllint")].toString().toStdString();
        EXPECT_TRUE(docs[0][QStringLiteral("body")].toString().contains(c.expected))
            << docs[0][QStringLiteral("body")].toString().toStdString();
        EXPECT_TRUE(row().sent);
        // Every secret of the document stands as "****" in the trace.
        if (!c.pass.isEmpty() || !c.authorization.isEmpty()) {
            // The secrets of these cases begin with "s3" or "m1sc", before the first character
            // that escaping changes. The short search therefore finds a secret in its raw and in
            // its escaped form, and also when only its start was logged.
            EXPECT_FALSE(log().contains(QStringLiteral("s3")) || log().contains(QStringLiteral("m1sc")))
                << log().toStdString();
            EXPECT_TRUE(log().contains(QStringLiteral("=\"****\"")));
        }
    }
}

// A value an XML attribute cannot carry as it is (a control character, which the document would
// drop, or a TAB, which the gateway reads as a blank) never goes altered. A carrier's own value
// makes the carrier unusable: the dispatcher posts nothing for it, fails its messages in the same
// pass and leaves its count alone; a recipient's fails its message. Each is named in the words of
// every refused identifier, a password never shown. Beyond ASCII goes as UTF-8.
TEST_F(WctpSenderTest, ValuesADocumentCannotCarryFailNamedAndAreNeverPosted)
{
    struct Case {
        const char* name;
        qint64 authType;
        QString user, pass, senderAddress, authorization;
        QString why;  // empty: delivered
        bool carrierWide;  // the carrier is refused, not the message
    };
    const QString ok = QStringLiteral("ops@example.org");
    const QString tail = QStringLiteral(", which a WCTP document cannot carry");
    // The security code is written as two adjoining literals because a \x escape takes in every
    // hexadecimal digit that follows: in "\x01cret" the c would become part of the number. In
    // "op\x01s" the s is no such digit and ends the escape by itself. In the reasons, a user name
    // or address is quoted with the character shown as <U+0001>, while for a password or code only
    // the character's number is given.
    const std::vector<Case> cases{
        {"a control character in the sender override",
         2,
         QStringLiteral("op\x01s"),
         {},
         ok,
         {},
         QStringLiteral("The user name \"op<U+0001>s\" holds the control character U+0001") + tail,
         true},
        {"a TAB in the log-on user",
         1,
         QStringLiteral("op\ts"),
         QStringLiteral("s3cret"),
         ok,
         {},
         QStringLiteral("The user name \"op<U+0009>s\" holds the control character U+0009") + tail,
         true},
        {"a control character in the security code",
         1,
         QStringLiteral("acct"),
         QStringLiteral("s3\x01"
                        "cret"),
         ok,
         {},
         QStringLiteral("The password holds a control character (U+0001)") + tail,
         true},
        {"a TAB in the miscellaneous information",
         11,
         {},
         QStringLiteral("s3\tinfo"),
         ok,
         {},
         QStringLiteral("The password holds a control character (U+0009)") + tail,
         true},
        {"a control character in the sender address",
         0,
         {},
         {},
         QStringLiteral("ops\x01@example.org"),
         {},
         QStringLiteral("The sender address \"ops<U+0001>@example.org\" holds the control character U+0001") + tail,
         true},
        {"a control character in the authorization code",
         12,
         {},
         {},
         ok,
         QStringLiteral("s3\x02"),
         QStringLiteral("The recipient's authorization code holds a control character (U+0002)") + tail,
         false},
        {"beyond ASCII in the sender override", 2, QStringLiteral("op\u00e9rateur"), {}, ok, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(gateway(QStringLiteral("success")));
        carrier.tw_auth_type = c.authType;
        carrier.tw_auth_user = c.user;
        carrier.tw_auth_pass = c.pass;
        db->execute(QStringLiteral("PARAMETERS [1] Text; UPDATE tw_recipients SET tw_extra1 = [1]"), {c.authorization});
        message();
        // The second message shows how far a refusal reaches. A refused carrier fails both in one
        // pass; a refused authorization code fails both as well, because both go to bob.
        twtest::addMessage(*db,
                           {.recipient = QStringLiteral("bob"),
                            .carrier = QStringLiteral("Gate"),
                            .message = QStringLiteral("second")});
        QFile::remove(globalFolder + QStringLiteral("TWP.log"));
        QFile::remove(record);
        twpdial::WctpSender sender;
        // The refusal of a whole carrier is the dispatcher's work, so these cases go through it
        // and not straight to the sender's run().
        dispatch("wct", sender, carrier, c.senderAddress);
        if (c.why.isEmpty()) {
            ASSERT_EQ(posted().size(), 2) << log().toStdString();
            EXPECT_TRUE(posted()[0][QStringLiteral("body")].toString().contains(QStringLiteral("senderID=\"") + c.user
                                                                                + QLatin1Char('"')));
            EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM tw_messages WHERE tw_sent = True AND tw_error = False").toInt(),
                      2);
            continue;
        }
        EXPECT_TRUE(posted().isEmpty()) << log().toStdString();
        EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM tw_messages WHERE tw_sent = True AND tw_error = True").toInt(), 2);
        EXPECT_FALSE(log().contains(QStringLiteral("s3"))) << log().toStdString();
        if (c.carrierWide) {
            EXPECT_TRUE(logMessages().contains(QStringLiteral("Carrier Gate cannot be used. ") + c.why))
                << log().toStdString();
            // The refusal comes before any connection is begun, so not even the line that
            // announces one may appear.
            EXPECT_FALSE(log().contains(QStringLiteral("Start connection to carrier"))) << log().toStdString();
            // The stored count is not reset between cases, so 0 here also shows that no carrier
            // refused earlier in the loop raised it.
            EXPECT_EQ(carrierRetries(), 0);
        } else {
            // The reason and the verdict must be adjacent lines of the log, with nothing between
            // them.
            EXPECT_TRUE(log().contains(c.why + QStringLiteral("\nPermanent failure. Message will not be retried")))
                << log().toStdString();
        }
    }
}

// A message refused for its own recipient ID fails on its own: nothing is posted, and the run
// does not count against the carrier, so a carrier at its limit does not fail the good message
// waiting for its retry.
TEST_F(WctpSenderTest, RecipientIdsThatCouldBreakTheDocumentAreNeverPostedNorCountAgainstTheCarrier)
{
    ASSERT_TRUE(gateway(QStringLiteral("success")));
    // The good message needs a recipient of its own, as bob's ID is spoiled in each round; the
    // UPDATE below names bob for the same reason.
    db->execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_alpha, "
                "tw_remove_from, tw_drop_control) VALUES ('ann', 'Ann Lee', '5550000', 'Gate', 500, True, True, "
                "False)");
    carrier.tw_retries = 2;  // one more failed run fails every pending message
    // Two messages are in the table here, so row() could return either; this asks for bob's by
    // name.
    const auto bob = [this] {
        platform::db::Recordset rs = db->query("SELECT tw_sent, tw_error FROM tw_messages WHERE tw_recipient = 'bob'");
        return std::pair{rs.flag("tw_sent"), rs.flag("tw_error")};
    };
    for (const char* id : {"555 1234", "<5551234>", "555\r\n1234", ""}) {
        SCOPED_TRACE(id);
        db->execute(QStringLiteral("PARAMETERS [1] Text; UPDATE tw_recipients SET tw_id = [1] WHERE tw_name = 'bob'"),
                    {QString::fromLatin1(id)});
        message();
        // Its last try is now and the interval is 3600 seconds, so it is not due in this run and
        // an empty record is the right result for both messages. It is added after message(),
        // which would delete it.
        twtest::addMessage(*db,
                           {.recipient = QStringLiteral("ann"),
                            .carrier = QStringLiteral("Gate"),
                            .message = QStringLiteral("waiting"),
                            .lastTry = QDateTime::currentDateTime()});
        run();
        EXPECT_TRUE(posted().isEmpty());
        EXPECT_EQ(bob(), std::pair(true, true));
        EXPECT_TRUE(log().contains(QStringLiteral("Permanent failure. Message will not be retried")))
            << log().toStdString();
        EXPECT_FALSE(log().contains(QStringLiteral("Carrier retry limit reached"))) << log().toStdString();
        // At the limit every pending message is failed, due or not. That ann's is still unsent and
        // unfailed by that route shows that bob's refusal was not counted against the carrier.
        EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM tw_messages WHERE tw_recipient = 'ann' AND tw_sent = False").toInt(),
                  1);
    }
}

// A gateway that takes the request and never answers: the request ends after 30 seconds (on the
// waits' clock), the log says so, and the message is tried again later.
TEST_F(WctpSenderTest, ARequestWithoutAnAnswerEndsAfterThirtySeconds)
{
    ASSERT_TRUE(gateway(QStringLiteral("silent")));
    // The test's clock and waiter replace the real ones only once the gateway is up, so its start
    // still runs in real time while the sender's 30 seconds pass on the waiter's count.
    platform::setClock(&clock);
    platform::setWaiter(&waiter);
    message();
    run();
    // The upper bound leaves 10 seconds for other waits of the run, yet is too small for a second
    // request of 30 seconds.
    EXPECT_GE(waiter.totalWaitedMs(), 30000);
    EXPECT_LT(waiter.totalWaitedMs(), 40000);
    EXPECT_TRUE(log().contains(QStringLiteral("No response from host within 30 seconds"))) << log().toStdString();
    EXPECT_FALSE(row().sent);
    EXPECT_EQ(row().retries, 1);
}

// Failures of the exchange are passed over; a database that fails after it is not: the row of a
// delivered message that cannot be written goes to the engine's error routine.
TEST_F(WctpSenderTest, ADatabaseErrorAfterTheRequestGoesToTheErrorRoutine)
{
    // Stands in for the network: it reports an acceptance, but renames the message table first.
    // The sender thus holds a good reply and fails only when it goes to write the result.
    struct PostThenLoseTheTable : twpdial::WctpPoster {
        explicit PostThenLoseTheTable(platform::db::Database& d) : db(d) {}
        QString post(const QString&, const QByteArray&, bool* noNetwork, QString*) override
        {
            *noNetwork = false;
            db.execute(QStringLiteral("ALTER TABLE tw_messages RENAME TO tw_gone"));
            return QStringLiteral(
                "<?xml version=\"1.0\"?><wctp-Operation wctpVersion=\"wctp-dtd-v1r1\"><wctp-Confirmation>"
                "<wctp-Success successCode=\"200\" successText=\"ok\"/></wctp-Confirmation>"
                "</wctp-Operation>");
        }
        platform::db::Database& db;
    } poster(*db);
    carrier.tw_phone_number = QStringLiteral("127.0.0.1/wctp");
    carrier.tw_modem_settings = QStringLiteral("80");
    message();
    QFile::remove(globalFolder + QStringLiteral("TWP.log"));
    // The error routine ends in ProgramExit, so the exception shows that the database error was
    // not swallowed along with failures of the exchange. The log is read afterwards; row() could
    // not be used, as its table has a new name.
    EXPECT_THROW(twpdial::WctpSender(&poster).run(carrier, twpdial::frmRHSched::pass()), platform::ProgramExit);
    EXPECT_TRUE(log().contains(QStringLiteral("SendWCTP"))) << log().toStdString();
}

TEST_F(WctpSenderTest, AtTheCarrierLimitEveryFailedMessageLeavesAnEmptyMonitorLine)
{
    ASSERT_TRUE(gateway(QStringLiteral("invalid")));
    message(QStringLiteral("first"));
    // Pending but not due: the limit fails it all the same.
    twtest::addMessage(*db,
                       {.recipient = QStringLiteral("bob"),
                        .carrier = QStringLiteral("Gate"),
                        .message = QStringLiteral("second"),
                        .lastTry = QDateTime::currentDateTime().addDays(1)});
    // A message whose recipient is gone gets its empty line too.
    twtest::addMessage(
        *db,
        {.recipient = QStringLiteral("gone"), .carrier = QStringLiteral("Gate"), .message = QStringLiteral("lost")});
    // One more failure reaches the limit, and the invalid reply to the first message supplies it.
    carrier.tw_retries = 2;
    run();
    EXPECT_EQ(posted().size(), 1);
    const QStringList& shown = monitor.lines;
    const qsizetype lost = shown.indexOf(QStringLiteral("FAILED To:gone Msg:lost"));
    ASSERT_GE(lost, 0) << shown.join(u'\n').toStdString();
    EXPECT_EQ(shown.value(lost + 1), QString());
    const qsizetype limit = shown.indexOf(
        QStringLiteral("Carrier retry limit reached. Marking pending messages as bad"));
    ASSERT_GE(limit, 0) << shown.join(u'\n').toStdString();
    // Everything after the limit line is compared, so an extra or missing line fails the test. The
    // first message was posted and shows its sender; the second was never tried and has no Frm
    // part.
    EXPECT_EQ(shown.mid(limit + 1),
              (QStringList{QStringLiteral("FAILED To:Bob Smith Frm:Ops Msg:first"), QString(),
                           QStringLiteral("FAILED To:Bob Smith Msg:second"), QString()}))
        << shown.join(u'\n').toStdString();
    // The empty lines stay out of the file.
    EXPECT_FALSE(logMessages().contains(QString()));
    // The three are the one that was posted, the one not yet due and the one without a recipient.
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM tw_messages WHERE tw_sent = True AND tw_error = True").toInt(), 3);
    EXPECT_EQ(carrierRetries(), 0);
}

TEST_F(WctpSenderTest, AnUnknownAuthenticationTypeSendsAsNoneAndSaysSo)
{
    ASSERT_TRUE(gateway(QStringLiteral("success")));
    // The user and password from SetUp stay in place, so the checks below show that they are held
    // back for an unknown type and that the sender address takes the place of the user.
    carrier.tw_auth_type = 7;
    message();
    run();
    ASSERT_EQ(posted().size(), 1);
    const QString body = posted().first()[QStringLiteral("body")].toString();
    EXPECT_TRUE(body.contains(QStringLiteral("<wctp-ClientOriginator senderID=\"ops@example.org\" />")))
        << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(log().contains(QStringLiteral("Authentication type 7 is not known; sending without authentication")));
    EXPECT_TRUE(row().sent);
}

TEST_F(WctpSenderTest, AMachineWithoutANetworkSaysSo)
{
    // Reports the missing network through the flag and returns no reply, so the sender has to tell
    // this case from an empty answer by the flag.
    struct NoNetwork : twpdial::WctpPoster {
        QString post(const QString&, const QByteArray&, bool* noNetwork, QString*) override
        {
            *noNetwork = true;
            return {};
        }
    } poster;
    carrier.tw_phone_number = QStringLiteral("127.0.0.1/wctp");
    carrier.tw_modem_settings = QStringLiteral("80");
    message();
    QFile::remove(globalFolder + QStringLiteral("TWP.log"));
    twpdial::WctpSender(&poster).run(carrier, twpdial::frmRHSched::pass());
    EXPECT_TRUE(
        log().contains(QStringLiteral("TCP/IP is not installed or operational on this computer\n"
                                      "Messages cannot be delivered over the Internet until this is resolved")));
    EXPECT_EQ(row().retries, 1);
}

TEST_F(WctpSenderTest, EveryPacketMustBeAcceptedAndSecretsStayOutOfTheTrace)
{
    twpdial::engineLog().setLevel(2);
    ASSERT_TRUE(gateway(QStringLiteral("success,invalid,success")));
    // The text has 67 characters, so packets of at most 30 make three or more. The carrier's limit
    // applies here although bob's own is 500.
    carrier.tw_maxchars = 30;
    message(QStringLiteral("alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo"));
    run();
    // The second packet's reply was not an acceptance: the third is never posted.
    EXPECT_EQ(posted().size(), 2);
    // The first packet was accepted, yet the message as a whole stays pending and counts one
    // failed try, not one for each packet.
    EXPECT_FALSE(row().sent);
    EXPECT_EQ(row().retries, 1);
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("securityCode=\"****\"")));
    EXPECT_FALSE(text.contains(QStringLiteral("s3cret")));
    // The password is masked in the trace only; the document that reaches the gateway carries the
    // real one.
    EXPECT_TRUE(
        posted().first()[QStringLiteral("body")].toString().contains(QStringLiteral("securityCode=\"s3cret\"")));
}

}  // namespace
}  // namespace nettest
