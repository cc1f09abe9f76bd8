// Network paging through the real delivery engine: `twpdial` runs on temporary folders beside a
// main window played by this test and delivers to real servers on 127.0.0.1: aiosmtpd (STARTTLS
// with log-on, certificates of the test's own authority), dnsmasq naming the exchangers,
// Net::SNPP::Server and a WCTP gateway. Real processes on the real clock: every wait is a
// bounded poll.
#include "common/log_file.h"
#include "platform/db/database.h"
#include "platform/ipc/record.h"
#include "platform/ipc/main_window_server.h"
#include "tests/support/lib/dns_peer.h"
#include "tests/support/lib/system_tools.h"
#include "tests/support/lib/env_guard.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/peer_process.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/test_authority.h"
#include "twp/schema/create_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "tests/support/lib/engine_db.h"

namespace {

const QString kFolder = QStringLiteral("/Corvane/Tidewell Pro/5.0/");

class NetworkPaging : public ::testing::Test {
protected:
    void SetUp() override
    {
        globalFolder = folders.commonAppData() + kFolder;
        QDir().mkpath(globalFolder);
        QDir().mkpath(folders.userAppData() + kFolder);
        schema::CreateNewGlobalDatabase(globalFolder + QStringLiteral("twp.mdb"));
        schema::CreateNewUserDatabase(folders.userAppData() + kFolder + QStringLiteral("twp.mdb"));
        db = platform::db::Database::open(globalFolder + QStringLiteral("twp.mdb"));
        setting(QStringLiteral("port"), QStringLiteral("0"));
        setting(QStringLiteral("sender"), QStringLiteral("Desk"));
        setting(QStringLiteral("sender_email"), QStringLiteral("desk@example.org"));
        setting(QStringLiteral("retry_interval"), QStringLiteral("0"));
        // The engine never asks the machine's resolver.
        env.set("TWP_RESOLV_CONF", folders.path(QStringLiteral("no-resolv.conf")).toLocal8Bit());
        ASSERT_TRUE(mainWindow.start());
    }
    void TearDown() override
    {
        engine.stop();
        mainWindow.stop();
    }

    void setting(const QString& name, const QString& value)
    {
        db->execute(QStringLiteral("PARAMETERS [1] Text; DELETE FROM tw_settings WHERE tw_category = 'connector' AND "
                                   "tw_name = [1]"),
                    {name});
        db->execute(QStringLiteral("PARAMETERS [1] Text, [2] Text; INSERT INTO tw_settings (tw_category, tw_name, "
                                   "tw_value) VALUES ('connector', [1], [2])"),
                    {name, value});
    }
    struct Carrier {
        QString name;
        QString dialType;
        QString phone;
        QString port;
        int maxchars = 240;
        int authType = 0;
        QString user;
        QString pass;
        bool relay = false;
        QString relayServer;
    };
    void addCarrier(const Carrier& c)
    {
        db->execute(
            QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] Text, [4] Text, [5] Long, [6] Long, [7] Text, "
                           "[8] Text, [9] Bit, [10] Text; "
                           "INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_phone_number, tw_modem_settings, "
                           "tw_maxchars, tw_init_string, tw_retries, tw_message_limit, tw_auth_type, "
                           "tw_auth_user, tw_auth_pass, tw_relay_mail, tw_relay_server, tw_priority) "
                           "VALUES ([1], [2], [3], [4], [5], '', 0, 0, [6], [7], [8], [9], [10], 1)"),
            {c.name, c.dialType, c.phone, c.port, c.maxchars, c.authType, c.user, c.pass, c.relay, c.relayServer});
    }
    // A mail carrier that relays through a server on 127.0.0.1.
    void addRelayCarrier(const QString& name, quint16 port)
    {
        addCarrier({.name = name,
                    .dialType = QStringLiteral("eml"),
                    .port = QString::number(port),
                    .relay = true,
                    .relayServer = QStringLiteral("127.0.0.1")});
    }
    // An SNPP carrier of a server on 127.0.0.1.
    void addSnppCarrier(const QString& name, quint16 port)
    {
        addCarrier({.name = name,
                    .dialType = QStringLiteral("snp"),
                    .phone = QStringLiteral("127.0.0.1"),
                    .port = QString::number(port)});
    }
    // A port on 127.0.0.1 where nothing listens.
    static quint16 unusedPort()
    {
        QTcpServer probe;
        return probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0) ? probe.serverPort() : 0;
    }
    void addRecipient(const QString& name, const QString& carrier, const QString& id, bool dropControl = false,
                      const QString& fullName = QStringLiteral("Ann Smith"))
    {
        db->execute(QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] Text, [4] Bit, [5] Text; "
                                   "INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, "
                                   "tw_alpha, tw_ad_hoc, tw_drop_control, tw_remove_from, tw_group) "
                                   "VALUES ([1], [5], [3], [2], 1000, true, false, [4], true, false)"),
                    {name, carrier, id, dropControl, fullName});
    }
    qint64 addMessage(const QString& recipient, const QString& carrier, const QString& text)
    {
        const QDateTime now = QDateTime::currentDateTime();
        db->execute(QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] Text, [4] DateTime, [5] DateTime; "
                                   "INSERT INTO tw_messages (tw_recipient, tw_carrier, tw_message, tw_retries, "
                                   "tw_from, tw_date_time_requested, tw_last_try, tw_sent, tw_error, tw_scheduled) "
                                   "VALUES ([1], [2], [3], 0, 'intake', [4], [5], false, false, true)"),
                    {recipient, carrier, text, now, now.addDays(-1)});
        return db->lastInsertId();
    }
    bool sent(qint64 id)
    {
        const platform::db::Recordset rs = db->query(
            QStringLiteral("PARAMETERS [1] Long; SELECT tw_sent, tw_error FROM tw_messages WHERE tw_message_id = [1]"),
            {id});
        return !rs.eof() && rs.flag(QStringLiteral("tw_sent")) && !rs.flag(QStringLiteral("tw_error"));
    }
    bool failed(qint64 id)
    {
        return db
            ->query(QStringLiteral("PARAMETERS [1] Long; SELECT tw_error FROM tw_messages WHERE tw_message_id = [1]"),
                    {id})
            .flag(QStringLiteral("tw_error"));
    }
    QString log() const { return twtest::logMessages(globalFolder).join(u'\n'); }
    qint64 retries(qint64 id)
    {
        return db
            ->query(QStringLiteral("PARAMETERS [1] Long; SELECT tw_retries FROM tw_messages WHERE tw_message_id = [1]"),
                    {id})
            .number(QStringLiteral("tw_retries"));
    }
    void logLevel(int level) { twtest::setSetting(*db, QStringLiteral("logging"), QStringLiteral("level"), level); }
    QString peerScript(const char* name) const { return twtest::PeerProcess::script(QString::fromLatin1(name)); }
    // The SNPP peer's files: what it heard, and the pages it took.
    QString snppTranscript() const { return folders.path(QStringLiteral("snpp.txt")); }
    QString snppPages() const { return folders.path(QStringLiteral("pages.txt")); }
    // Starts an SNPP peer that writes to those files, with the peer's further options.
    ::testing::AssertionResult startSnpp(twtest::PeerProcess& peer, const QStringList& options = {}) const
    {
        if (peer.start(QStringLiteral("perl"),
                       QStringList{peerScript("snpp_peer.pl"), QStringLiteral("--transcript"), snppTranscript(),
                                   QStringLiteral("--pages"), snppPages()}
                           + options))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the SNPP peer did not start: " << peer.problem().toStdString();
    }
    static QString file(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    twtest::TempFolders folders;
    twtest::EnvGuard env;
    QString globalFolder;
    std::unique_ptr<platform::db::Database> db;
    platform::ipc::MainWindowServer mainWindow;
    twtest::ProgramRun engine{folders};
};

