// Paging through the real delivery engine: `twpdial` runs on temporary folders beside a main
// window played by this test, its COM3 is a fake modem on a pty (through the registry's port
// table), and a TAP terminal in this process answers the calls. Real processes on the real
// clock: every wait is a bounded poll.
#include "platform/db/database.h"
#include "platform/ipc/main_window_client.h"
#include "platform/ipc/main_window_server.h"
#include "platform/ipc/record.h"
#include "platform/registry/registry.h"
#include "tests/support/lib/fake_modem.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/tap_terminal.h"
#include "tests/support/lib/ucp_centre.h"
#include "twp/schema/create_database.h"

#include <functional>
#include <memory>

#include <QDir>
#include <QFile>
#include "tests/support/lib/engine_db.h"

#include <gtest/gtest.h>

namespace {

using Answer = twtest::TapTerminal::Answer;
using Reply = twtest::FakeModem::Reply;

const QString kFolder = QStringLiteral("/Corvane/Tidewell Pro/5.0/");

struct Row {
    bool sent = false;
    bool error = false;
    qint64 retries = -1;
    QString from;
};

class Paging : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(modem.isValid());
        modem.setFarEnd(&terminal);
        globalFolder = folders.commonAppData() + kFolder;
        QDir().mkpath(globalFolder);
        QDir().mkpath(folders.userAppData() + kFolder);
        schema::CreateNewGlobalDatabase(globalFolder + QStringLiteral("twp.mdb"));
        schema::CreateNewUserDatabase(folders.userAppData() + kFolder + QStringLiteral("twp.mdb"));
        db = platform::db::Database::open(globalFolder + QStringLiteral("twp.mdb"));
        setting(QStringLiteral("port"), QStringLiteral("3"));
        setting(QStringLiteral("sender"), QStringLiteral("Desk"));

        // COM3 is the fake modem.
        platform::reg::setRegistry(nullptr);
        const QString ports = QStringLiteral("SOFTWARE\\Corvane\\Ports");
        ASSERT_EQ(platform::reg::registry().createKey(platform::reg::Root::LocalMachine, ports),
                  platform::reg::Status::Ok);
        ASSERT_EQ(platform::reg::registry().writeText(platform::reg::Root::LocalMachine, ports, QStringLiteral("COM3"),
                                                      modem.devicePath()),
                  platform::reg::Status::Ok);

