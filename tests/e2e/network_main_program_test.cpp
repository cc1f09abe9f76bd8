// Network paging as a user runs it: the real main program on temporary folders, with a copy of
// the real engine in its program folder, takes messages that another program leaves in the
// registry and the engine delivers them to real servers on 127.0.0.1 - aiosmtpd (a relay over
// STARTTLS with log-on, plain SMTP with CRAM-MD5 and scripted refusals, an exchanger), dnsmasq
// naming the exchangers, Net::SNPP::Server and two WCTP gateways (HTTP and HTTPS) that check every
// document with xmllint. The rows are read back with the sqlite3 program and compared with what
// each server received. Real processes on the real clock: every wait is a bounded poll.
#include "platform/db/database.h"
#include "platform/ipc/main_window_client.h"
#include "platform/registry/registry.h"
#include "tests/support/lib/dns_peer.h"
#include "tests/support/lib/system_tools.h"
#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/env_guard.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/peer_process.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/sqlite_cli.h"
#include "tests/support/lib/test_authority.h"
#include "twp/schema/create_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <csignal>
#include <map>

#include <gtest/gtest.h>

namespace {

// Begins and ends with a slash, so it can be put straight after a data folder and straight before
// a file name. The global and the user database both lie under this same relative path.
const QString kFolder = QStringLiteral("/Corvane/Tidewell Pro/5.0/");

// The tw_carriers columns that vary between carriers here; addCarrier writes the others as
// constants. The test fills it with designated initialisers, which C++ requires in member order,
// so moving a member breaks those calls.
struct Carrier {
    QString name;
    // "eml" for the mail carriers, "snp" for SNPP, and "wct-0" or "wct-1" for WCTP. The two WCTP
    // kinds send different documents, as the checks on ned and oli show.
    QString dialType;
    QString phone;
    // Goes into tw_modem_settings as text rather than a number, because the relay's value carries
    // a word after the port: "<port> STARTTLS".
    QString port;
    int maxchars = 500;
    int authType = 0;
    QString user;
    QString pass;
    // With true, mail goes to relayServer; with false, as for Direct and Ghost, the server comes
    // from a DNS lookup of the recipient's domain.
    bool relay = false;
    QString relayServer;
    int messageLimit = 0;
};

// The test fills this by position, so the order name, carrier, id, dropControl is part of how it
// is used.
struct Recipient {
    QString name;
    // Has to equal the name of a Carrier, since this text is all that ties the recipient's row to
    // the carrier's.
    QString carrier;
    // A mail address on an "eml" carrier, a pager number on the SNPP and WCTP ones.
    QString id;
    bool dropControl = false;
};

// A message's row once the engine is done with it (sqlite3 prints booleans as -1 and 0).
struct Outcome {
    // The members stand in the order of the columns in the test's select, so an Outcome prints to
    // the same text as its row: "ann|-1|0|0".
    QString recipient;
    // Means finished, not delivered: dan's message, which no server ever took, is expected with -1
    // here as well. The error column tells the two endings apart.
    int sent;
    int error;
    // Expected to be 0 in every row, even for fay and pat, whose messages need more than one try.
    // The failed runs are counted in the carrier's row instead.
    int retries;
};

// Holds one run of the program in its own temporary folders. SetUp makes the databases and
// settings, the test adds carriers and recipients through db, and after the start the state is
// read from outside, through the sqlite3 program, the log and the peers' files.
class NetworkMainProgram : public ::testing::Test {
protected:
    // The folders come first because the databases are created inside them, and db is opened only
    // once its file exists. If the ASSERT at the end fails, GoogleTest skips the test body but
    // still runs TearDown.
    void SetUp() override
    {
        globalFolder = folders.commonAppData() + kFolder;
        QDir().mkpath(globalFolder);
        QDir().mkpath(folders.userAppData() + kFolder);
        schema::CreateNewGlobalDatabase(dbPath());
        schema::CreateNewUserDatabase(folders.userAppData() + kFolder + QStringLiteral("twp.mdb"));
        db = platform::db::Database::open(dbPath());
        setting(QStringLiteral("port"), QStringLiteral("0"));
        setting(QStringLiteral("sender"), QStringLiteral("Desk"));
        setting(QStringLiteral("sender_email"), QStringLiteral("desk@example.org"));
        // The limit that the carrier counts run up against: Ghost and Broken are seen at 2 before
        // their messages are failed.
        setting(QStringLiteral("retries"), QStringLiteral("2"));
        // A failed try is due again at the engine's next poll.
        setting(QStringLiteral("retry_interval"), QStringLiteral("0"));
        // The engine never asks the machine's resolver.
        env.set("TWP_RESOLV_CONF", folders.path(QStringLiteral("no-resolv.conf")).toLocal8Bit());
        // The main program starts the engine from its own folder.
        ASSERT_TRUE(twp.installEngine());
    }

    // Runs after a failed ASSERT too, so no program outlives its test. The main program is stopped
    // first because it is the one that starts engines.
    void TearDown() override
    {
        twp.stop();
        // The engine ends by itself once the main window is gone; ours is ended regardless.
        twp.killEngines();
        platform::reg::setRegistry(nullptr);
    }

    // The global database, which the fixture fills, the programs work on and sqlite3 reads. The
    // user database has the same file name but lies under the user's folder.
    QString dbPath() const { return globalFolder + QStringLiteral("twp.mdb"); }