TEST_F(NetworkPaging, MailSnppAndWctpInOneEngineRun)
{
    TWTEST_NEED_TOOLS("dnsmasq");
    // Mail: a relay over STARTTLS with log-on, and direct delivery to the exchanger dnsmasq names.
    twtest::TestAuthority authority(folders.path(QStringLiteral("ca")));
    ASSERT_TRUE(authority.ok()) << authority.problem().toStdString();
    const twtest::TestAuthority::Leaf leaf = authority.issue(QStringLiteral("relay"), QStringLiteral("DNS:localhost"));
    env.set("SSL_CERT_FILE", authority.certificateFile().toLocal8Bit());
    const QString relayRecord = folders.path(QStringLiteral("relay.jsonl"));
    twtest::PeerProcess relay;
    ASSERT_TRUE(
        relay.start(QStringLiteral("/usr/bin/python3"),
                    {twtest::PeerProcess::script(QStringLiteral("smtp_peer.py")), QStringLiteral("--mode"),
                     QStringLiteral("starttls"), QStringLiteral("--cert"), leaf.certificate, QStringLiteral("--key"),
                     leaf.key, QStringLiteral("--user"), QStringLiteral("tim"), QStringLiteral("--password"),
                     QStringLiteral("s3cret"), QStringLiteral("--record"), relayRecord}))
        << relay.problem().toStdString();
    const QString mxRecord = folders.path(QStringLiteral("mx.jsonl"));
    twtest::PeerProcess mx;
    ASSERT_TRUE(mx.start(QStringLiteral("/usr/bin/python3"),
                         {twtest::PeerProcess::script(QStringLiteral("smtp_peer.py")), QStringLiteral("--mode"),
                          QStringLiteral("plain"), QStringLiteral("--record"), mxRecord}))
        << mx.problem().toStdString();
    twtest::DnsPeer dns;
    dns.domain(QStringLiteral("example.net"));
    dns.exchanger(QStringLiteral("example.net"), QStringLiteral("mx.example.net"), 10);
    dns.address(QStringLiteral("mx.example.net"), QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(dns.start()) << dns.problem().toStdString();
    setting(QStringLiteral("dns1"), dns.server());
    setting(QStringLiteral("dns2"), QStringLiteral("0.0.0.0"));

    addCarrier({.name = QStringLiteral("Relay"),
                .dialType = QStringLiteral("eml"),
                .port = QStringLiteral("%1 STARTTLS").arg(relay.port()),
                .maxchars = 500,
                .authType = 1,
                .user = QStringLiteral("tim"),
                .pass = QStringLiteral("s3cret"),
                .relay = true,
                .relayServer = QStringLiteral("localhost")});
    addCarrier({.name = QStringLiteral("Direct"),
                .dialType = QStringLiteral("eml"),
                .port = QString::number(mx.port()),
                .maxchars = 500});
    addRecipient(QStringLiteral("ann"), QStringLiteral("Relay"), QStringLiteral("ann@example.com"));
    addRecipient(QStringLiteral("bob"), QStringLiteral("Direct"), QStringLiteral("bob@example.net"));
    const qint64 relayed = addMessage(QStringLiteral("ann"), QStringLiteral("Relay"),
                                      QStringLiteral("Relayed\rover TLS"));
    const qint64 direct = addMessage(QStringLiteral("bob"), QStringLiteral("Direct"),
                                     QStringLiteral("Direct\rto the MX"));

    // SNPP with its log-on and a text with "." lines.
    const QString pages = snppPages();
    twtest::PeerProcess snpp;
    ASSERT_TRUE(startSnpp(snpp, {QStringLiteral("--password"), QStringLiteral("pw")}));
    addCarrier({.name = QStringLiteral("Pages"),
                .dialType = QStringLiteral("snp"),
                .phone = QStringLiteral("127.0.0.1"),
                .port = QString::number(snpp.port()),
                .authType = 1,
                .pass = QStringLiteral("pw")});
    addRecipient(QStringLiteral("cid"), QStringLiteral("Pages"), QStringLiteral("5551234"));
    const qint64 paged = addMessage(QStringLiteral("cid"), QStringLiteral("Pages"), QStringLiteral("up\r\n.\r\ndown"));

    // WCTP, enterprise host over HTTP, plain text.
    const QString posts = folders.path(QStringLiteral("wctp.jsonl"));
    twtest::PeerProcess gateway;
    ASSERT_TRUE(gateway.start(
        QStringLiteral("/usr/bin/python3"),
        {twtest::PeerProcess::script(QStringLiteral("wctp_gateway.py")), QStringLiteral("--record"), posts}))
        << gateway.problem().toStdString();
    addCarrier({.name = QStringLiteral("Gate"),
                .dialType = QStringLiteral("wct-1"),
                .phone = QStringLiteral("127.0.0.1/wctp"),
                .port = QString::number(gateway.port())});
    addRecipient(QStringLiteral("dee"), QStringLiteral("Gate"), QStringLiteral("5559876"), true);
    const qint64 posted = addMessage(QStringLiteral("dee"), QStringLiteral("Gate"), QStringLiteral("a < b & c"));

    engine.start(QStringLiteral("twpdial"));
    for (const qint64 id : {relayed, direct, paged, posted})
        ASSERT_TRUE(twtest::waitFor([&] { return sent(id); }, 60000)) << id << "\n" << log().toStdString();

    EXPECT_TRUE(file(relayRecord).contains(QStringLiteral("\"tls\": true")));
    EXPECT_TRUE(file(relayRecord).contains(QStringLiteral("\"authenticated\": true")));
    EXPECT_TRUE(file(mxRecord).contains(QStringLiteral("bob@example.net")));
    EXPECT_EQ(file(pages), QStringLiteral("5551234\tup\\n.\\ndown\n"));
    EXPECT_TRUE(file(posts).contains(QStringLiteral("a &lt; b &amp; c")));
    EXPECT_TRUE(file(posts).contains(QStringLiteral("\"wellformed\": true")));
    EXPECT_FALSE(log().contains(QStringLiteral("s3cret")));
}

// Seven pages on one SNPP carrier, the first in the queue answered 421 at its SEND each time
// (which ends the connection's work): the six others go out, and the refused page fails after its
// own tries, before the carrier's limit. Which runs deliver nothing (and so count against the
// carrier) depends on when the others' turns come; the sender's tests fix that count run by run.
TEST_F(NetworkPaging, APageRefusedWithA421NeitherStarvesNorFailsItsCarriersOtherPages)
{
    const QString pages = snppPages();
    const QString transcript = snppTranscript();
    twtest::PeerProcess snpp;
    ASSERT_TRUE(startSnpp(snpp, {QStringLiteral("--busy-text"), QStringLiteral("BUSY")}));
    addSnppCarrier(QStringLiteral("Pages"), snpp.port());
    setting(QStringLiteral("retries"), QStringLiteral("2"));
    logLevel(1);
    QList<qint64> ids;
    for (int i = 0; i < 7; ++i) {
        const QString name = QStringLiteral("r%1").arg(i);
        addRecipient(name, QStringLiteral("Pages"), QStringLiteral("55500%1").arg(i), false,
                     QStringLiteral("Person %1").arg(i));
        ids << addMessage(name, QStringLiteral("Pages"),
                          i == 0 ? QStringLiteral("BUSY line") : QStringLiteral("page %1").arg(i));
    }
    const auto settled = [&](qint64 id) {
        return db
            ->query(QStringLiteral("PARAMETERS [1] Long; SELECT tw_sent FROM tw_messages WHERE tw_message_id = [1]"),
                    {id})
            .flag(QStringLiteral("tw_sent"));
    };

    engine.start(QStringLiteral("twpdial"));
    for (const qint64 id : ids)
        ASSERT_TRUE(twtest::waitFor([&] { return settled(id); }, 90000)) << id << "\n" << log().toStdString();

    for (const qint64 id : ids.mid(1))
        EXPECT_TRUE(sent(id)) << id << "\n" << log().toStdString();
    EXPECT_FALSE(sent(ids.at(0)));
    EXPECT_EQ(file(pages).count(u'\n'), 6) << file(pages).toStdString();
    // The refused page was offered once per try: the first and the two retries.
    EXPECT_EQ(file(transcript).count(QStringLiteral("busy 421")), 3) << file(transcript).toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("Carrier retry limit reached")));
    EXPECT_TRUE(
        log().contains(QStringLiteral("Message retry limit reached\nFAILED To:Person 0 Frm:Desk Msg:BUSY line")))
        << log().toStdString();
}