        QObject::connect(&mainWindow, &platform::ipc::MainWindowServer::recordReceived,
                         [this](quint32 kind, const QString& text) {
                             if (kind == platform::ipc::COPYDATA_STATUS)
                                 statuses << text;
                         });
        ASSERT_TRUE(mainWindow.start());
    }

    void TearDown() override
    {
        engine.stop();
        mainWindow.stop();
        modem.setFarEnd(nullptr);
        platform::reg::setRegistry(nullptr);
    }

    void setting(const QString& name, const QString& value)
    {
        db->execute(QStringLiteral("PARAMETERS [1] Text, [2] Text; UPDATE tw_settings SET tw_value = [2] "
                                   "WHERE tw_category = 'connector' AND tw_name = [1]"),
                    {name, value});
        if (db->scalar(QStringLiteral("PARAMETERS [1] Text; SELECT COUNT(*) FROM tw_settings "
                                      "WHERE tw_category = 'connector' AND tw_name = [1]"),
                       {name})
                .toInt()
            == 0)
            db->execute(QStringLiteral("PARAMETERS [1] Text, [2] Text; INSERT INTO tw_settings "
                                       "(tw_category, tw_name, tw_value) VALUES ('connector', [1], [2])"),
                        {name, value});
    }

    void addCarrier(const QString& name, const QString& dialType, int retries = 0, int maxchars = 240)
    {
        db->execute(QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] Long, [4] Long; "
                                   "INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_phone_number, "
                                   "tw_modem_settings, tw_maxchars, tw_init_string, tw_retries, tw_message_limit, "
                                   "tw_auth_type, tw_priority) "
                                   "VALUES ([1], [2], '5551234', '1200,e,7,1', [4], '', [3], 0, 0, 1)"),
                    {name, dialType, retries, maxchars});
    }

    void addRecipient(const QString& carrier, const QString& id, bool alpha = true, int maxchars = 240,
                      const QString& name = QStringLiteral("ann"))
    {
        db->execute(QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] Bit, [4] Long, [5] Bit, [6] Text; "
                                   "INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, "
                                   "tw_maxchars, tw_alpha, tw_ad_hoc, tw_drop_control, tw_remove_from, tw_group) "
                                   "VALUES ([6], 'Ann Smith', [2], [1], [4], [3], false, false, [5], false)"),
                    {carrier, id, alpha, maxchars, !alpha, name});
    }

    // One pending row, due at once.
    qint64 addMessage(const QString& carrier, const QString& text, int retries = 0)
    {
        const QDateTime now = QDateTime::currentDateTime();
        db->execute(QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] Long, [4] DateTime, [5] DateTime; "
                                   "INSERT INTO tw_messages (tw_recipient, tw_carrier, tw_message, tw_retries, "
                                   "tw_from, tw_date_time_requested, tw_last_try, tw_sent, tw_error, tw_scheduled) "
                                   "VALUES ('ann', [1], [2], [3], 'intake', [4], [5], false, false, true)"),
                    {carrier, text, retries, now, now.addDays(-1)});
        return db->lastInsertId();
    }

    Row row(qint64 id)
    {
        const platform::db::Recordset rs = db->query(
            QStringLiteral("PARAMETERS [1] Long; SELECT * FROM tw_messages WHERE tw_message_id = [1]"), {id});
        if (rs.eof())
            return {};
        return {rs.flag(QStringLiteral("tw_sent")), rs.flag(QStringLiteral("tw_error")),
                rs.number(QStringLiteral("tw_retries")), rs.text(QStringLiteral("tw_from"))};
    }

    qint64 carrierRetries(const QString& carrier)
    {
        return db
            ->scalar(QStringLiteral("PARAMETERS [1] Text; SELECT tw_retries FROM tw_carriers WHERE tw_name = [1]"),
                     {carrier})
            .toLongLong();
    }

    // The messages of TWP.log, without their time stamps.
    QStringList log() const { return twtest::logMessages(globalFolder); }
    bool logged(const QString& line) const { return log().contains(line); }
    // The lines appear in this order (others may lie between them).
    static bool inOrder(const QStringList& all, const QStringList& lines)
    {
        qsizetype at = 0;
        for (const QString& l : lines) {
            at = all.indexOf(l, at);
            if (at < 0)
                return false;
            ++at;
        }
        return true;
    }

    void startEngine() { engine.start(QStringLiteral("twpdial")); }
    // A TAP run ends with the hang-up, after its rows were written.
    bool waitForHangUp(int ms = 50000)
    {
        return twtest::waitFor([&] { return logged(QStringLiteral("Modem hung up")); }, ms);
    }

    twtest::TempFolders folders;
    QString globalFolder;
    std::unique_ptr<platform::db::Database> db;
    twtest::FakeModem modem;
    twtest::TapTerminal terminal;
    platform::ipc::MainWindowServer mainWindow;
    QStringList statuses;
    twtest::ProgramRun engine{folders};
};

TEST_F(Paging, ALongTapMessageReachesTheTerminalInPacketsAndIsMarkedSent)
{
    addCarrier(QStringLiteral("Pager Co"), QStringLiteral("tap"), 0, 400);
    addRecipient(QStringLiteral("Pager Co"), QStringLiteral("1234"), true, 1000);
    QString text;
    for (int i = 0; text.size() < 500; ++i)
        text += QStringLiteral("word%1 ").arg(i);
    text += QStringLiteral("end\r\nnext line");
    const qint64 id = addMessage(QStringLiteral("Pager Co"), text);
    startEngine();

    ASSERT_TRUE(twtest::waitFor([&] { return row(id).sent; }, 50000)) << log().join(u'\n').toStdString();
    ASSERT_TRUE(waitForHangUp()) << log().join(u'\n').toStdString();

    EXPECT_EQ(terminal.violations, QStringList());
    EXPECT_EQ(modem.dialled(), QList<QByteArray>{"5551234"});
    ASSERT_EQ(terminal.pages.size(), 2);
    EXPECT_EQ(terminal.pages[0].pagerId, "1234");
    EXPECT_EQ(terminal.pages[1].pagerId, "1234");
    EXPECT_TRUE(terminal.pages[0].message.startsWith("1of2:Desk:word0 word1 "))
        << terminal.pages[0].message.constData();
    EXPECT_TRUE(terminal.pages[1].message.startsWith("2of2:")) << terminal.pages[1].message.constData();
    EXPECT_TRUE(terminal.pages[1].message.endsWith("end\r\nnext line")) << terminal.pages[1].message.constData();
    EXPECT_GE(terminal.pages[0].blocks, 2);  // 393 characters in blocks of 244
    // On the wire the line break went as SUB "M" SUB "J".
    bool escaped = false;
    for (const QByteArray& b : terminal.blocks)
        escaped = escaped || b.contains("end\x1aM\x1aJnext line");
    EXPECT_TRUE(escaped);
    EXPECT_EQ(terminal.signOffs, 1);

    const Row r = row(id);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.retries, 0);
    EXPECT_EQ(r.from, "Desk");
    const QStringList lines = log();
    EXPECT_TRUE(
        inOrder(lines,
                {"Start connection to carrier: Pager Co", "Connect using TAP protocol", "Automatic TAP mode accepted",
                 "Message broken into 2 smaller messages", "Working on message 1 of 2", "Working on message 2 of 2"}))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return l.startsWith(QStringLiteral("SUCCESSFUL To:Ann Smith Frm:Desk Msg:word0 word1 "));
    })) << lines.join(u'\n').toStdString();

    // The main window was told each step of the run; the dispatcher clears the status after it.
    ASSERT_TRUE(twtest::waitFor(
        [&] { return statuses.contains(QStringLiteral("Disconnecting")) && statuses.last().isEmpty(); }));
    EXPECT_TRUE(inOrder(
        statuses,
        {"Connecting to\r\nPager Co", "Connected to\r\nPager Co", "Sending to\r\nAnn Smith", "Disconnecting", ""}))
        << statuses.join(u'|').toStdString();
}