    // Writes through db, so like addCarrier and addRecipient it can be called only between SetUp
    // and the test's db.reset().
    void setting(const QString& name, const QString& value)
    {
        twtest::setSetting(*db, QStringLiteral("connector"), name, value);
    }
    void addCarrier(const Carrier& c)
    {
        // The values are listed in the order of the PARAMETERS clause, not of the columns:
        // messageLimit comes last as [11], although VALUES uses [11] right after the zero for
        // tw_retries. That zero is the starting point of the failed-run count that carrierCounts
        // reads.
        db->execute(
            QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] Text, [4] Text, [5] Long, [6] Long, [7] Text, "
                           "[8] Text, [9] Bit, [10] Text, [11] Long; "
                           "INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_phone_number, tw_modem_settings, "
                           "tw_maxchars, tw_init_string, tw_retries, tw_message_limit, tw_auth_type, "
                           "tw_auth_user, tw_auth_pass, tw_relay_mail, tw_relay_server, tw_priority) "
                           "VALUES ([1], [2], [3], [4], [5], '', 0, [11], [6], [7], [8], [9], [10], 1)"),
            {c.name, c.dialType, c.phone, c.port, c.maxchars, c.authType, c.user, c.pass, c.relay, c.relayServer,
             c.messageLimit});
    }
    void addRecipient(const Recipient& r)
    {
        // [1] fills both the short and the full name, and [3], the id, stands before [2], the
        // carrier. The recipient's own limit of 1000 characters lies above that of every carrier
        // here (30 to 500), so the splitting checked later follows from the carrier's figure.
        db->execute(QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] Text, [4] Bit; "
                                   "INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, "
                                   "tw_alpha, tw_ad_hoc, tw_drop_control, tw_remove_from, tw_group) "
                                   "VALUES ([1], [1], [3], [2], 1000, true, false, [4], true, false)"),
                    {r.name, r.carrier, r.id, r.dropControl});
    }

    // Another program's messages, left in the registry in one change so that the main program
    // queues them in one heartbeat.
    void leaveInRegistry(const std::vector<std::pair<QString, QString>>& messages)
    {
        platform::reg::setRegistry(nullptr);
        platform::reg::Batch batch;
        // Raised before use, so the keys count from 1 in the order of the list: ann's message gets
        // Messages\1 and sam's, the nineteenth, Messages\19.
        int n = 0;
        for (const auto& [to, text] : messages) {
            const QString key = QStringLiteral("SOFTWARE\\Corvane\\Transfer\\Messages\\%1").arg(++n);
            batch.createKey(key)
                .writeText(key, QStringLiteral("To"), to)
                .writeText(key, QStringLiteral("From"), QStringLiteral("ops"))
                .writeText(key, QStringLiteral("Message"), text)
                .writeDword(key, QStringLiteral("Ready"), 1);
        }
        // The whole batch goes in with this one call, and each status it returns has to be Ok. A
        // failing ASSERT leaves only this helper, not the test that called it.
        for (platform::reg::Status s : platform::reg::registry().apply(platform::reg::Root::LocalMachine, batch))
            ASSERT_EQ(s, platform::reg::Status::Ok);
    }

    // Rows as the sqlite3 program prints them, columns joined by "|".
    QStringList sqlite(const QString& sql) const { return twtest::sqliteRows(dbPath(), sql); }
    // Each carrier's failed-run count.
    std::map<QString, int> carrierCounts() const
    {
        // A row such as "Ghost|2" becomes out["Ghost"] = 2. If sqlite3 prints no rows the map is
        // empty, which never equals the expected counts, so the poll simply goes on.
        std::map<QString, int> out;
        for (const QString& row : sqlite(QStringLiteral("select tw_name, tw_retries from tw_carriers")))
            out[row.section(u'|', 0, 0)] = row.section(u'|', 1, 1).toInt();
        return out;
    }

    static QList<QJsonObject> jsonLines(const QString& path)
    {
        // A file that cannot be opened gives an empty list, so a peer that recorded nothing shows
        // up as a wrong size in the checks. A line that is not JSON still adds an empty object and
        // is counted.
        QList<QJsonObject> out;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    out << QJsonDocument::fromJson(line).object();
        return out;
    }
    static QStringList lines(const QString& path)
    {
        // An absent file reads as no lines. Blank lines are dropped, so "the line before" and "the
        // line after" in a transcript mean the nearest ones with text.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Reads the log afresh at each call; the test takes one copy after the rows have settled and
    // checks everything against that.
    QStringList log() const { return twtest::logMessages(globalFolder); }

    // Must stay declared before twp, which is built from it. Members are destroyed in reverse
    // order, so twp goes while the folders object still exists.
    twtest::TempFolders folders;
    // A process gets its environment when it starts, so whatever the engine needs to see has to be
    // set here before twp is started.
    twtest::EnvGuard env;
    QString globalFolder;
    // Null after the test's db.reset(); the fixture's own writes are over from then on.
    std::unique_ptr<platform::db::Database> db;
    twtest::ProgramRun twp{folders};
};