TEST_F(NetworkPaging, AMailIsMarkedSentBeforeTheServerSaysGoodbye)
{
    // A server that takes the mail and then never answers QUIT: the engine is killed while it
    // waits for the goodbye.
    const QString record = folders.path(QStringLiteral("mail.jsonl"));
    twtest::PeerProcess server;
    ASSERT_TRUE(
        server.start(QStringLiteral("/usr/bin/python3"),
                     {peerScript("smtp_peer.py"), QStringLiteral("--record"), record, QStringLiteral("--stall-quit")}))
        << server.problem().toStdString();
    addRelayCarrier(QStringLiteral("Mail"), server.port());
    addRecipient(QStringLiteral("ann"), QStringLiteral("Mail"), QStringLiteral("ann@example.net"));
    addRecipient(QStringLiteral("bob"), QStringLiteral("Mail"), QStringLiteral("bob@example.net"));
    const qint64 first = addMessage(QStringLiteral("ann"), QStringLiteral("Mail"), QStringLiteral("first mail"));

    engine.start(QStringLiteral("twpdial"));
    ASSERT_TRUE(twtest::waitFor([&] { return file(record).contains(QStringLiteral("\"quit\": true")); }, 60000))
        << log().toStdString();
    engine.process().kill();
    engine.process().waitForFinished(10000);
    EXPECT_TRUE(sent(first)) << log().toStdString();

    // A restart sends the next mail and nothing twice.
    const qint64 second = addMessage(QStringLiteral("bob"), QStringLiteral("Mail"), QStringLiteral("second mail"));
    engine.start(QStringLiteral("twpdial"));
    ASSERT_TRUE(twtest::waitFor([&] { return sent(second); }, 60000)) << log().toStdString();
    EXPECT_EQ(file(record).count(QStringLiteral("\"body\": \"first mail")), 1) << file(record).toStdString();
    EXPECT_EQ(file(record).count(QStringLiteral("\"body\": \"second mail")), 1);
}

// The log tells an SNPP run in the order it happens: a message is worked on only once the server
// is connected, so a run whose connection fails names none, and every command's trace carries its
// line end as every other TCP trace does.
TEST_F(NetworkPaging, AnSnppRunLogsItsMessagesAfterTheConnectionWithEveryCommandsLineEnd)
{
    twtest::PeerProcess snpp;
    ASSERT_TRUE(startSnpp(snpp, {QStringLiteral("--refuse-text"), QStringLiteral("REFUSED")}));
    const quint16 deadPort = unusedPort();
    ASSERT_NE(deadPort, 0);
    addSnppCarrier(QStringLiteral("Pages"), snpp.port());
    addSnppCarrier(QStringLiteral("Dead"), deadPort);
    setting(QStringLiteral("retries"), QStringLiteral("5"));
    logLevel(2);
    addRecipient(QStringLiteral("ann"), QStringLiteral("Pages"), QStringLiteral("5551234"), false,
                 QStringLiteral("Ann Smith"));
    addRecipient(QStringLiteral("dee"), QStringLiteral("Dead"), QStringLiteral("5559876"), false,
                 QStringLiteral("Dee Dead"));
    // The refused page (its SEND refused for good) leaves the session to be reset before the next.
    const qint64 refused = addMessage(QStringLiteral("ann"), QStringLiteral("Pages"), QStringLiteral("REFUSED page"));
    const qint64 good = addMessage(QStringLiteral("ann"), QStringLiteral("Pages"), QStringLiteral("good page"));
    const qint64 stuck = addMessage(QStringLiteral("dee"), QStringLiteral("Dead"), QStringLiteral("never sent"));

    engine.start(QStringLiteral("twpdial"));
    ASSERT_TRUE(twtest::waitFor([&] { return sent(good) && failed(refused); }, 60000)) << log().toStdString();
    // Both runs over: the session said goodbye, the dead carrier was tried.
    ASSERT_TRUE(twtest::waitFor(
        [&] {
            const QString text = log();
            return text.contains(QStringLiteral("Unable to connect to carrier"))
                && text.contains(QStringLiteral("221 OK, Goodbye"));
        },
        60000))
        << log().toStdString();
    engine.stop();
    const QString text = log();
    EXPECT_FALSE(sent(stuck));

    const QString connected = QStringLiteral("Connected to: 127.0.0.1:%1").arg(snpp.port());
    const qsizetype at = text.indexOf(connected);
    ASSERT_GE(at, 0) << text.toStdString();
    // Both messages are worked on after the connection, each in its steps' order.
    const QString working = QStringLiteral("Working on message to: Ann Smith from: Desk");
    EXPECT_EQ(text.count(working), 2) << text.toStdString();
    EXPECT_GT(text.indexOf(working), at) << text.toStdString();
    EXPECT_TRUE(text.contains(working
                              + QStringLiteral("\nFormatting message\nMessage contained in single packet\n"
                                               "Sending message")))
        << text.toStdString();
    // The run whose connection failed names no message.
    EXPECT_FALSE(text.contains(QStringLiteral("Working on message to: Dee Dead"))) << text.toStdString();
    for (const QString& trace : {QStringLiteral("Sent:PAGE 5551234<13><10>"), QStringLiteral("Sent:DATA<13><10>"),
                                 QStringLiteral("Sent:SEND<13><10>"), QStringLiteral("Sent:RESE<13><10>"),
                                 QStringLiteral("Sent:QUIT<13><10>")})
        EXPECT_TRUE(text.contains(trace)) << trace.toStdString() << "\n" << text.toStdString();
}

// The log is written before anything goes to a server: when the server receives the end of a
// mail's text, the log file already holds the trace of the mail's recipient, for every mail.
TEST_F(NetworkPaging, EveryMailsRecipientIsInTheLogFileBeforeTheServerHasItsText)
{
    const QString record = folders.path(QStringLiteral("mail.jsonl"));
    twtest::PeerProcess server;
    ASSERT_TRUE(server.start(QStringLiteral("/usr/bin/python3"),
                             {peerScript("smtp_peer.py"), QStringLiteral("--record"), record, QStringLiteral("--log"),
                              common::joinPath(globalFolder, QStringLiteral("TWP.log"))}))
        << server.problem().toStdString();
    addRelayCarrier(QStringLiteral("Mail"), server.port());
    logLevel(2);
    constexpr int kMails = 12;
    QList<qint64> ids;
    for (int i = 0; i < kMails; ++i) {
        const QString name = QStringLiteral("r%1").arg(i);
        addRecipient(name, QStringLiteral("Mail"), QStringLiteral("r%1@example.net").arg(i));
        ids << addMessage(name, QStringLiteral("Mail"), QStringLiteral("mail %1").arg(i));
    }

    engine.start(QStringLiteral("twpdial"));
    for (const qint64 id : ids)
        ASSERT_TRUE(twtest::waitFor([&] { return sent(id); }, 90000)) << id << "\n" << log().toStdString();

    int mails = 0;
    for (const QString& line : file(record).split(u'\n', Qt::SkipEmptyParts)) {
        const QJsonObject entry = QJsonDocument::fromJson(line.toUtf8()).object();
        if (!entry.contains(QStringLiteral("to")))
            continue;
        ++mails;
        const QString to = entry.value(QStringLiteral("to")).toArray().at(0).toString();
        EXPECT_TRUE(entry.value(QStringLiteral("log")).toString().contains(QStringLiteral("Sent:Rcpt To:<%1>").arg(to)))
            << to.toStdString() << "\n"
            << entry.value(QStringLiteral("log")).toString().toStdString();
    }
    EXPECT_EQ(mails, kMails);
}