// The terminal's replies to the block, and what becomes of the message.
struct ReplyCase {
    const char* name;
    QList<Answer> answers;
    int retriesBefore;
    bool sent, error;
    qint64 retries;
    QStringList lines;
    QString absent;  // a line that must not be written
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class TerminalReplies : public Paging, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(TerminalReplies, DecideTheRowAndTheLog)
{
    const ReplyCase& c = GetParam();
    // A failed try is not taken up again while the test looks.
    setting(QStringLiteral("retry_interval"), QStringLiteral("3600"));
    addCarrier(QStringLiteral("Pager Co"), QStringLiteral("tap"));
    addRecipient(QStringLiteral("Pager Co"), QStringLiteral("1234"));
    terminal.blockAnswers = c.answers;
    const qint64 id = addMessage(QStringLiteral("Pager Co"), QStringLiteral("first"), c.retriesBefore);
    startEngine();

    ASSERT_TRUE(waitForHangUp()) << log().join(u'\n').toStdString();
    EXPECT_EQ(terminal.violations, QStringList());
    EXPECT_TRUE(terminal.pages.isEmpty());
    const Row r = row(id);
    EXPECT_EQ(r.sent, c.sent);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.retries, c.retries);
    const QStringList lines = log();
    EXPECT_TRUE(inOrder(lines, c.lines)) << lines.join(u'\n').toStdString();
    if (!c.absent.isEmpty()) {
        EXPECT_FALSE(lines.contains(c.absent));
    }
    EXPECT_EQ(carrierRetries(QStringLiteral("Pager Co")), 0);
}

const QString kNak = QStringLiteral("Checksum error. Retrying block");
const QString kFailed = QStringLiteral("FAILED To:Ann Smith Frm:Desk Msg:first");