// The mails the server took for an address, and the refusals it gave it.
QList<QJsonObject> mailsTo(const QList<QJsonObject>& record, const QString& address)
{
    // A refusal is told from an accepted mail by its "refused" key. The address has to match an
    // entry of the "to" array exactly, and a mail to several addresses would be found for each of
    // them.
    QList<QJsonObject> out;
    for (const QJsonObject& o : record)
        if (!o.contains(QStringLiteral("refused")) && o[QStringLiteral("to")].toArray().contains(address))
            out << o;
    return out;
}
QStringList refusalsOf(const QList<QJsonObject>& record, const QString& address)
{
    // A record without "rcpt" yields an empty string here and so matches no real address. The
    // codes come back as text, in the order the server recorded them.
    QStringList out;
    for (const QJsonObject& o : record)
        if (o[QStringLiteral("rcpt")].toString() == address)
            out << o[QStringLiteral("refused")].toString();
    return out;
}

// The peers start first because their ports go into the carriers' rows. Then the database is
// closed, the program started and all messages left at once, and a single poll waits for the final
// state. Only after that are the peers' files read, so every check sees a finished run.
TEST_F(NetworkMainProgram, MessagesFromAnotherProgramReachMailSnppAndWctpServers)
{
    TWTEST_NEED_TOOLS("dnsmasq");
    // A failed try is due again a few seconds later, at a later visit of its carrier: due at
    // once, it is tried again within the same visit whenever that visit runs into the next
    // second (a loaded machine), and the visits and counts checked below come out otherwise.
    setting(QStringLiteral("retry_interval"), QStringLiteral("3"));
    twtest::TestAuthority authority(folders.path(QStringLiteral("ca")));
    ASSERT_TRUE(authority.ok()) << authority.problem().toStdString();
    // The certificate names only "localhost", which is why the relay and the HTTPS gateway are
    // addressed by that name while the other servers are given as 127.0.0.1.
    const twtest::TestAuthority::Leaf leaf = authority.issue(QStringLiteral("localhost"),
                                                             QStringLiteral("DNS:localhost"));
    // OpenSSL takes its default CA file from this variable, so the engine can check the leaf
    // against the test's own authority. It has to be set before the engine starts.
    env.set("SSL_CERT_FILE", authority.certificateFile().toLocal8Bit());
    // One script plays all three mail servers; its options make it the relay, the exchanger or the
    // refusing server.
    const QString smtpPeer = twtest::PeerProcess::script(QStringLiteral("smtp_peer.py"));
    const QString python = QStringLiteral("/usr/bin/python3");

    // Mail through a relay over STARTTLS with log-on.
    const QString relayRecord = folders.path(QStringLiteral("relay.jsonl"));
    // Lives to the end of the test, as do the other peers: each has to be up while the engine
    // delivers, and some are asked for their errors when a check fails.
    twtest::PeerProcess relay;
    ASSERT_TRUE(relay.start(python,
                            {smtpPeer, QStringLiteral("--mode"), QStringLiteral("starttls"), QStringLiteral("--cert"),
                             leaf.certificate, QStringLiteral("--key"), leaf.key, QStringLiteral("--user"),
                             QStringLiteral("tim"), QStringLiteral("--password"), QStringLiteral("s3cret"),
                             QStringLiteral("--record"), relayRecord}))
        << relay.problem().toStdString();
    // The port is known only once the peer has started, so the row is written after start().
    addCarrier({.name = QStringLiteral("Relay"),
                .dialType = QStringLiteral("eml"),
                .port = QStringLiteral("%1 STARTTLS").arg(relay.port()),
                .authType = 1,
                .user = QStringLiteral("tim"),
                .pass = QStringLiteral("s3cret"),
                .relay = true,
                .relayServer = QStringLiteral("localhost")});
    addRecipient({QStringLiteral("ann"), QStringLiteral("Relay"), QStringLiteral("ann@example.com")});

    // Direct delivery to the exchangers dnsmasq names: for example.net a dead one (nothing
    // listens at 127.0.0.2) before a live one; nomx.test has no exchanger but an address; the one
    // exchanger of ghost.test has no address at all.
    const QString mxRecord = folders.path(QStringLiteral("mx.jsonl"));
    twtest::PeerProcess mx;
    ASSERT_TRUE(mx.start(
        python, {smtpPeer, QStringLiteral("--mode"), QStringLiteral("plain"), QStringLiteral("--record"), mxRecord}))
        << mx.problem().toStdString();
    twtest::DnsPeer dns;
    for (const char* domain : {"example.net", "nomx.test", "ghost.test"})
        dns.domain(QString::fromLatin1(domain));
    // The lower preference goes first, so 10 (dead) is to be tried before 20 (live). They are
    // entered the other way round, so that the order of entry alone cannot produce the expected
    // result.
    dns.exchanger(QStringLiteral("example.net"), QStringLiteral("live.example.net"), 20);
    dns.exchanger(QStringLiteral("example.net"), QStringLiteral("dead.example.net"), 10);
    dns.address(QStringLiteral("dead.example.net"), QStringLiteral("127.0.0.2"));
    dns.address(QStringLiteral("live.example.net"), QStringLiteral("127.0.0.1"));
    // Only an address and no MX record: by the mail standard the domain itself then counts as its
    // own exchanger.
    dns.address(QStringLiteral("nomx.test"), QStringLiteral("127.0.0.1"));
    dns.exchanger(QStringLiteral("ghost.test"), QStringLiteral("mx.ghost.test"), 10);
    ASSERT_TRUE(dns.start()) << dns.problem().toStdString();
    setting(QStringLiteral("dns1"), dns.server());
    setting(QStringLiteral("dns2"), QStringLiteral("0.0.0.0"));
    // Both carriers point at the live exchanger's port: a connection to "0.0.0.0" would reach it.
    addCarrier(
        {.name = QStringLiteral("Direct"), .dialType = QStringLiteral("eml"), .port = QString::number(mx.port())});
    // A carrier of its own, not a second recipient on Direct: a delivery sets a carrier's count
    // back, so bob's and cyd's mails would disturb the count that dan's failures build up.
    addCarrier(
        {.name = QStringLiteral("Ghost"), .dialType = QStringLiteral("eml"), .port = QString::number(mx.port())});
    addRecipient({QStringLiteral("bob"), QStringLiteral("Direct"), QStringLiteral("bob@example.net")});
    addRecipient({QStringLiteral("cyd"), QStringLiteral("Direct"), QStringLiteral("cyd@nomx.test")});
    addRecipient({QStringLiteral("dan"), QStringLiteral("Ghost"), QStringLiteral("dan@ghost.test")});

    // Plain SMTP with CRAM-MD5 among the mechanisms offered; 550 for eve, 451 once for fay.
    const QString plainRecord = folders.path(QStringLiteral("plain.jsonl"));
    twtest::PeerProcess plain;
    ASSERT_TRUE(
        plain.start(python,
                    {smtpPeer, QStringLiteral("--mode"), QStringLiteral("plain"), QStringLiteral("--user"),
                     QStringLiteral("tim"), QStringLiteral("--password"), QStringLiteral("s3cret"),
                     QStringLiteral("--refuse"), QStringLiteral("eve@example.com=550"), QStringLiteral("--refuse"),
                     QStringLiteral("fay@example.com=451/1"), QStringLiteral("--record"), plainRecord}))
        << plain.problem().toStdString();
    // The limit of 80 characters is what makes gus's longer message go out as two mails.
    addCarrier({.name = QStringLiteral("Plain"),
                .dialType = QStringLiteral("eml"),
                .port = QString::number(plain.port()),
                .maxchars = 80,
                .authType = 1,
                .user = QStringLiteral("tim"),
                .pass = QStringLiteral("s3cret"),
                .relay = true,
                .relayServer = QStringLiteral("127.0.0.1")});
    for (const char* name : {"eve", "fay", "gus"})
        addRecipient({QString::fromLatin1(name), QStringLiteral("Plain"), QString::fromLatin1(name) + "@example.com"});

    // SNPP: one server with log-on that refuses one pager id, one that refuses DATA, one behind
    // a carrier limit of two pages per connection, and one that refuses its only pager id.
    struct Snpp {
        QString carrier;
        QStringList options;
        int authType;
        int messageLimit;
        int maxchars;
        // Held by pointer so that a Snpp can be moved into the vector, and within it as it grows,
        // while the process object stays where it is. The push_back calls give only the five
        // members before this one.
        std::unique_ptr<twtest::PeerProcess> peer = std::make_unique<twtest::PeerProcess>();
        QString transcript;
        QString pages;
    };
    std::vector<Snpp> snpp;
    // The rejected id is ike's. He shares this carrier with hal and jim, so one session has a good
    // page, a refused one and another good one.
    snpp.push_back({QStringLiteral("Pages"), {QStringLiteral("--reject-pin"), QStringLiteral("5550550")}, 1, 0, 500});
    // With DATA refused, the page can get through only as a one-line MESS command.
    snpp.push_back({QStringLiteral("Mess"), {QStringLiteral("--refuse-data")}, 0, 0, 500});
    // Log-on is switched on so that each connection leaves a LOGI line in the transcript, which
    // lets the connections be counted.
    snpp.push_back({QStringLiteral("Limit"), {}, 1, 2, 30});
    snpp.push_back({QStringLiteral("Refuses"), {QStringLiteral("--reject-pin"), QStringLiteral("5554444")}, 0, 0, 500});
    // Taken by reference because the file paths are stored back into the element for the checks.
    // The files bear the carrier's name, so the four servers never write to the same one.
    for (Snpp& s : snpp) {
        s.transcript = folders.path(s.carrier + QStringLiteral(".transcript"));
        s.pages = folders.path(s.carrier + QStringLiteral(".pages"));
        ASSERT_TRUE(s.peer->start(QStringLiteral("perl"),
                                  QStringList{twtest::PeerProcess::script(QStringLiteral("snpp_peer.pl")),
                                              QStringLiteral("--transcript"), s.transcript, QStringLiteral("--pages"),
                                              s.pages, QStringLiteral("--password"), QStringLiteral("pagerpw9")}
                                      + s.options))
            << s.peer->problem().toStdString();
        // The password is stored for all four carriers; authType is 1 only for Pages and Limit.
        addCarrier({.name = s.carrier,
                    .dialType = QStringLiteral("snp"),
                    .phone = QStringLiteral("127.0.0.1"),
                    .port = QString::number(s.peer->port()),
                    .maxchars = s.maxchars,
                    .authType = s.authType,
                    .pass = QStringLiteral("pagerpw9"),
                    .messageLimit = s.messageLimit});
    }
    addRecipient({QStringLiteral("hal"), QStringLiteral("Pages"), QStringLiteral("5551234")});
    addRecipient({QStringLiteral("ike"), QStringLiteral("Pages"), QStringLiteral("5550550")});
    addRecipient({QStringLiteral("jim"), QStringLiteral("Pages"), QStringLiteral("5555678")});
    addRecipient({QStringLiteral("kim"), QStringLiteral("Mess"), QStringLiteral("5552222")});
    addRecipient({QStringLiteral("lou"), QStringLiteral("Limit"), QStringLiteral("5553333")});
    addRecipient({QStringLiteral("max"), QStringLiteral("Refuses"), QStringLiteral("5554444")});

    // WCTP: a gateway over HTTP scripted by recipient id, and one over HTTPS.
    const QString posts = folders.path(QStringLiteral("wctp.jsonl"));
    // Each --script gives one recipient id its list of answers: pat's 6660003 gets 604 twice and
    // then success. An id without a script, such as oli's 6660002, gets the default from
    // --answers.
    twtest::PeerProcess gateway;
    ASSERT_TRUE(
        gateway.start(python,
                      {twtest::PeerProcess::script(QStringLiteral("wctp_gateway.py")), QStringLiteral("--answers"),
                       QStringLiteral("success"), QStringLiteral("--script"), QStringLiteral("6660001=client-success"),
                       QStringLiteral("--script"), QStringLiteral("6660003=604,604,success"),
                       QStringLiteral("--script"), QStringLiteral("6660004=402"), QStringLiteral("--script"),
                       QStringLiteral("6660005=invalid"), QStringLiteral("--record"), posts}))
        << gateway.problem().toStdString();
    const QString securePosts = folders.path(QStringLiteral("wctps.jsonl"));
    twtest::PeerProcess secureGateway;
    ASSERT_TRUE(secureGateway.start(python,
                                    {twtest::PeerProcess::script(QStringLiteral("wctp_gateway.py")),
                                     QStringLiteral("--answers"), QStringLiteral("client-success"),
                                     QStringLiteral("--cert"), leaf.certificate, QStringLiteral("--key"), leaf.key,
                                     QStringLiteral("--record"), securePosts}))
        << secureGateway.problem().toStdString();
    const QString gatewayPort = QString::number(gateway.port());
    const QString http = QStringLiteral("127.0.0.1/wctp");
    // Four carriers share this one gateway and port; its records are told apart by recipient id,
    // so every id has to be unique.
    addCarrier({.name = QStringLiteral("Transient"),
                .dialType = QStringLiteral("wct-0"),
                .phone = http,
                .port = gatewayPort,
                .authType = 1,
                .user = QStringLiteral("acct"),
                .pass = QStringLiteral("wsecret7")});
    addCarrier({.name = QStringLiteral("Enterprise"),
                .dialType = QStringLiteral("wct-1"),
                .phone = http,
                .port = gatewayPort});
    // quy and ray get a carrier each, since a permanent refusal and an unreadable answer leave
    // different counts: Final ends at 1, Broken at 0.
    addCarrier(
        {.name = QStringLiteral("Final"), .dialType = QStringLiteral("wct-1"), .phone = http, .port = gatewayPort});
    addCarrier(
        {.name = QStringLiteral("Broken"), .dialType = QStringLiteral("wct-1"), .phone = http, .port = gatewayPort});
    addCarrier({.name = QStringLiteral("Secure"),
                .dialType = QStringLiteral("wct-0"),
                .phone = QStringLiteral("https://localhost/wctp"),
                .port = QString::number(secureGateway.port())});
    addRecipient({QStringLiteral("ned"), QStringLiteral("Transient"), QStringLiteral("6660001")});
    addRecipient({QStringLiteral("oli"), QStringLiteral("Enterprise"), QStringLiteral("6660002"), true});
    addRecipient({QStringLiteral("pat"), QStringLiteral("Enterprise"), QStringLiteral("6660003"), true});
    addRecipient({QStringLiteral("quy"), QStringLiteral("Final"), QStringLiteral("6660004")});
    addRecipient({QStringLiteral("ray"), QStringLiteral("Broken"), QStringLiteral("6660005")});
    addRecipient({QStringLiteral("sam"), QStringLiteral("Secure"), QStringLiteral("6660006")});
    // Closes the test's connection before the programs open the file. From here on the database is
    // only read, through sqlite3.
    db.reset();

    twp.start(QStringLiteral("twp"));
    // Also ends when the process has exited, so a failed start is reported at once and not after
    // 30 seconds. The ASSERT below then tells the two cases apart and shows the program's prompts.
    ASSERT_TRUE(twtest::waitFor(
        [&] { return platform::ipc::mainWindowExists() || twp.process().state() == QProcess::NotRunning; }, 30000));
    ASSERT_TRUE(platform::ipc::mainWindowExists()) << twp.prompts().join(u'\n').toStdString();

    // 7 characters for the first line and its break, then 60 + 1 + 60, makes 128: too long for one
    // packet of 80, short enough for two.
    const QString alarm = QStringLiteral("Alarm\r\n") + QString(60, u'x') + u' ' + QString(60, u'y');
    // 67 characters against a carrier limit of 30: two pages hold at most 60, so at least three
    // are needed even before the "1of3:" marks take their share.
    const QString limitText = QStringLiteral("alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo");
    // One message per recipient, so a row can be found by its recipient alone. Some texts are
    // awkward on purpose: hal's has a line with a lone dot, which would end an SNPP DATA block if
    // sent as it is, kim's has runs of spaces, and oli's has characters that XML must escape.
    leaveInRegistry({
        {QStringLiteral("ann"), QStringLiteral("Relayed\r\nover TLS")},
        {QStringLiteral("bob"), QStringLiteral("Direct\r\nto the second exchanger")},
        {QStringLiteral("cyd"), QStringLiteral("No exchanger\r\nat the domain's address")},
        {QStringLiteral("dan"), QStringLiteral("Nobody resolves this")},
        {QStringLiteral("eve"), QStringLiteral("Refused for good")},
        {QStringLiteral("fay"), QStringLiteral("Taken on the second try")},
        {QStringLiteral("gus"), alarm},
        {QStringLiteral("hal"), QStringLiteral("up\r\n.\r\n.dot")},
        {QStringLiteral("ike"), QStringLiteral("unknown pager")},
        {QStringLiteral("jim"), QStringLiteral("after the reset")},
        {QStringLiteral("kim"), QStringLiteral("Disk full\r\n  on   db1")},
        {QStringLiteral("lou"), limitText},
        {QStringLiteral("max"), QStringLiteral("refused pager")},
        {QStringLiteral("ned"), QStringLiteral("Transient client")},
        {QStringLiteral("oli"), QStringLiteral("a < b & c")},
        {QStringLiteral("pat"), QStringLiteral("Third time lucky")},
        {QStringLiteral("quy"), QStringLiteral("Unknown recipient")},
        {QStringLiteral("ray"), QStringLiteral("Gateway speaks HTML")},
        {QStringLiteral("sam"), QStringLiteral("Over HTTPS")},
    });

    // Every message ends sent or failed; the carrier counts are watched meanwhile.
    const std::vector<Outcome> expected{
        {"ann", -1, 0, 0}, {"bob", -1, 0, 0},  {"cyd", -1, 0, 0},  {"dan", -1, -1, 0}, {"eve", -1, -1, 0},
        {"fay", -1, 0, 0}, {"gus", -1, 0, 0},  {"hal", -1, 0, 0},  {"ike", -1, -1, 0}, {"jim", -1, 0, 0},
        {"kim", -1, 0, 0}, {"lou", -1, 0, 0},  {"max", -1, -1, 0}, {"ned", -1, 0, 0},  {"oli", -1, 0, 0},
        {"pat", -1, 0, 0}, {"quy", -1, -1, 0}, {"ray", -1, -1, 0}, {"sam", -1, 0, 0},
    };
    // A run that reaches no server (mail) or delivers nothing (SNPP, WCTP) counts, also where the
    // SNPP server only refused a pager; a delivery sets the count back; at the limit the carrier's
    // pending messages fail and the count starts again.
    const std::map<QString, int> expectedCounts{
        {"Relay", 0},   {"Direct", 0},    {"Ghost", 0},      {"Plain", 0}, {"Pages", 0},  {"Mess", 0},   {"Limit", 0},
        {"Refuses", 1}, {"Transient", 0}, {"Enterprise", 0}, {"Final", 1}, {"Broken", 0}, {"Secure", 0},
    };
    // The highest count seen per carrier; operator[] starts each at 0. A count is noticed only if
    // a poll falls while it stands, and the retry interval set above keeps it standing until the
    // next try.
    std::map<QString, int> highest;
    // Declared outside the lambda, like counts, so that the last state polled is still there for
    // the failure report.
    QStringList rows;
    std::map<QString, int> counts;
    const bool done = twtest::waitFor(
        [&] {
            // Counts and rows must both fit in the same poll. The counts alone also guard against
            // stopping early, as Refuses and Final have to rise from 0 to 1 first.
            counts = carrierCounts();
            for (const auto& [name, n] : counts)
                highest[name] = std::max(highest[name], n);
            rows = sqlite(QStringLiteral("select tw_recipient, tw_sent, tw_error, tw_retries from tw_messages "
                                         "order by tw_recipient"));
            // The size has to be checked too: before the messages are queued the table is empty,
            // and none_of is true for an empty list.
            return rows.size() == qsizetype(expected.size())
                && std::none_of(rows.begin(), rows.end(), [](const QString& r) { return r.section(u'|', 1, 1) == "0"; })
                && counts == expectedCounts;
        },
        180000);
    // On a timeout the rows, the counts and the engine's log are printed together. FAIL returns
    // from the test, so the checks below run only on a settled state.
    if (!done) {
        QStringList shown;
        for (const auto& [name, n] : counts)
            shown << QStringLiteral("%1=%2").arg(name).arg(n);
        FAIL() << rows.join(u'\n').toStdString() << "\n"
               << shown.join(u' ').toStdString() << "\n"
               << log().join(u'\n').toStdString();
    }
    // Compares by position, which works because the select sorts by recipient; a new entry in the
    // expected list has to go in at its alphabetical place.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Outcome& e = expected[i];
        EXPECT_EQ(rows.value(qsizetype(i)),
                  QStringLiteral("%1|%2|%3|%4").arg(e.recipient).arg(e.sent).arg(e.error).arg(e.retries));
    }
    // The carriers whose message kept failing counted up to the limit before they failed it.
    EXPECT_EQ(highest[QStringLiteral("Ghost")], 2);
    // ray's first two runs bring the count to 1 and 2; the third goes past the limit, so the
    // message fails and the count starts again at 0.
    EXPECT_EQ(highest[QStringLiteral("Broken")], 2);
    // The first run delivers oli's message, so pat's first 604 does not count. The second run
    // carries only pat's, fails and makes 1; the third delivers it and sets the count back to 0.
    EXPECT_EQ(highest[QStringLiteral("Enterprise")], 1);
    // The server was reached on every run, so neither eve's 550 nor fay's 451 counts against the
    // mail carrier.
    EXPECT_EQ(highest[QStringLiteral("Plain")], 0);
    const QStringList logLines = log();
    const QString text = logLines.join(u'\n');
    // Two lines, one each for Ghost and Broken, the carriers whose messages are failed by the
    // limit and not by a final refusal.
    EXPECT_EQ(logLines.count(QStringLiteral("Carrier retry limit reached. Marking pending messages as bad")), 2)
        << text.toStdString();

    // The relay: over TLS, logged on with the best mechanism offered.
    const QList<QJsonObject> relayed = jsonLines(relayRecord);
    // An ASSERT, as the lines below index the first record.
    ASSERT_EQ(relayed.size(), 1) << relay.errors().toStdString();
    EXPECT_EQ(relayed[0][QStringLiteral("to")].toArray(), QJsonArray{QStringLiteral("ann@example.com")});
    EXPECT_TRUE(relayed[0][QStringLiteral("tls")].toBool());
    EXPECT_EQ(relayed[0][QStringLiteral("mechanism")].toString(), QStringLiteral("CRAM-MD5"));
    EXPECT_EQ(relayed[0][QStringLiteral("subject")].toString(), QStringLiteral("Relayed"));
    // The first line of the message serves as the subject and is still kept in the body.
    EXPECT_EQ(relayed[0][QStringLiteral("body")].toString(), QStringLiteral("Relayed\r\nover TLS\r\n"));

    // The exchangers: the second of example.net, nomx.test's own address, never ghost.test.
    const QList<QJsonObject> exchanged = jsonLines(mxRecord);
    EXPECT_EQ(mailsTo(exchanged, QStringLiteral("bob@example.net")).size(), 1);
    EXPECT_EQ(mailsTo(exchanged, QStringLiteral("cyd@nomx.test")).size(), 1);
    // bob's and cyd's mails and nothing else. Ghost uses this server's port as well, so a mail for
    // dan that got out by a wrong address would turn up here.
    EXPECT_EQ(exchanged.size(), 2);
    // Each text has to be a whole log line; the order of the lines is not checked. The first two
    // show that the dead exchanger was tried as well as the live one.
    for (const char* line : {"Trying host: dead.example.net", "Trying host: live.example.net",
                             "No MX records found for destination domain", "Trying host: nomx.test",
                             "Unable to resolve host mx.ghost.test - skipped"})
        EXPECT_TRUE(logLines.contains(QString::fromLatin1(line))) << line;

    // Plain SMTP: CRAM-MD5, two packets, a final 550, a 451 that the next try got past.
    const QList<QJsonObject> plainMails = jsonLines(plainRecord);
    const QList<QJsonObject> gus = mailsTo(plainMails, QStringLiteral("gus@example.com"));
    ASSERT_EQ(gus.size(), 2) << plain.errors().toStdString();
    EXPECT_EQ(gus[0][QStringLiteral("subject")].toString(), QStringLiteral("Alarm 1of2"));
    EXPECT_EQ(gus[1][QStringLiteral("subject")].toString(), QStringLiteral("Alarm 2of2"));
    // Refusal records are in the same file and are passed over, as these checks concern accepted
    // mails.
    for (const QJsonObject& m : plainMails) {
        if (m.contains(QStringLiteral("refused")))
            continue;
        EXPECT_FALSE(m[QStringLiteral("tls")].toBool());
        EXPECT_EQ(m[QStringLiteral("mechanism")].toString(), QStringLiteral("CRAM-MD5"));
    }
    // Exactly one refusal: a 550 is final, so eve's message is not offered again.
    EXPECT_EQ(refusalsOf(plainMails, QStringLiteral("eve@example.com")), QStringList{QStringLiteral("550")});
    EXPECT_TRUE(mailsTo(plainMails, QStringLiteral("eve@example.com")).isEmpty());
    // One refusal and one accepted mail make two tries in all for fay.
    EXPECT_EQ(refusalsOf(plainMails, QStringLiteral("fay@example.com")), QStringList{QStringLiteral("451")});
    EXPECT_EQ(mailsTo(plainMails, QStringLiteral("fay@example.com")).size(), 1);

    // SNPP.
    const auto byCarrier = [&](const char* name) -> const Snpp& {
        // The result of find_if is used unchecked, so the name has to be one of the four carriers
        // above. The stated return type gives a reference; without it the lambda would try to
        // return a copy, which the unique_ptr member rules out.
        return *std::find_if(snpp.begin(), snpp.end(), [&](const Snpp& s) { return s.carrier == name; });
    };
    const Snpp& pages = byCarrier("Pages");
    // The file holds id, tab and text, with line breaks written as \n. Both of hal's dot lines
    // have to arrive unchanged, and ike's id must not appear.
    EXPECT_EQ(lines(pages.pages),
              (QStringList{QStringLiteral("5551234\tup\\n.\\n.dot"), QStringLiteral("5555678\tafter the reset")}));
    const QStringList pagesCommands = lines(pages.transcript);
    EXPECT_EQ(pagesCommands.value(0), QStringLiteral("LOGI pagerpw9"));
    const qsizetype reset = pagesCommands.indexOf(QStringLiteral("RESE"));
    // indexOf gives -1 when there is no RESE, and the next check reads the line before it, so the
    // position has to be above 0.
    ASSERT_GT(reset, 0) << pagesCommands.join(u'\n').toStdString();
    // The reset has to come straight after the refused id and before the next one, all in the
    // session that hal's page opened.
    EXPECT_EQ(pagesCommands.value(reset - 1), QStringLiteral("PAGE 5550550"));
    EXPECT_EQ(pagesCommands.value(reset + 1), QStringLiteral("PAGE 5555678"));
    EXPECT_TRUE(logLines.contains(QStringLiteral("The carrier rejected the recipient's ID/PIN number")));

    const Snpp& mess = byCarrier("Mess");
    // The line break and the spaces after it shrink to one space, as do the three before "db1",
    // because MESS carries a single line.
    EXPECT_EQ(lines(mess.pages), QStringList{QStringLiteral("5552222\tDisk full on db1")});
    EXPECT_TRUE(lines(mess.transcript).contains(QStringLiteral("MESS Disk full on db1")));

    const Snpp& limit = byCarrier("Limit");
    const QStringList limitPages = lines(limit.pages);
    // Only the minimum is fixed. The loop then checks that each page's number and total agree with
    // the pages really received: "1of3:", "2of3:", "3of3:".
    ASSERT_GE(limitPages.size(), 3);
    for (qsizetype i = 0; i < limitPages.size(); ++i)
        EXPECT_TRUE(limitPages[i].startsWith(QStringLiteral("5553333\t%1of%2:").arg(i + 1).arg(limitPages.size())))
            << limitPages[i].toStdString();
    // A new connection, with its log-on, for every two pages.
    EXPECT_EQ(lines(limit.transcript).count(QStringLiteral("LOGI pagerpw9")), (limitPages.size() + 1) / 2);
    // The limit is met by opening a new connection, not by resetting the one in use.
    EXPECT_FALSE(lines(limit.transcript).contains(QStringLiteral("RESE")));

    EXPECT_TRUE(lines(byCarrier("Refuses").pages).isEmpty());

    // WCTP: every document well-formed; each recipient's requests as its answers made them.
    QHash<QString, int> requests;
    // Both gateways' records are taken together, which works because no id is used on both.
    for (const QJsonObject& d : jsonLines(posts) + jsonLines(securePosts)) {
        ++requests[d[QStringLiteral("recipient")].toString()];
        EXPECT_TRUE(d[QStringLiteral("wellformed")].toBool()) << d[QStringLiteral("xmllint")].toString().toStdString();
        EXPECT_EQ(d[QStringLiteral("agent")].toString(), QStringLiteral("TidewellPro/5.0.0"));
    }
    // pat's 3 are two 604 answers and a success, and ray's 3 are the first try and two more up to
    // the limit. quy has only 1, since a 402 is final. Comparing the whole table also catches a
    // request for an id that is not listed.
    const QHash<QString, int> expectedRequests{{"6660001", 1}, {"6660002", 1}, {"6660003", 3},
                                               {"6660004", 1}, {"6660005", 3}, {"6660006", 1}};
    EXPECT_EQ(requests, expectedRequests);
    // Returns the first body recorded for the id, or an empty string if there is none, which then
    // fails the contains checks. The ids asked for here have one request each.
    const auto bodyFor = [](const QString& file, const QString& id) {
        for (const QJsonObject& d : jsonLines(file))
            if (d[QStringLiteral("recipient")].toString() == id)
                return d[QStringLiteral("body")].toString();
        return QString();
    };
    const QString transient = bodyFor(posts, QStringLiteral("6660001"));
    EXPECT_TRUE(transient.contains(QStringLiteral("<wctp-SubmitClientMessage>")));
    // The "wct-0" document carries the text in base64, so the encoded form is looked for.
    EXPECT_TRUE(transient.contains(QString::fromLatin1(QByteArray("Transient client").toBase64())))
        << transient.toStdString();
    const QString enterprise = bodyFor(posts, QStringLiteral("6660002"));
    EXPECT_TRUE(enterprise.contains(QStringLiteral("<wctp-SubmitRequest>")));
    // The "wct-1" document carries the text itself, so < and & have to arrive escaped.
    EXPECT_TRUE(enterprise.contains(QStringLiteral(">a &lt; b &amp; c</"))) << enterprise.toStdString();
    EXPECT_TRUE(bodyFor(securePosts, QStringLiteral("6660006"))
                    .contains(QString::fromLatin1(QByteArray("Over HTTPS").toBase64())));
    for (const char* line : {"Message rejected: 604 Internal error, try later",
                             "Message rejected: 402 Unknown recipient", "Invalid response from host",
                             "Permanent failure. Message will not be retried", "Message retry limit reached"})
        EXPECT_TRUE(logLines.contains(QString::fromLatin1(line))) << line;

    // No secret reached the log.
    for (const char* secret : {"s3cret", "pagerpw9", "wsecret7"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(secret))) << secret;
}

}  // namespace