// Mail headers carry ASCII alone: a subject whose template or macros bring other characters goes
// as encoded-words of its UTF-8, which a strict reader turns back into the text; a long one is
// folded within the line limits and reads back whole too. The text cut from the message is
// filtered as the message text is ("~" for characters above 127); the template and its macro
// values are not, in the subject as in the body.
TEST_F(NetworkPaging, AMailSubjectBeyondAsciiReachesAStrictReaderAsItWasMeant)
{
    const QString record = folders.path(QStringLiteral("mail.jsonl"));
    twtest::PeerProcess server;
    ASSERT_TRUE(server.start(QStringLiteral("/usr/bin/python3"),
                             {peerScript("smtp_peer.py"), QStringLiteral("--record"), record}))
        << server.problem().toStdString();
    addCarrier({.name = QStringLiteral("Mail"),
                .dialType = QStringLiteral("eml"),
                .port = QString::number(server.port()),
                .maxchars = 500,
                .relay = true,
                .relayServer = QStringLiteral("127.0.0.1")});
    // A subject far beyond the 998 characters a header line may hold.
    const QString longWords = QStringLiteral("Disk full on host db1 ").repeated(50).chopped(1) + u'!';
    // A template longer than one encoded-word can hold.
    const QString longer = QStringLiteral(" \u00dcn\u00efc\u00f6d\u00e9 \u65e5\u672c").repeated(8);
    struct Case {
        const char* what;
        QString recipient;
        QString fullName;
        QString layout;  // the recipient's subject template, none when empty
        QString message;
        QString subject;  // as the reader shows it
    };
    const std::vector<Case> cases{
        {"a full name beyond ASCII", QStringLiteral("zoe"), QStringLiteral("Zo\u00eb M\u00fcller \u65e5\u672c"),
         QStringLiteral("Alert for %FullName%"), QStringLiteral("Disk full"),
         QStringLiteral("Alert for Zo\u00eb M\u00fcller \u65e5\u672c")},
        {"a subject folded over lines, a character outside the basic plane, the message's own subject filtered",
         QStringLiteral("lee"), QStringLiteral("Lee \U0001F600"),
         QStringLiteral("%Subject% \u2014") + longer + QStringLiteral(" %FullName%"),
         QStringLiteral("Caf\u00e9\rDisk full"),
         QStringLiteral("Caf~ \u2014") + longer + QStringLiteral(" Lee \U0001F600")},
        {"ASCII that reads as an encoded-word", QStringLiteral("eve"), QStringLiteral("=?UTF-8?B?SGk=?="),
         QStringLiteral("Alert for %FullName%"), QStringLiteral("Disk full"),
         QStringLiteral("Alert for =?UTF-8?B?SGk=?=")},
        {"plain ASCII",
         QStringLiteral("ann"),
         QStringLiteral("Ann Smith"),
         {},
         QStringLiteral("Plain\rtext"),
         QStringLiteral("Plain")},
        {"1,100 characters of ASCII words", QStringLiteral("kim"), QStringLiteral("Kim"), longWords,
         QStringLiteral("Disk full"), longWords},
        {"one ASCII word of 1,100 characters", QStringLiteral("max"), QStringLiteral("Max"), QString(1100, u'x'),
         QStringLiteral("Disk full"), QString(1100, u'x')},
    };
    QList<qint64> ids;
    for (const Case& c : cases) {
        addRecipient(c.recipient, QStringLiteral("Mail"), c.recipient + QStringLiteral("@example.net"), false,
                     c.fullName);
        if (!c.layout.isEmpty()) {
            QFile stp(globalFolder + c.recipient + QStringLiteral(".stp"));
            ASSERT_TRUE(stp.open(QIODevice::WriteOnly));
            stp.write(c.layout.toUtf8());
        }
        ids << addMessage(c.recipient, QStringLiteral("Mail"), c.message);
    }

    engine.start(QStringLiteral("twpdial"));
    for (const qint64 id : ids)
        ASSERT_TRUE(twtest::waitFor([&] { return sent(id); }, 60000)) << id << "\n" << log().toStdString();

    QHash<QString, QJsonObject> mails;
    for (const QByteArray& line : file(record).toUtf8().split('\n')) {
        const QJsonObject mail = QJsonDocument::fromJson(line).object();
        if (!mail.isEmpty())
            mails.insert(mail[QStringLiteral("to")].toArray().at(0).toString(), mail);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QJsonObject mail = mails.value(c.recipient + QStringLiteral("@example.net"));
        const QJsonObject strict = mail[QStringLiteral("strict")].toObject();
        const QString data = mail[QStringLiteral("data")].toString();
        EXPECT_TRUE(mail[QStringLiteral("head_ascii")].toBool()) << data.toStdString();
        EXPECT_EQ(strict[QStringLiteral("error")].toString(), QString());
        EXPECT_EQ(strict[QStringLiteral("defects")].toArray(), QJsonArray());
        EXPECT_EQ(strict[QStringLiteral("subject")].toString(), c.subject) << data.toStdString();
        // A line that holds an encoded-word is at most 76 characters, any line at most 998.
        for (const QString& line : data.left(data.indexOf(QStringLiteral("\r\n\r\n"))).split(QStringLiteral("\r\n"))) {
            EXPECT_LE(line.size(), 998) << line.left(80).toStdString();
            if (line.contains(QStringLiteral("=?"))) {
                EXPECT_LE(line.size(), 76) << line.toStdString();
            }
        }
    }
    // A subject in ASCII goes as it always went.
    EXPECT_TRUE(mails.value(QStringLiteral("ann@example.net"))[QStringLiteral("data")].toString().contains(
        QStringLiteral("\r\nSubject: Plain\r\n")));
}