INSTANTIATE_TEST_SUITE_P(
    Paging, TerminalReplies,
    ::testing::Values(ReplyCase{"ThreeNaksAreOneFailedTry",
                                {Answer::Nak, Answer::Nak, Answer::Nak},
                                0,
                                false,
                                false,
                                1,
                                {kNak, kNak, kNak, "Modem hung up"},
                                kFailed},
                      ReplyCase{"ThreeNaksAtTheRetryLimitAreFinal",
                                {Answer::Nak, Answer::Nak, Answer::Nak},
                                2,
                                true,
                                true,
                                0,
                                {kNak, kNak, kNak, "Message retry limit reached", kFailed},
                                {}},
                      ReplyCase{"RsFailsForGood",
                                {Answer::Rs},
                                0,
                                true,
                                true,
                                0,
                                {"Bad ID/PIN, or bad message content: Permanent failure",
                                 "The recipient's ID/PIN number was rejected, or the message is too long",
                                 "Message retry limit reached", kFailed},
                                kNak}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(Paging, ABusyLineLeavesTheQueueAndTheCarrierCountAsTheyWere)
{
    addCarrier(QStringLiteral("Pager Co"), QStringLiteral("tap"), 1);
    addRecipient(QStringLiteral("Pager Co"), QStringLiteral("1234"));
    modem.on("ATD*", Reply::busy());
    const qint64 id = addMessage(QStringLiteral("Pager Co"), QStringLiteral("first"));
    startEngine();

    ASSERT_TRUE(twtest::waitFor([&] { return logged(QStringLiteral("Unable to connect to carrier")); }, 50000))
        << log().join(u'\n').toStdString();
    ASSERT_TRUE(waitForHangUp(10000)) << log().join(u'\n').toStdString();
    EXPECT_EQ(modem.dialled().mid(0, 3), QList<QByteArray>({"5551234", "5551234", "5551234"}));
    EXPECT_TRUE(inOrder(log(),
                        {"Tidewell Pro was unable to to talk to your modem",
                         "Please check your modem port setting (Tools->Setup->Modem)", "Unable to connect to carrier",
                         "Hanging up modem", "Modem hung up"}));
    EXPECT_EQ(terminal.calls, 0);
    const Row r = row(id);
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(r.retries, 0);
    EXPECT_EQ(r.from, "intake");
    // The count that an earlier failed run raised stays: a failed connection is not counted, and
    // only a delivered message sets it back.
    EXPECT_EQ(carrierRetries(QStringLiteral("Pager Co")), 1);
}

// Carriers that cannot be used as they stand are never called: a password or a number the wire
// cannot carry fails their pages in the pass that finds them, named, while a plain carrier on the
// same port delivers. A recipient's number a GSM modem cannot take is named by its character.
TEST_F(Paging, UnusableCarriersAreNeverDialledAndTheirPagesFailInOnePass)
{
    const QString password = QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c");
    addCarrier(QStringLiteral("Secret Co"), QStringLiteral("tap"));
    db->execute(QStringLiteral("PARAMETERS [1] Text; UPDATE tw_carriers SET tw_auth_type = 1, tw_auth_pass = [1] "
                               "WHERE tw_name = 'Secret Co'"),
                {password});
    addCarrier(QStringLiteral("Cyrillic Co"), QStringLiteral("tap"));
    db->execute(
        QStringLiteral("UPDATE tw_carriers SET tw_phone_number = '555\u0416000' WHERE tw_name = 'Cyrillic Co'"));
    addCarrier(QStringLiteral("Phones"), QStringLiteral("gsm"));
    addCarrier(QStringLiteral("Pager Co"), QStringLiteral("tap"));
    // Served last in the pass.
    db->execute(QStringLiteral("UPDATE tw_carriers SET tw_priority = 2 WHERE tw_name = 'Pager Co'"));
    addRecipient(QStringLiteral("Pager Co"), QStringLiteral("1234"));
    addRecipient(QStringLiteral("Phones"), QStringLiteral("+1555\u04160001"), true, 240, QStringLiteral("bob"));
    const qint64 secret = addMessage(QStringLiteral("Secret Co"), QStringLiteral("one"));
    const qint64 cyrillic = addMessage(QStringLiteral("Cyrillic Co"), QStringLiteral("two"));
    const qint64 phone = addMessage(QStringLiteral("Phones"), QStringLiteral("three"));
    db->execute(QStringLiteral("PARAMETERS [1] Long; UPDATE tw_messages SET tw_recipient = 'bob' "
                               "WHERE tw_message_id = [1]"),
                {phone});
    const qint64 plain = addMessage(QStringLiteral("Pager Co"), QStringLiteral("four"));
    startEngine();

    ASSERT_TRUE(twtest::waitFor([&] { return row(plain).sent; }, 50000)) << log().join(u'\n').toStdString();
    ASSERT_TRUE(waitForHangUp()) << log().join(u'\n').toStdString();
    // Failed before the plain carrier's call, in the same pass.
    for (const qint64 id : {secret, cyrillic, phone}) {
        EXPECT_TRUE(row(id).sent) << id;
        EXPECT_TRUE(row(id).error) << id;
    }
    EXPECT_FALSE(row(plain).error);
    EXPECT_EQ(modem.dialled(), QList<QByteArray>{"5551234"});
    EXPECT_EQ(terminal.calls, 1);
    ASSERT_EQ(terminal.pages.size(), 1);
    EXPECT_EQ(terminal.pages[0].message, "Desk:four");
    EXPECT_TRUE(modem.submissions().isEmpty());

    // The log file's code page has no Cyrillic: the refusal names the character by its code point
    // alone, in the value too, never as a "?".
    const QStringList lines = log();
    EXPECT_TRUE(lines.contains(QStringLiteral("Carrier Secret Co cannot be used. The password holds a character "
                                              "beyond printable ASCII, which a TAP log-on cannot carry")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Carrier Cyrillic Co cannot be used. The number \"555<U+0416>000\" "
                                              "holds the character U+0416, which a dial command cannot carry")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("The number \"+1555<U+0416>0001\" holds the character U+0416, "
                                              "which an SMS submit command cannot carry")))
        << lines.join(u'\n').toStdString();
    // Carriers of one priority are served by name.
    EXPECT_TRUE(inOrder(lines,
                        {"FAILED To:Ann Smith Frm:intake Msg:two", "FAILED To:Ann Smith Frm:intake Msg:one",
                         "SUCCESSFUL To:Ann Smith Frm:Desk Msg:four"}))
        << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.join(u'\n').contains(password));
    EXPECT_FALSE(lines.contains(QStringLiteral("Start connection to carrier: Secret Co")));
    EXPECT_FALSE(lines.contains(QStringLiteral("Start connection to carrier: Cyrillic Co")));
}

// An init string a modem command cannot carry (a character beyond ASCII, a TAB) never reaches the
// modem, and the call goes ahead without it as after one the modem refused: named in the log, and
// both pages delivered.
TEST_F(Paging, AnInitStringTheModemCannotTakeIsLeftOutAndThePagesAreDelivered)
{
    setting(QStringLiteral("retry_interval"), QStringLiteral("3600"));
    addCarrier(QStringLiteral("Space Co"), QStringLiteral("tap"));
    addCarrier(QStringLiteral("Tab Co"), QStringLiteral("tap"));
    db->execute(QStringLiteral("PARAMETERS [1] Text, [2] Text; UPDATE tw_carriers SET tw_init_string = [2] "
                               "WHERE tw_name = [1]"),
                {QStringLiteral("Space Co"), QStringLiteral("AT&F\u00a0E0")});
    db->execute(QStringLiteral("PARAMETERS [1] Text, [2] Text; UPDATE tw_carriers SET tw_init_string = [2] "
                               "WHERE tw_name = [1]"),
                {QStringLiteral("Tab Co"), QStringLiteral("AT&F\tE0")});
    addRecipient(QStringLiteral("Space Co"), QStringLiteral("1234"));
    addRecipient(QStringLiteral("Tab Co"), QStringLiteral("5678"), true, 240, QStringLiteral("bob"));
    const qint64 space = addMessage(QStringLiteral("Space Co"), QStringLiteral("one"));
    const qint64 tab = addMessage(QStringLiteral("Tab Co"), QStringLiteral("two"));
    db->execute(QStringLiteral("PARAMETERS [1] Long; UPDATE tw_messages SET tw_recipient = 'bob' "
                               "WHERE tw_message_id = [1]"),
                {tab});
    startEngine();

    ASSERT_TRUE(twtest::waitFor([&] { return row(space).sent && row(tab).sent; }, 50000))
        << log().join(u'\n').toStdString();
    ASSERT_TRUE(twtest::waitFor([&] { return log().count(QStringLiteral("Modem hung up")) >= 2; }))
        << log().join(u'\n').toStdString();
    EXPECT_FALSE(row(space).error);
    EXPECT_FALSE(row(tab).error);
    EXPECT_EQ(modem.dialled(), (QList<QByteArray>{"5551234", "5551234"}));
    ASSERT_EQ(terminal.pages.size(), 2);
    EXPECT_EQ(terminal.pages[0].pagerId, "1234");
    EXPECT_EQ(terminal.pages[1].pagerId, "5678");
    for (const QByteArray& command : modem.commands())
        EXPECT_FALSE(command.startsWith("AT&F")) << command.constData();

    const QStringList lines = log();
    // The no-break space is named as the TAB is: by its code point alone, in the value too.
    EXPECT_TRUE(lines.contains(QStringLiteral("The init string \"AT&F<U+00A0>E0\" holds the character U+00A0, which "
                                              "a modem command cannot carry")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("The init string \"AT&F<U+0009>E0\" holds the control character "
                                              "U+0009, which a modem command cannot carry")))
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.count(QStringLiteral("Unable to send carrier init string")), 2) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(
        inOrder(lines,
                {"Start connection to carrier: Space Co", "Attempting to send carrier init string",
                 "Unable to send carrier init string", "Dialing carrier", "SUCCESSFUL To:Ann Smith Frm:Desk Msg:one"}))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("SUCCESSFUL To:Ann Smith Frm:Desk Msg:two")))
        << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("cannot be used")));
}