// Credentials beyond ASCII, inside the Western code page or outside it, log on in every mechanism
// (the server compares their UTF-8), and a carrier that has them never stops the engine: the
// carrier after them delivers as well.
TEST_F(NetworkPaging, CredentialsBeyondAsciiLogOnAndTheCarriersAfterThemDeliver)
{
    struct Case {
        QString carrier;  // the carriers are served in the order of their names
        int authType;
        QString mechanism;
        QString user;
        QString pass;
    };
    const QString russian = QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c");
    const std::vector<Case> cases{
        {QStringLiteral("A PLAIN"), 4, QStringLiteral("PLAIN"), QStringLiteral("tim"), russian},
        {QStringLiteral("B LOGIN"), 5, QStringLiteral("LOGIN"), QStringLiteral("tim"),
         QStringLiteral("Gr\u00fc\u00dfe\u20ac")},
        {QStringLiteral("C CRAM-MD5"), 3, QStringLiteral("CRAM-MD5"), QStringLiteral("\u0434\u0438\u043c\u0430"),
         russian},
        {QStringLiteral("D best offered"), 1, QStringLiteral("PLAIN,LOGIN"), QStringLiteral("tim"),
         QStringLiteral("Gr\u00fc\u00dfe\u20ac")},
    };
    std::vector<std::unique_ptr<twtest::PeerProcess>> servers;
    QList<qint64> ids;
    for (const Case& c : cases) {
        servers.push_back(std::make_unique<twtest::PeerProcess>());
        ASSERT_TRUE(
            servers.back()->start(QStringLiteral("/usr/bin/python3"),
                                  {peerScript("smtp_peer.py"), QStringLiteral("--record"),
                                   folders.path(c.carrier + QStringLiteral(".jsonl")), QStringLiteral("--user"), c.user,
                                   QStringLiteral("--password"), c.pass, QStringLiteral("--mechanisms"), c.mechanism}))
            << servers.back()->problem().toStdString();
        addCarrier({.name = c.carrier,
                    .dialType = QStringLiteral("eml"),
                    .port = QString::number(servers.back()->port()),
                    .authType = c.authType,
                    .user = c.user,
                    .pass = c.pass,
                    .relay = true,
                    .relayServer = QStringLiteral("127.0.0.1")});
        const QString recipient = QStringLiteral("r%1").arg(ids.size());
        addRecipient(recipient, c.carrier, recipient + QStringLiteral("@example.net"));
        ids << addMessage(recipient, c.carrier, QStringLiteral("Logged on\rthrough ") + c.carrier);
    }
    const QString plainRecord = folders.path(QStringLiteral("plain.jsonl"));
    twtest::PeerProcess plain;
    ASSERT_TRUE(plain.start(QStringLiteral("/usr/bin/python3"),
                            {peerScript("smtp_peer.py"), QStringLiteral("--record"), plainRecord}))
        << plain.problem().toStdString();
    addCarrier({.name = QStringLiteral("Z plain"),
                .dialType = QStringLiteral("eml"),
                .port = QString::number(plain.port()),
                .relay = true,
                .relayServer = QStringLiteral("127.0.0.1")});
    addRecipient(QStringLiteral("zed"), QStringLiteral("Z plain"), QStringLiteral("zed@example.net"));
    const qint64 last = addMessage(QStringLiteral("zed"), QStringLiteral("Z plain"), QStringLiteral("After them"));

    engine.start(QStringLiteral("twpdial"));
    ASSERT_TRUE(twtest::waitFor([&] { return sent(last); }, 60000)) << log().toStdString();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(cases[i].carrier.toStdString());
        EXPECT_TRUE(twtest::waitFor([&] { return sent(ids[i]); }, 60000)) << log().toStdString();
        const QString record = file(folders.path(cases[i].carrier + QStringLiteral(".jsonl")));
        EXPECT_TRUE(record.contains(QStringLiteral("\"authenticated\": true"))) << record.toStdString();
    }
    EXPECT_EQ(engine.process().state(), QProcess::Running) << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("Program Halted")));
    EXPECT_FALSE(log().contains(QStringLiteral("Authentication not available")));
}

// An address the mail commands cannot carry as it stands is never sent altered: the message
// fails with the address named, the server sees nothing of it, and the next message goes out.
TEST_F(NetworkPaging, AnAddressBeyondAsciiFailsNamedAndNothingReachesTheServer)
{
    const QString record = folders.path(QStringLiteral("mail.jsonl"));
    twtest::PeerProcess server;
    ASSERT_TRUE(server.start(QStringLiteral("/usr/bin/python3"),
                             {peerScript("smtp_peer.py"), QStringLiteral("--record"), record}))
        << server.problem().toStdString();
    addRelayCarrier(QStringLiteral("Mail"), server.port());
    addRecipient(QStringLiteral("dmitry"), QStringLiteral("Mail"),
                 QStringLiteral("\u0434\u043c\u0438\u0442\u0440\u0438\u0439@example.com"));
    addRecipient(QStringLiteral("mueller"), QStringLiteral("Mail"), QStringLiteral("m\u00fcller@example.com"));
    addRecipient(QStringLiteral("ann"), QStringLiteral("Mail"), QStringLiteral("ann@example.net"));
    const qint64 cyrillic = addMessage(QStringLiteral("dmitry"), QStringLiteral("Mail"), QStringLiteral("never"));
    const qint64 western = addMessage(QStringLiteral("mueller"), QStringLiteral("Mail"), QStringLiteral("never"));
    const qint64 plain = addMessage(QStringLiteral("ann"), QStringLiteral("Mail"), QStringLiteral("goes out"));

    engine.start(QStringLiteral("twpdial"));
    ASSERT_TRUE(twtest::waitFor([&] { return sent(plain) && failed(cyrillic) && failed(western); }, 60000))
        << log().toStdString();
    EXPECT_FALSE(sent(cyrillic));
    EXPECT_FALSE(sent(western));
    const QString mails = file(record);
    EXPECT_EQ(mails.count(u'\n'), 1) << mails.toStdString();
    EXPECT_TRUE(mails.contains(QStringLiteral("ann@example.net")));
    EXPECT_FALSE(mails.contains(QStringLiteral("?@example.com"))) << mails.toStdString();
    EXPECT_FALSE(mails.contains(QStringLiteral("example.com"))) << mails.toStdString();
    // The log's code page cannot show every letter: the code point alone names it.
    for (const char* why : {"the character U+0434, which a mail command cannot carry",
                            "the character U+00FC, which a mail command cannot carry"})
        EXPECT_TRUE(log().contains(QString::fromLatin1(why))) << why << "\n" << log().toStdString();
}

// The engine as a program: on one SNPP carrier a pager ID beyond ASCII never reaches the server,
// altered or not, and its page fails named while an ASCII one is delivered; a plain mail carrier
// with the sender override sends no mail whose From field would carry the engine's address altered.
TEST_F(NetworkPaging, IdentifiersBeyondAsciiFailNamedAndReachNoServerAltered)
{
    const QString pages = snppPages();
    const QString transcript = snppTranscript();
    twtest::PeerProcess snpp;
    ASSERT_TRUE(startSnpp(snpp));
    const QString record = folders.path(QStringLiteral("mail.jsonl"));
    twtest::PeerProcess mail;
    ASSERT_TRUE(mail.start(QStringLiteral("/usr/bin/python3"),
                           {peerScript("smtp_peer.py"), QStringLiteral("--record"), record}))
        << mail.problem().toStdString();
    addSnppCarrier(QStringLiteral("Pages"), snpp.port());
    addCarrier({.name = QStringLiteral("Mail"),
                .dialType = QStringLiteral("eml"),
                .port = QString::number(mail.port()),
                .authType = 2,
                .user = QStringLiteral("relay@example.org"),
                .relay = true,
                .relayServer = QStringLiteral("127.0.0.1")});
    setting(QStringLiteral("sender_email"), QStringLiteral("\u0434\u0438\u043c\u0430@example.com"));
    addRecipient(QStringLiteral("cyr"), QStringLiteral("Pages"), QStringLiteral("5552\u041601"));
    addRecipient(QStringLiteral("plain"), QStringLiteral("Pages"), QStringLiteral("5552000"));
    addRecipient(QStringLiteral("ann"), QStringLiteral("Mail"), QStringLiteral("ann@example.net"));
    const qint64 cyrillic = addMessage(QStringLiteral("cyr"), QStringLiteral("Pages"), QStringLiteral("never"));
    const qint64 plain = addMessage(QStringLiteral("plain"), QStringLiteral("Pages"), QStringLiteral("goes out"));
    const qint64 mailed = addMessage(QStringLiteral("ann"), QStringLiteral("Mail"), QStringLiteral("never"));

    engine.start(QStringLiteral("twpdial"));
    ASSERT_TRUE(twtest::waitFor([&] { return sent(plain) && failed(cyrillic) && failed(mailed); }, 60000))
        << log().toStdString();
    EXPECT_FALSE(sent(cyrillic));
    EXPECT_FALSE(sent(mailed));
    EXPECT_EQ(file(pages), QStringLiteral("5552000\tgoes out\n"));
    QFile wire(transcript);
    ASSERT_TRUE(wire.open(QIODevice::ReadOnly));
    const QByteArray commands = wire.readAll();
    EXPECT_EQ(commands.count("PAGE"), 1) << commands.toStdString();
    EXPECT_TRUE(commands.contains("PAGE 5552000\n")) << commands.toStdString();
    EXPECT_EQ(file(record), QString()) << file(record).toStdString();
    for (const char* why : {"the character U+0416, which an SNPP command cannot carry",
                            "the character U+0434, which a mail command cannot carry"})
        EXPECT_TRUE(log().contains(QString::fromLatin1(why))) << why << "\n" << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("SUCCESSFUL To:Ann Smith Frm:Desk Msg:never")));
}