TEST_F(Paging, ATouchToneRecipientIsDialledWithTheDigitsOfTheMessage)
{
    addCarrier(QStringLiteral("Tones"), QStringLiteral("tone-,,@"));
    addRecipient(QStringLiteral("Tones"), QStringLiteral("555-123"), false);
    setting(QStringLiteral("dial_prefix"), QStringLiteral("9,"));
    // The modem says OK once it has dialled, waited for silence and sent the tones: after the
    // engine's first three seconds, which it discards.
    modem.on("ATD*", Reply::ok().after(3500));
    const qint64 id = addMessage(QStringLiteral("Tones"), QStringLiteral("Call 555 #12"));
    startEngine();

    ASSERT_TRUE(twtest::waitFor([&] { return row(id).sent; }, 40000)) << log().join(u'\n').toStdString();
    EXPECT_EQ(modem.dialled(), QList<QByteArray>{"9,555-123,,@555#12;"});
    const Row r = row(id);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.from, "Desk");
    ASSERT_TRUE(
        twtest::waitFor([&] { return logged(QStringLiteral("SUCCESSFUL To:Ann Smith Frm:Desk Msg:Call 555 #12")); }));
    EXPECT_TRUE(inOrder(log(),
                        {"Deliver using touch tones", "Sending touch tones: ATDT9,555-123,,@555#12;<13>",
                         "Modem hung up", "SUCCESSFUL To:Ann Smith Frm:Desk Msg:Call 555 #12"}));
    EXPECT_EQ(terminal.calls, 0);
}

TEST_F(Paging, GsmMessagesReachTheModemAsTextModeSubmissions)
{
    addCarrier(QStringLiteral("Phones"), QStringLiteral("gsm"), 0, 160);
    addRecipient(QStringLiteral("Phones"), QStringLiteral("+44 7700-900123"), true, 1000);
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("word%1 ").arg(i, 2, 10, QLatin1Char('0'));
    const qint64 id = addMessage(QStringLiteral("Phones"), text.trimmed());
    startEngine();

    ASSERT_TRUE(twtest::waitFor([&] { return row(id).sent; }, 40000)) << log().join(u'\n').toStdString();
    EXPECT_FALSE(row(id).error);
    ASSERT_EQ(modem.submissions().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(modem.submissions()[i].number, "+447700900123");
        EXPECT_TRUE(modem.submissions()[i].text.startsWith(QByteArray::number(i + 1) + "of3:"));
    }
    EXPECT_TRUE(modem.commands().contains("AT+CMGF=1"));
    EXPECT_EQ(modem.commands().count("AT+CMGS=\"+447700900123\""), 3);
}

// A modem that refuses a submit with ERROR instead of the prompt is in command mode: the text must
// never reach it, or its lines run as commands. The refusal fails that message alone: the ESC that
// follows does not spoil the next submit, and the next submit still waits for the prompt (which
// this modem shows late).
TEST_F(Paging, AGsmSubmitRefusedWithErrorNeverGetsTheTextAndTheNextMessageGoesThrough)
{
    setting(QStringLiteral("retry_interval"), QStringLiteral("3600"));
    addCarrier(QStringLiteral("Phones"), QStringLiteral("gsm"), 0, 160);
    addRecipient(QStringLiteral("Phones"), QStringLiteral("+44 7700 900123"), true, 1000);
    modem.on("AT+CMGS*", {Reply::error(), Reply::ok()});
    // Late enough that text sent without waiting would reach the modem in command mode, and far
    // inside the engine's wait for the prompt: this modem answers from the test's own thread, which
    // a loaded machine can hold up for seconds.
    modem.setSmsPromptDelay(250);
    const qint64 refused = addMessage(QStringLiteral("Phones"), QStringLiteral("first\rAT+CMGF=0\rAT+CMGD=1,4\r"));
    db->execute(QStringLiteral("PARAMETERS [1] Long, [2] DateTime; UPDATE tw_messages SET tw_last_try = [2] "
                               "WHERE tw_message_id = [1]"),
                {refused, QDateTime::currentDateTime().addDays(-2)});
    const qint64 next = addMessage(QStringLiteral("Phones"), QStringLiteral("second"));
    startEngine();

    ASSERT_TRUE(twtest::waitFor([&] { return row(next).sent; }, 40000)) << log().join(u'\n').toStdString();
    ASSERT_TRUE(waitForHangUp()) << log().join(u'\n').toStdString();
    const Row r = row(refused);
    EXPECT_FALSE(r.sent);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.retries, 1);
    EXPECT_FALSE(row(next).error);
    ASSERT_EQ(modem.submissions().size(), 1);
    EXPECT_EQ(modem.submissions()[0].text, "Desk:second");
    QList<QByteArray> submits;
    for (const QByteArray& c : modem.commands()) {
        EXPECT_FALSE(c.toUpper().contains("AT+CMGF=0") || c.toUpper().contains("AT+CMGD")) << c.constData();
        if (c.toUpper().contains("AT+CMGS"))
            submits << c;
    }
    EXPECT_EQ(submits, QList<QByteArray>(2, "AT+CMGS=\"+447700900123\"")) << log().join(u'\n').toStdString();
    EXPECT_TRUE(inOrder(
        log(),
        {"Sending packet", "Error sending packet", "Sending packet", "Packet sent successfully", "Modem hung up"}))
        << log().join(u'\n').toStdString();
}