// The engine as a program: a WCTP carrier whose sender holds a control character or a TAB (which
// the document would drop, or the gateway read as a blank) is never served: nothing is sent, its
// page fails in the pass that finds it with the carrier and the field named, and its count stays,
// while a plain carrier on the same gateway delivers; an SNPP pager ID with a control character is
// refused with the character's code point, never blanked out.
TEST_F(NetworkPaging, IdentifiersWithControlCharactersFailNamedAndReachNoServer)
{
    const QString posts = folders.path(QStringLiteral("wctp.jsonl"));
    twtest::PeerProcess gateway;
    ASSERT_TRUE(gateway.start(QStringLiteral("/usr/bin/python3"),
                              {peerScript("wctp_gateway.py"), QStringLiteral("--record"), posts}))
        << gateway.problem().toStdString();
    const QString pages = snppPages();
    twtest::PeerProcess snpp;
    ASSERT_TRUE(startSnpp(snpp));
    logLevel(1);
    struct Gate {
        QString carrier;
        QString user;
        QString why;  // empty: delivered
    };
    const std::vector<Gate> gates{
        {QStringLiteral("Gate A"), QStringLiteral("op\x01s"),
         QStringLiteral("Carrier Gate A cannot be used. The user name \"op<U+0001>s\" holds the control character "
                        "U+0001, which a WCTP document cannot carry")},
        {QStringLiteral("Gate B"), QStringLiteral("op\ts"),
         QStringLiteral("Carrier Gate B cannot be used. The user name \"op<U+0009>s\" holds the control character "
                        "U+0009, which a WCTP document cannot carry")},
        {QStringLiteral("Gate C"), QStringLiteral("ops"), {}},
    };
    QList<qint64> ids;
    for (const Gate& g : gates) {
        addCarrier({.name = g.carrier,
                    .dialType = QStringLiteral("wct-1"),
                    .phone = QStringLiteral("127.0.0.1/wctp"),
                    .port = QString::number(gateway.port()),
                    .authType = 2,
                    .user = g.user});
        const QString recipient = QStringLiteral("g%1").arg(ids.size());
        addRecipient(recipient, g.carrier, QStringLiteral("555987%1").arg(ids.size()));
        ids << addMessage(recipient, g.carrier, QStringLiteral("from ") + g.carrier);
    }
    addSnppCarrier(QStringLiteral("Pages"), snpp.port());
    addRecipient(QStringLiteral("ctl"), QStringLiteral("Pages"),
                 QStringLiteral("5552\x01"
                                "05"));
    addRecipient(QStringLiteral("plain"), QStringLiteral("Pages"), QStringLiteral("5552000"));
    const qint64 control = addMessage(QStringLiteral("ctl"), QStringLiteral("Pages"), QStringLiteral("never"));
    const qint64 paged = addMessage(QStringLiteral("plain"), QStringLiteral("Pages"), QStringLiteral("goes out"));

    engine.start(QStringLiteral("twpdial"));
    ASSERT_TRUE(twtest::waitFor(
        [&] { return sent(ids.at(2)) && failed(ids.at(0)) && failed(ids.at(1)) && sent(paged) && failed(control); },
        60000))
        << log().toStdString();
    const QString documents = file(posts);
    EXPECT_EQ(documents.count(u'\n'), 1) << documents.toStdString();
    EXPECT_TRUE(documents.contains(QStringLiteral("senderID=\\\"ops\\\""))) << documents.toStdString();
    for (const char* refused : {"5559870", "5559871"})
        EXPECT_FALSE(documents.contains(QLatin1String(refused))) << documents.toStdString();
    for (const Gate& g : gates) {
        if (g.why.isEmpty())
            continue;
        EXPECT_TRUE(log().contains(g.why)) << g.why.toStdString() << "\n" << log().toStdString();
        EXPECT_FALSE(log().contains(QStringLiteral("Start connection to carrier: ") + g.carrier))
            << log().toStdString();
        EXPECT_EQ(
            db->scalar(QStringLiteral("PARAMETERS [1] Text; SELECT tw_retries FROM tw_carriers WHERE tw_name = [1]"),
                       {g.carrier})
                .toInt(),
            0);
    }
    EXPECT_FALSE(log().contains(QStringLiteral("SUCCESSFUL To:Ann Smith Frm:Desk Msg:from Gate A")));
    EXPECT_FALSE(log().contains(QStringLiteral("SUCCESSFUL To:Ann Smith Frm:Desk Msg:from Gate B")));
    EXPECT_EQ(file(pages), QStringLiteral("5552000\tgoes out\n"));
    EXPECT_TRUE(log().contains(QStringLiteral("The pager ID \"5552<U+0001>05\" holds the control character U+0001, "
                                              "which an SNPP command cannot carry")))
        << log().toStdString();
}

// A gateway's HTTP status decides before its body: a reply outside 2xx fails the attempt, even
// one whose body is a WCTP success, and the log names the status (and where a redirect points).
// A reply cut short says so; any 2xx with a success is a delivery.
TEST_F(NetworkPaging, AGatewayReplyOutside2xxFailsTheAttemptAndTheLogNamesIt)
{
    struct Case {
        const char* pager;
        const char* answer;
        bool sent;
        QString line;  // %1: the gateway's port
    };
    const std::vector<Case> cases{
        {"5550301", "http-301", false,
         QStringLiteral("Host answered with HTTP status 301 Moved Permanently, moved to "
                        "http://127.0.0.1:%1/moved")},
        {"5550302", "http-302", false,
         QStringLiteral("Host answered with HTTP status 302 Found, moved to "
                        "http://127.0.0.1:%1/moved")},
        {"5550404", "http-404", false, QStringLiteral("Host answered with HTTP status 404 Not Found")},
        {"5550500", "http-500", false, QStringLiteral("Host answered with HTTP status 500 Internal Server Error")},
        {"5550502", "http-502", false, QStringLiteral("Host answered with HTTP status 502 Bad Gateway")},
        {"5550503", "http-503", false, QStringLiteral("Host answered with HTTP status 503 Service Unavailable")},
        {"5550999", "cut", false, QStringLiteral("Invalid response from host (cut short)")},
        {"5550202", "http-202", true, QStringLiteral("Message sent")},
    };
    const QString posts = folders.path(QStringLiteral("wctp.jsonl"));
    QStringList args{peerScript("wctp_gateway.py"), QStringLiteral("--record"), posts};
    for (const Case& c : cases)
        args << QStringLiteral("--script")
             << QStringLiteral("%1=%2").arg(QLatin1String(c.pager), QLatin1String(c.answer));
    twtest::PeerProcess gateway;
    ASSERT_TRUE(gateway.start(QStringLiteral("/usr/bin/python3"), args)) << gateway.problem().toStdString();
    addCarrier({.name = QStringLiteral("Gate"),
                .dialType = QStringLiteral("wct-1"),
                .phone = QStringLiteral("127.0.0.1/wctp"),
                .port = QString::number(gateway.port())});
    setting(QStringLiteral("retries"), QStringLiteral("5"));
    QList<qint64> ids;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("r") + QLatin1String(c.pager);
        addRecipient(name, QStringLiteral("Gate"), QLatin1String(c.pager));
        ids << addMessage(name, QStringLiteral("Gate"), QStringLiteral("page me"));
    }

    engine.start(QStringLiteral("twpdial"));
    for (qsizetype i = 0; i < qsizetype(cases.size()); ++i) {
        SCOPED_TRACE(cases[i].answer);
        const qint64 id = ids.at(i);
        if (cases[i].sent)
            EXPECT_TRUE(twtest::waitFor([&] { return sent(id); }, 60000)) << log().toStdString();
        else
            EXPECT_TRUE(twtest::waitFor([&] { return retries(id) >= 1; }, 60000)) << log().toStdString();
    }
    const QStringList lines = log().split(u'\n');
    for (qsizetype i = 0; i < qsizetype(cases.size()); ++i) {
        SCOPED_TRACE(cases[i].answer);
        EXPECT_EQ(sent(ids.at(i)), cases[i].sent);
        EXPECT_TRUE(lines.contains(cases[i].line.arg(gateway.port()))) << log().toStdString();
    }
    // Only a reply with nothing to judge still reads as invalid.
    EXPECT_FALSE(lines.contains(QStringLiteral("Invalid response from host"))) << log().toStdString();
}