// A modem that refuses a submit only after the engine stopped waiting for the prompt: the text has
// gone meanwhile and the modem takes it in command mode. No line of it may run as a command, not
// even one the text starts with (the engine's own line end after it would end that line), and the
// late ERROR fails the message.
TEST_F(Paging, AGsmSubmitRefusedLateNeverRunsTheTextAsCommands)
{
    setting(QStringLiteral("retry_interval"), QStringLiteral("3600"));
    addCarrier(QStringLiteral("Phones"), QStringLiteral("gsm"), 0, 160);
    addRecipient(QStringLiteral("Phones"), QStringLiteral("+44 7700 900123"), true, 1000);
    // The sender's name stays off, so that a text can be a command line from its first byte.
    db->execute(QStringLiteral("UPDATE tw_recipients SET tw_remove_from = true"));
    modem.on("AT+CMGS*", Reply::error().after(4000));
    const QStringList texts{QStringLiteral("first\rAT+CMGF=0\rAT+CMGD=1,4\r"), QStringLiteral("AT+CMGD=1,4"),
                            QStringLiteral("\nAT+CMGD=1,4;\r\n")};
    QList<qint64> ids;
    for (const QString& t : texts)
        ids << addMessage(QStringLiteral("Phones"), t);
    startEngine();

    ASSERT_TRUE(twtest::waitFor([&] { return row(ids.last()).retries == 1; }, 90000))
        << log().join(u'\n').toStdString();
    ASSERT_TRUE(waitForHangUp()) << log().join(u'\n').toStdString();
    for (const qint64 id : ids) {
        const Row r = row(id);
        EXPECT_FALSE(r.sent) << id;
        EXPECT_EQ(r.retries, 1) << id;
    }
    EXPECT_TRUE(modem.submissions().isEmpty());
    EXPECT_TRUE(modem.textMode()) << "the text's AT+CMGF=0 was run";
    for (const QByteArray& c : modem.commands())
        EXPECT_FALSE(c.toUpper().contains("CMGF=0") || c.toUpper().contains("CMGD")) << c.constData();
    EXPECT_EQ(log().count(QStringLiteral("Error sending packet")), texts.size()) << log().join(u'\n').toStdString();
}

TEST_F(Paging, UcpFramesReachTheMessageCentreAcrossAReconnection)
{
    twtest::UcpCentre centre;
    modem.setFarEnd(&centre);
    // The engine may still be talking when the test ends: the centre leaves the call first.
    const std::unique_ptr<void, std::function<void(void*)>> leave(this, [this](void*) { modem.setFarEnd(&terminal); });
    addCarrier(QStringLiteral("Centre"), QStringLiteral("ucp"), 0, 40);
    db->execute(QStringLiteral("UPDATE tw_carriers SET tw_message_limit = 2"));
    addRecipient(QStringLiteral("Centre"), QStringLiteral("0612 345 678"));
    const qint64 id = addMessage(QStringLiteral("Centre"),
                                 QStringLiteral("one two three four five six seven eight nine ten eleven twelve"));
    startEngine();

    ASSERT_TRUE(twtest::waitFor([&] { return row(id).sent; }, 90000)) << log().join(u'\n').toStdString();
    EXPECT_EQ(centre.violations, QStringList());
    ASSERT_EQ(centre.frames.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(centre.frames[i].trn, i + 1);
        EXPECT_EQ(centre.frames[i].adc, "0612345678");
    }
    EXPECT_EQ(modem.dialled().size(), 2);
    EXPECT_TRUE(logged(QStringLiteral("Carrier message limit reached, Reconnecting...")));
}