TEST_F(NetworkPaging, AHugeGatewayReplyIsCutOffAndOnlyAPartOfItLogged)
{
    // Every byte traced: the log would hold the whole reply if anything did.
    logLevel(2);
    twtest::PeerProcess gateway;
    ASSERT_TRUE(gateway.start(QStringLiteral("/usr/bin/python3"),
                              {peerScript("wctp_gateway.py"), QStringLiteral("--record"),
                               folders.path(QStringLiteral("wctp.jsonl")), QStringLiteral("--answers"),
                               QStringLiteral("huge")}))
        << gateway.problem().toStdString();
    addCarrier({.name = QStringLiteral("Gate"),
                .dialType = QStringLiteral("wct-1"),
                .phone = QStringLiteral("127.0.0.1/wctp"),
                .port = QString::number(gateway.port())});
    addRecipient(QStringLiteral("dee"), QStringLiteral("Gate"), QStringLiteral("5559876"));
    setting(QStringLiteral("retries"), QStringLiteral("5"));
    const qint64 id = addMessage(QStringLiteral("dee"), QStringLiteral("Gate"), QStringLiteral("page me"));

    engine.start(QStringLiteral("twpdial"));
    // Two tries, each with its 20 MB reply.
    ASSERT_TRUE(twtest::waitFor([&] { return retries(id) >= 2; }, 90000)) << log().toStdString();
    EXPECT_FALSE(sent(id));
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("Reply longer than 65536 bytes - connection dropped")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Invalid response from host")));
    EXPECT_LT(QFileInfo(common::findLogFile(globalFolder)).size(), 256 * 1024);
}

// The most memory the engine has held so far (its high-water mark), in kB.
qint64 peakKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A reply is read up to its bound and no further: a gateway that sends 60 MB costs the engine
// about what an ordinary reply does, not the size of what was sent. The message's first try gets
// a reply that declares its length, the second one in chunks, its length never declared, which
// can only be stopped by what has come.
TEST_F(NetworkPaging, AHugeGatewayReplyIsNotHeldInMemory)
{
    twtest::PeerProcess gateway;
    ASSERT_TRUE(
        gateway.start(QStringLiteral("/usr/bin/python3"),
                      {peerScript("wctp_gateway.py"), QStringLiteral("--record"),
                       folders.path(QStringLiteral("wctp.jsonl")), QStringLiteral("--answers"),
                       QStringLiteral("success,huge,huge-chunked"), QStringLiteral("--huge-mb"), QStringLiteral("60")}))
        << gateway.problem().toStdString();
    addCarrier({.name = QStringLiteral("Gate"),
                .dialType = QStringLiteral("wct-1"),
                .phone = QStringLiteral("127.0.0.1/wctp"),
                .port = QString::number(gateway.port())});
    addRecipient(QStringLiteral("dee"), QStringLiteral("Gate"), QStringLiteral("5559876"));
    setting(QStringLiteral("retries"), QStringLiteral("5"));
    const qint64 first = addMessage(QStringLiteral("dee"), QStringLiteral("Gate"), QStringLiteral("page me"));

    engine.start(QStringLiteral("twpdial"));
    // An ordinary exchange first, so that what the engine needs for any request is counted before.
    ASSERT_TRUE(twtest::waitFor([&] { return sent(first); }, 60000)) << log().toStdString();
    const qint64 pid = engine.process().processId();
    const qint64 before = peakKb(pid);
    ASSERT_GT(before, 0);
    const qint64 second = addMessage(QStringLiteral("dee"), QStringLiteral("Gate"), QStringLiteral("page me again"));
    ASSERT_TRUE(twtest::waitFor([&] { return retries(second) >= 2; }, 90000)) << log().toStdString();
    EXPECT_GE(log().count(QStringLiteral("Reply longer than 65536 bytes - connection dropped")), 2)
        << log().toStdString();
    const qint64 after = peakKb(pid);
    // A generous bound: the reply would show whole.
    EXPECT_LT(after - before, 4 * 1024) << "peak before " << before << " kB, after " << after << " kB";
}

TEST_F(NetworkPaging, ARefusedConnectionIsLoggedWithTheSocketsReason)
{
    logLevel(1);
    QStringList monitor;
    QObject::connect(&mainWindow, &platform::ipc::MainWindowServer::recordReceived, &mainWindow,
                     [&](quint32 kind, const QString& text) {
                         if (kind == platform::ipc::COPYDATA_MONITOR)
                             monitor << text;
                     });
    const quint16 port = unusedPort();
    ASSERT_NE(port, 0);
    const QString where = QString::number(port);
    addCarrier({.name = QStringLiteral("Mail"),
                .dialType = QStringLiteral("eml"),
                .port = where,
                .relay = true,
                .relayServer = QStringLiteral("127.0.0.1")});
    addCarrier({.name = QStringLiteral("Pages"),
                .dialType = QStringLiteral("snp"),
                .phone = QStringLiteral("127.0.0.1"),
                .port = where});
    addCarrier({.name = QStringLiteral("Gate"),
                .dialType = QStringLiteral("wct-1"),
                .phone = QStringLiteral("127.0.0.1/wctp"),
                .port = where});
    addRecipient(QStringLiteral("ann"), QStringLiteral("Mail"), QStringLiteral("ann@example.net"));
    addRecipient(QStringLiteral("cid"), QStringLiteral("Pages"), QStringLiteral("5551234"));
    addRecipient(QStringLiteral("dee"), QStringLiteral("Gate"), QStringLiteral("5559876"));
    setting(QStringLiteral("retries"), QStringLiteral("5"));
    const QList<qint64> ids{addMessage(QStringLiteral("ann"), QStringLiteral("Mail"), QStringLiteral("mail")),
                            addMessage(QStringLiteral("cid"), QStringLiteral("Pages"), QStringLiteral("page")),
                            addMessage(QStringLiteral("dee"), QStringLiteral("Gate"), QStringLiteral("post"))};

    engine.start(QStringLiteral("twpdial"));
    // A failed SNPP connection counts against the carrier, not the message.
    for (const qint64 id : {ids.at(0), ids.at(2)})
        ASSERT_TRUE(twtest::waitFor([&] { return retries(id) >= 1; }, 60000)) << id << "\n" << log().toStdString();
    ASSERT_TRUE(twtest::waitFor([&] { return log().contains(QStringLiteral("Unable to connect to carrier")); }, 60000))
        << log().toStdString();

    const QString line = QStringLiteral("Could not connect to 127.0.0.1:%1: Connection refused").arg(port);
    const QString text = log();
    // The lines the user knew stay (mail, SNPP, WCTP), each with the reason right before it.
    for (const QString& known : {QStringLiteral("Message not accepted"), QStringLiteral("Unable to connect to carrier"),
                                 QStringLiteral("Invalid response from host")})
        EXPECT_TRUE(text.contains(line + u'\n' + known)) << known.toStdString() << "\n" << text.toStdString();
    ASSERT_TRUE(twtest::waitFor([&] { return monitor.count(line) >= 3; }, 10000)) << monitor.join(u'\n').toStdString();
}