// The whole road: the real main program, started on the same folders with a copy of the engine in
// its program folder, takes a command-line message in, makes it pending and starts the engine,
// which pages the terminal.
class MainProgramPaging : public Paging {
protected:
    void SetUp() override
    {
        Paging::SetUp();
        mainWindow.stop();  // the real main window plays its part here
        ASSERT_TRUE(twp.installEngine());
    }
    void TearDown() override
    {
        command.stop();
        twp.stop();
        // The engine ends by itself once the main window is gone; ours is ended regardless.
        twp.killEngines();
        Paging::TearDown();
    }

    twtest::ProgramRun twp{folders};
    twtest::ProgramRun command{folders};
};

TEST_F(MainProgramPaging, ACommandLineMessageReachesTheTerminal)
{
    addCarrier(QStringLiteral("Pager Co"), QStringLiteral("tap"));
    addRecipient(QStringLiteral("Pager Co"), QStringLiteral("1234"), true, 240, QStringLiteral("alice"));
    db.reset();
    twp.start(QStringLiteral("twp"));
    ASSERT_TRUE(twtest::waitFor(
        [&] { return platform::ipc::mainWindowExists() || twp.process().state() == QProcess::NotRunning; }));
    ASSERT_TRUE(platform::ipc::mainWindowExists()) << twp.prompts().join(u'\n').toStdString();

    EXPECT_EQ(command.run(QStringLiteral("twp"), {"alice", "ops", "Server db1 is down"}), 0);
    EXPECT_TRUE(command.prompts().isEmpty()) << command.prompts().join(u'\n').toStdString();

    ASSERT_TRUE(twtest::waitFor([&] { return !terminal.pages.isEmpty(); }, 30000)) << log().join(u'\n').toStdString();
    EXPECT_EQ(terminal.violations, QStringList());
    EXPECT_EQ(terminal.pages[0].pagerId, "1234");
    EXPECT_EQ(terminal.pages[0].message, "Desk:Server db1 is down");
    EXPECT_FALSE(twp.enginePids().empty());
    ASSERT_TRUE(twtest::waitFor([&] {
        return logged(QStringLiteral("SUCCESSFUL To:1234 Frm:Desk Msg:Server db1 is down"));
    })) << log().join(u'\n').toStdString();
}

}  // namespace

namespace {

// The same road to a GSM modem and to a UCP message centre: one main program, two command-line
// messages, one for each.
TEST_F(MainProgramPaging, CommandLineMessagesReachAGsmModemAndAUcpCentre)
{
    addCarrier(QStringLiteral("Phones"), QStringLiteral("gsm"));
    addCarrier(QStringLiteral("Centre"), QStringLiteral("ucp"));
    addRecipient(QStringLiteral("Phones"), QStringLiteral("+44 7700 900123"), true, 240, QStringLiteral("alice"));
    addRecipient(QStringLiteral("Centre"), QStringLiteral("0612345678"), true, 240, QStringLiteral("bob"));
    twtest::UcpCentre centre;
    modem.setFarEnd(&centre);
    // The engine may still be talking when the test ends: the centre leaves the call first.
    const std::unique_ptr<void, std::function<void(void*)>> leave(this, [this](void*) { modem.setFarEnd(&terminal); });
    db.reset();
    twp.start(QStringLiteral("twp"));
    ASSERT_TRUE(twtest::waitFor(
        [&] { return platform::ipc::mainWindowExists() || twp.process().state() == QProcess::NotRunning; }));
    ASSERT_TRUE(platform::ipc::mainWindowExists()) << twp.prompts().join(u'\n').toStdString();

    EXPECT_EQ(command.run(QStringLiteral("twp"), {"alice", "ops", "Server db1 is down"}), 0);
    EXPECT_EQ(command.run(QStringLiteral("twp"), {"bob", "ops", "Server db2 is down"}), 0);

    ASSERT_TRUE(twtest::waitFor([&] { return !modem.submissions().isEmpty() && !centre.frames.isEmpty(); }, 60000))
        << log().join(u'\n').toStdString();
    EXPECT_EQ(modem.submissions()[0].number, "+447700900123");
    EXPECT_EQ(modem.submissions()[0].text, "Desk:Server db1 is down");
    EXPECT_EQ(centre.violations, QStringList());
    EXPECT_EQ(centre.frames[0].adc, "0612345678");
    EXPECT_EQ(centre.frames[0].text, "Desk:Server db2 is down");
    ASSERT_TRUE(twtest::waitFor([&] { return logged(QStringLiteral("Modem hung up")); }));
    twp.stop();
    twp.killEngines();
}

}  // namespace