// The engine as a program: pages refused for their own pager ID (a blank in it) fail on their
// own, one pass after the other, without a connection and without counting against the carrier,
// so a good page waiting for its retry after a 421 is not failed at the carrier's limit: it goes
// out when its turn comes.
TEST_F(NetworkPaging, PagesRefusedForTheirOwnIdDoNotFailAGoodPageWaitingAfterA421)
{
    const QString pages = snppPages();
    const QString transcript = snppTranscript();
    twtest::PeerProcess busy;
    ASSERT_TRUE(startSnpp(busy, {QStringLiteral("--busy-text"), QStringLiteral("good")}));
    addSnppCarrier(QStringLiteral("Pages"), busy.port());
    setting(QStringLiteral("retries"), QStringLiteral("2"));
    setting(QStringLiteral("retry_interval"), QStringLiteral("3600"));
    logLevel(1);
    addRecipient(QStringLiteral("good"), QStringLiteral("Pages"), QStringLiteral("5551234"));
    addRecipient(QStringLiteral("gap"), QStringLiteral("Pages"), QStringLiteral("555 0105"));
    const qint64 good = addMessage(QStringLiteral("good"), QStringLiteral("Pages"), QStringLiteral("good page"));
    const auto carrierRetries = [&] {
        return db->scalar(QStringLiteral("SELECT tw_retries FROM tw_carriers WHERE tw_name = 'Pages'")).toInt();
    };

    engine.start(QStringLiteral("twpdial"));
    ASSERT_TRUE(twtest::waitFor([&] { return retries(good) == 1; }, 60000)) << log().toStdString();
    ASSERT_TRUE(file(transcript).contains(QStringLiteral("busy 421"))) << file(transcript).toStdString();
    // The carrier's count is written after the message's.
    ASSERT_TRUE(twtest::waitFor([&] { return carrierRetries() == 1; }, 60000)) << log().toStdString();
    const QString heard = file(transcript);
    for (int i = 1; i <= 3; ++i) {
        const qint64 refused = addMessage(QStringLiteral("gap"), QStringLiteral("Pages"),
                                          QStringLiteral("page %1").arg(i));
        ASSERT_TRUE(twtest::waitFor([&] { return failed(refused); }, 60000)) << i << "\n" << log().toStdString();
    }
    EXPECT_FALSE(failed(good)) << log().toStdString();
    EXPECT_EQ(carrierRetries(), 1);
    EXPECT_FALSE(log().contains(QStringLiteral("Carrier retry limit reached"))) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("The pager ID \"555 0105\" holds \" \" (U+0020), which an SNPP command "
                                              "cannot carry")))
        << log().toStdString();
    // Nothing reached the server for them.
    EXPECT_EQ(file(transcript), heard);

    // The good page's turn, on a server that takes it.
    twtest::PeerProcess taking;
    ASSERT_TRUE(startSnpp(taking));
    db->execute(QStringLiteral("PARAMETERS [1] Text; UPDATE tw_carriers SET tw_modem_settings = [1]"),
                {QString::number(taking.port())});
    db->execute(
        QStringLiteral("PARAMETERS [1] DateTime; UPDATE tw_messages SET tw_last_try = [1] WHERE tw_sent = false"),
        {QDateTime::currentDateTime().addDays(-1)});
    ASSERT_TRUE(twtest::waitFor([&] { return sent(good); }, 60000)) << log().toStdString();
    EXPECT_EQ(file(pages), QStringLiteral("5551234\tgood page\n"));
}

// The engine as a program, at the default log level (which writes each exchange's bytes): an SNPP
// password the LOGI command cannot carry is not sent, and a server that takes pages without a
// login takes the page; a WCTP recipient's authorization code reaches the gateway and stands as
// "****" in the log, as every other secret.
TEST_F(NetworkPaging, SecretsThatCannotGoAreLeftOutAndThoseThatGoAreNotLogged)
{
    const QString pages = snppPages();
    const QString transcript = snppTranscript();
    twtest::PeerProcess snpp;
    ASSERT_TRUE(startSnpp(snpp));
    addCarrier({.name = QStringLiteral("Pages"),
                .dialType = QStringLiteral("snp"),
                .phone = QStringLiteral("127.0.0.1"),
                .port = QString::number(snpp.port()),
                .authType = 1,
                .pass = QStringLiteral("l\u0435tmein")});  // a Cyrillic "e"
    addRecipient(QStringLiteral("cid"), QStringLiteral("Pages"), QStringLiteral("5551234"));
    const qint64 paged = addMessage(QStringLiteral("cid"), QStringLiteral("Pages"), QStringLiteral("paged"));

    const QString posts = folders.path(QStringLiteral("wctp.jsonl"));
    twtest::PeerProcess gateway;
    ASSERT_TRUE(gateway.start(QStringLiteral("/usr/bin/python3"),
                              {peerScript("wctp_gateway.py"), QStringLiteral("--record"), posts}))
        << gateway.problem().toStdString();
    addCarrier({.name = QStringLiteral("Gate"),
                .dialType = QStringLiteral("wct-1"),
                .phone = QStringLiteral("127.0.0.1/wctp"),
                .port = QString::number(gateway.port()),
                .authType = 12});
    addRecipient(QStringLiteral("dee"), QStringLiteral("Gate"), QStringLiteral("5559876"), true);
    db->execute(QStringLiteral("UPDATE tw_recipients SET tw_extra1 = 'Zq7code' WHERE tw_name = 'dee'"));
    const qint64 posted = addMessage(QStringLiteral("dee"), QStringLiteral("Gate"), QStringLiteral("posted"));

    engine.start(QStringLiteral("twpdial"));
    for (const qint64 id : {paged, posted})
        ASSERT_TRUE(twtest::waitFor([&] { return sent(id) || failed(id); }, 60000)) << id << "\n"
                                                                                    << log().toStdString();

    EXPECT_TRUE(sent(paged)) << log().toStdString();
    EXPECT_TRUE(sent(posted)) << log().toStdString();
    EXPECT_EQ(file(pages), QStringLiteral("5551234\tpaged\n"));
    EXPECT_FALSE(file(transcript).contains(QStringLiteral("LOGI"))) << file(transcript).toStdString();
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral(
        "The password holds a character beyond printable ASCII, which an SNPP command cannot carry\nLogin not sent")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("tmein"))) << text.toStdString();

    EXPECT_TRUE(file(posts).contains(QStringLiteral("authorizationCode=\\\"Zq7code\\\""))) << file(posts).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("authorizationCode=\"****\""))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Zq7code"))) << text.toStdString();
}

}  // namespace
