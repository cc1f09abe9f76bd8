// The two fax senders' runs over scripted modems and services: what each outcome writes to the
// message and the carrier, the lines it logs, the values that reach the fax programs, and that
// no work file outlives its call.
#include "fax_fakes.h"
#include "tests/engine/engine_db_fixture.h"
#include "tests/support/lib/scripted_modem_port.h"

#include "common/modcomm.h"
#include "twpdial/fax/fax_modem_sender.h"
#include "twpdial/fax/fax_service_sender.h"

namespace faxtest {
namespace {

using Service = twpdial::FaxService;

// Runs the modem and the service fax sender against a test database and scripted fakes, then
// checks what the run left behind. SetUp seeds a recipient, a carrier and the settings; a test
// queues messages, adjusts the fakes' script or answers, and calls runModem() or runService(). The
// sender reads the queued rows and writes its results back, so the checks read the database again,
// the log lines, and the calls, jobs and work files that the fakes recorded. The carrier exists
// twice, as a table row and as the in-memory row given to run(), and tests that change it keep the
// two in step where it matters.
class FaxSenderTest : public enginetest::EngineDbFixture {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below already write through its database.
        EngineDbFixture::SetUp();
        twpdial::engineLog().setLevel(1);
        // Port 2 from the settings below thus becomes /dev/fake-fax2, the device the modem test
        // expects. The resolver is static and would outlive this test, so TearDown clears it.
        common::modCOMM::setPortPathResolver([](int n) { return QStringLiteral("/dev/fake-fax%1").arg(n); });
        // Bob has tw_SendSubject set, so his fax text carries a Subject line; recipients that a
        // test inserts without it get none.
        db->execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_alpha, "
                    "tw_SendSubject) VALUES ('bob', 'Bob Smith', '5551234', 'Fax', 1000, True, True)");
        twtest::addCarrier(*db, "Fax", "fax", 1);
        // The count starts at 2 so that a reset to 0 and an untouched count can be told apart.
        db->execute("UPDATE tw_carriers SET tw_init_string = '(auto)', tw_modem_settings = '3', tw_retries = 2, "
                    "tw_maxchars = 1000");
        setGlobal(QStringLiteral("connector"), QStringLiteral("retries"), 3);
        setGlobal(QStringLiteral("connector"), QStringLiteral("port"), 2);
        // The blanks around the 9 are deliberate: the number dialled must still come out as
        // 95551234.
        setGlobal(QStringLiteral("connector"), QStringLiteral("dial_prefix"), QStringLiteral(" 9 "));
        // The settings have to be stored before this call; a test that changes one later must load
        // again, as the ad hoc test does with the prefix.
        twpdial::mdlRHSched::load_settings();
        carrier.tw_name = QStringLiteral("Fax");
        carrier.tw_init_string = QStringLiteral("(auto)");
        carrier.tw_modem_settings = QStringLiteral("3");
        carrier.tw_maxchars = 1000;
        carrier.tw_retries = 2;
        auto& pass = twpdial::frmRHSched::pass();
        pass.carrier_name = QStringLiteral("Fax");
        pass.sender_name = QStringLiteral("Ops");
    }
    void TearDown() override
    {
        // Done before the base is torn down, so that no later test in the process resolves ports
        // to the fake devices.
        common::modCOMM::setPortPathResolver({});
        EngineDbFixture::TearDown();
    }

    // Queues one message and returns its id. The retry count is set by a separate update, so a
    // test can start a message right at its limit. The default text has two lines: the first
    // doubles as the subject, and the line break shows up in the log as <13><10>.
    qint64 message(const char* text = "Disk full\r\nOn host db1", const char* recipient = "bob", qint64 retries = 0)
    {
        const qint64 id = twtest::addMessage(*db,
                                             {.recipient = QString::fromLatin1(recipient),
                                              .carrier = QStringLiteral("Fax"),
                                              .message = QString::fromLatin1(text)});
        db->execute(
            QStringLiteral("UPDATE tw_messages SET tw_retries = %1 WHERE tw_message_id = %2").arg(retries).arg(id));
        return id;
    }
    void runModem()
    {
        // A new sender for each run; the fake it points to belongs to the fixture, so its records
        // can still be read once the sender is gone.
        twpdial::FaxModemSender sender(&modem);
        sender.run(carrier, twpdial::frmRHSched::pass());
    }
    void runService()
    {
        twpdial::FaxServiceSender sender(&service);
        sender.run(carrier, twpdial::frmRHSched::pass());
    }

    // The outcome of a message. Both sent and error set means it was given up; neither set, with
    // retries raised, means it stays queued for another try.
    struct Row {
        bool sent, error;
        qint64 retries;
        QString from;
    };
    Row row(qint64 id)
    {
        platform::db::Recordset rs = db->query(
            QStringLiteral("SELECT * FROM tw_messages WHERE tw_message_id = %1").arg(id));
        return {rs.flag("tw_sent"), rs.flag("tw_error"), rs.number("tw_retries"), rs.text("tw_from")};
    }
    // Reads the stored row, not the in-memory carrier, so it shows what the run wrote back.
    QString carrierField(const char* field)
    {
        return db->query("SELECT * FROM tw_carriers WHERE tw_name = 'Fax'").value(QLatin1String(field)).toString();
    }
    // Anything of a fax left in the user database folder.
    QStringList leftOver() const
    {
        return QDir(userFolder).entryList({QStringLiteral("fax*")}, QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    // The log from the run's start line on, as one text to search.
    QString log() const { return logMessages().join(QLatin1Char('\n')); }
    // True when the lines appear in this order (others may lie between).
    ::testing::AssertionResult inOrder(const QStringList& lines) const
    {
        // One forward pass: the position is never moved back, so a line that occurs too early is
        // not found and counts as missing.
        const QStringList all = logMessages();
        qsizetype at = 0;
        for (const QString& line : lines) {
            while (at < all.size() && all.at(at) != line)
                ++at;
            if (at == all.size())
                return ::testing::AssertionFailure() << "missing or out of order: " << line.toStdString() << "\n"
                                                     << all.join(QLatin1Char('\n')).toStdString();
            // Steps past the match, so a line listed twice needs two entries in the log.
            ++at;
        }
        return ::testing::AssertionSuccess();
    }

    twpdial::CarrierRow carrier;
    ScriptedFaxModem modem;
    ScriptedFaxService service;
};

TEST_F(FaxSenderTest, AFaxThatGoesThroughIsSentAndTheCarrierCountReset)
{
    const qint64 id = message();
    runModem();

    ASSERT_EQ(modem.calls.size(), 1u);
    const twpdial::FaxCall& call = modem.calls.front();
    EXPECT_EQ(call.device, QStringLiteral("/dev/fake-fax2"));
    EXPECT_EQ(call.faxClass, 3);
    EXPECT_EQ(call.init, QStringLiteral("Z"));  // "(auto)" became "ATZ" for this run
    // The trimmed prefix 9 followed by Bob's tw_id 5551234.
    EXPECT_EQ(call.number, QStringLiteral("95551234"));
    ASSERT_EQ(modem.files.size(), 1u);
    // The fake read this text inside convert(), the last moment a test can see it, since the file
    // must be gone after the run.
    EXPECT_EQ(modem.files.front().text,
              QByteArray("To: Bob Smith\r\nFrom: Ops\r\n\r\nSubject: Disk full\r\n\r\nDisk full\r\nOn host db1\r\n"));
    EXPECT_EQ(modem.files.front().mode, 0600u);
    EXPECT_TRUE(leftOver().isEmpty()) << leftOver().join(' ').toStdString();

    const Row r = row(id);
    EXPECT_TRUE(r.sent);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.from, QStringLiteral("Ops"));
    // Down from the 2 set in SetUp: a delivery clears the carrier's count.
    EXPECT_EQ(carrierField("tw_retries"), QStringLiteral("0"));
    EXPECT_EQ(carrierField("tw_init_string"), QStringLiteral("ATZ"));
    // The script puts statuses 18 and 16 both at 30000 ms, so one poll plays the two. status()
    // then returns just the 16, while onStatus gets both in turn, which is how "Fax transmitted"
    // can still be logged before "Call ended".
    EXPECT_TRUE(inOrder({QString(40, u'='), "Start connection to carrier: Fax", "Sending via Fax", QString(40, u'-'),
                         "Working on message to: Bob Smith from: Ops", "Formatting message", "Dialing", "Connected",
                         "Fax transmitted", "Call ended", "Fax sent",
                         "SUCCESSFUL To:Bob Smith Frm:Ops Msg:Disk full<13><10>On host db1", "Hanging up modem",
                         "Modem hung up"}));
    EXPECT_EQ(modem.releases, 1);
    const auto& records = mainWindow.records;
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().text, QStringLiteral("Sending fax to\r\nBob Smith"));
    EXPECT_EQ(records.back().text, QStringLiteral("Disconnecting"));
}

TEST_F(FaxSenderTest, CallsThatFail)
{
    using S = ScriptedFaxModem;
    // One failing call: the statuses it goes through, the log line that explains it, and when the
    // sender had to abort it (empty if the call ended by itself).
    struct Case {
        const char* name;
        std::vector<S::Step> script;
        const char* line;
        std::vector<qint64> abortsAtMs;  // after the call's start
    };
    // The numbers at the end of a line are code, error and a third field that the fake leaves at
    // 0, so status(16, 1) gives 16.1.0. The second case shows that an end with error 0 is not
    // enough for success. In the last two, abort() changes the code to 16, yet the line must show
    // the status from before it, 6 or 7. The 300 polls count from the start of the call, not from
    // the connection at 2000 ms, hence 301000.
    const std::vector<Case> cases{
        {"busy", {{0, S::status(6)}, {3000, S::status(16, 1, "number busy")}}, "Description: number busy - 16.1.0", {}},
        {"ended without the fax done",
         {{0, S::status(6)}, {5000, S::status(16, 0, "no answer")}},
         "Description: no answer - 16.0.0",
         {}},
        {"silence: still dialling after 70 polls",
         {{0, S::status(6)}},
         "Description: Could not connect - 6.0.0",
         {71000}},
        {"connected but never ending: 300 polls",
         {{0, S::status(6)}, {2000, S::status(7)}},
         "Description: Could not connect - 7.0.0",
         {301000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The failed message of the case before is still unsent and would be tried again in this
        // run, adding a second call.
        db->execute("DELETE FROM tw_messages");
        db->execute("UPDATE tw_carriers SET tw_retries = 2");
        // Otherwise lines such as "Message not accepted" could be matched in the log of an earlier
        // case.
        QFile::remove(globalFolder + QStringLiteral("TWP.log"));
        // Clears the recorded calls and aborts, and also puts the default script back, so the
        // case's own script must be set after it.
        modem = {};
        modem.script = c.script;
        const qint64 id = message();
        runModem();
        EXPECT_TRUE(inOrder({c.line, "Message not accepted",
                             "Failed Attempt To:Bob Smith Frm:Ops Msg:Disk full<13><10>On host db1", "Hanging up modem",
                             "Modem hung up"}));
        // After an abort the fake's line is idle at once, so hanging up adds no second entry.
        EXPECT_EQ(modem.abortsAtMs, c.abortsAtMs);
        const Row r = row(id);
        EXPECT_FALSE(r.sent);
        EXPECT_EQ(r.retries, 1);
        EXPECT_EQ(carrierField("tw_retries"), QStringLiteral("2"));  // a fax never counts against the carrier
        EXPECT_TRUE(leftOver().isEmpty());
    }
}

TEST_F(FaxSenderTest, TheRetryLimitFailsTheMessage)
{
    modem.script = {{0, ScriptedFaxModem::status(6)}, {1000, ScriptedFaxModem::status(16, 1, "busy")}};
    // Three retries already used, equal to the limit in SetUp, so this failure is the last one
    // allowed.
    const qint64 id = message("Disk full", "bob", 3);
    runModem();
    EXPECT_TRUE(
        inOrder({"Message not accepted", "Message retry limit reached", "FAILED To:Bob Smith Frm:Ops Msg:Disk full"}));
    const Row r = row(id);
    // Marked sent although it failed: this takes the message out of the queue, and the error flag
    // tells it from a delivery.
    EXPECT_TRUE(r.sent);
    EXPECT_TRUE(r.error);
}

TEST_F(FaxSenderTest, ALineThatStaysBusyIsAbortedThenLeft)
{
    // lineState() now reports a busy line even after the call has ended.
    modem.idleAfterMs = -1;
    const qint64 id = message();
    runModem();
    EXPECT_TRUE(row(id).sent);
    // the abort after ten polls of hanging up, the call's end of line after ten more
    ASSERT_EQ(modem.abortsAtMs.size(), 1u);
    // The call ends at 30000 ms and ten one-second polls follow. The call being over already,
    // abort() just notes the time and frees nothing, so the sender has to stop waiting by itself.
    EXPECT_EQ(modem.abortsAtMs.front(), 30000 + 10000);
    EXPECT_TRUE(inOrder({"Hanging up modem", "Modem hung up"}));
    // The modem is released once even though the line never went idle.
    EXPECT_EQ(modem.releases, 1);
}

TEST_F(FaxSenderTest, NothingIsDialledForABadNumberOrAMissingRecipient)
{
    db->execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_ad_hoc) "
                "VALUES ('adhoc', 'Walk-in', '', 'Fax', 1000, True)");
    const qint64 bad = message("x", "adhoc");
    // An ad hoc recipient is dialled at the message's tw_pin; with the prefix it becomes
    // 9555;reboot, and the semicolon makes it unusable.
    db->execute(QStringLiteral("UPDATE tw_messages SET tw_pin = '555;reboot' WHERE tw_message_id = %1").arg(bad));
    const qint64 ghost = message("x", "ghost");
    runModem();
    EXPECT_TRUE(modem.calls.empty());
    // No file reached convert() either, so the number is refused before any conversion.
    EXPECT_TRUE(modem.files.empty());
    // Both are given up on the first try, since another attempt could not end differently.
    for (const qint64 id : {bad, ghost}) {
        const Row r = row(id);
        EXPECT_TRUE(r.sent);
        EXPECT_TRUE(r.error);
    }
    EXPECT_TRUE(log().contains(
        QStringLiteral("The fax number \"9555;reboot\" holds \";\" (U+003B), which a fax call cannot carry")));
    EXPECT_TRUE(
        inOrder({"No recipient record for message. Marking message as bad", "Hanging up modem", "Modem hung up"}));
    EXPECT_TRUE(leftOver().isEmpty());
}

TEST_F(FaxSenderTest, AnAdHocRecipientIsFaxedAtThePin)
{
    // The tw_id of 111 is there to show that the pin wins over it.
    db->execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_ad_hoc) "
                "VALUES ('adhoc', 'Walk-in', '111', 'Fax', 1000, True)");
    const qint64 id = message("x", "adhoc");
    db->execute(QStringLiteral("UPDATE tw_messages SET tw_pin = '0207 946' WHERE tw_message_id = %1").arg(id));
    setGlobal(QStringLiteral("connector"), QStringLiteral("dial_prefix"), QString());
    twpdial::mdlRHSched::load_settings();
    // Changed in the table and in the in-memory row, as the sender is given the one and the check
    // at the end reads the other.
    db->execute("UPDATE tw_carriers SET tw_init_string = 'AT&F'");
    carrier.tw_init_string = QStringLiteral("AT&F");
    carrier.tw_modem_settings = QStringLiteral("4");
    runModem();
    ASSERT_EQ(modem.calls.size(), 1u);
    // Without a prefix the pin goes out as it is, inner blank included.
    EXPECT_EQ(modem.calls.front().number, QStringLiteral("0207 946"));
    // The leading AT is dropped from the init string, as with ATZ and Z.
    EXPECT_EQ(modem.calls.front().init, QStringLiteral("&F"));
    // The setting is not the class itself: "4" gives class 1, while "3" gives class 3.
    EXPECT_EQ(modem.calls.front().faxClass, 1);
    // An explicit init string stays as stored; "(auto)" is what gets replaced.
    EXPECT_EQ(carrierField("tw_init_string"), QStringLiteral("AT&F"));
}

TEST_F(FaxSenderTest, TheEnginesPortIsClosedAndAGoneMainWindowEndsTheRun)
{
    // The engine holds the same port 2 that the fax will use, so the sender must close it and
    // clear the open flag in the pass.
    twtest::ScriptedModemPort port;
    port.CommOpen(QStringLiteral("COM2"), QStringLiteral("1200,n,8,1"));
    connections.port = &port;
    auto& pass = twpdial::frmRHSched::pass();
    pass.port_number = 2;
    pass.port_open = true;
    const qint64 first = message();
    const qint64 second = message("second");
    // The window goes away while the first call is starting, so the sender finds out in the middle
    // of a call.
    modem.onStart = [this] { mainWindow.alive = false; };
    runModem();
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(pass.port_open);
    // the call under way is finished and hung up; nothing more is tried
    EXPECT_TRUE(row(first).sent);
    EXPECT_FALSE(row(second).sent);
    EXPECT_EQ(modem.calls.size(), 1u);
    EXPECT_TRUE(inOrder({"Fax sent", "Modem hung up"}));
}

TEST_F(FaxSenderTest, AWorkFileThatCannotBeMadeIsACountedRetry)
{
    const qint64 id = message();
    // The work file goes into this folder, and creating it fails because the folder does not
    // exist.
    twpdial::mdlRHSched::state().user_db_folder = folders.path(QStringLiteral("missing/"));
    runModem();
    EXPECT_TRUE(modem.calls.empty());
    EXPECT_TRUE(log().contains(QStringLiteral("Unable to create the fax file")));
    // Counted like a failed call, though the modem was never started; the message stays queued.
    EXPECT_EQ(row(id).retries, 1);
    EXPECT_FALSE(row(id).sent);
}

TEST_F(FaxSenderTest, TheServiceTakesEachMessageAsItsOwnJob)
{
    db->execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars) "
                "VALUES ('carol', 'Carol@Ops', '12', 'Fax', 1000)");
    // With no phone number on the carrier the job's server is empty, which leaves the choice of
    // host to the client.
    db->execute("UPDATE tw_carriers SET tw_dial_type = 'fxs', tw_phone_number = ''");
    carrier.tw_phone_number = QString();
    const qint64 a = message("first");
    const qint64 b = message("second", "carol");
    runService();
    // The fake has one answer and repeats it, so both jobs are accepted.
    ASSERT_EQ(service.jobs.size(), 2u);
    EXPECT_EQ(service.jobs.at(0).number, QStringLiteral("95551234"));
    EXPECT_EQ(service.jobs.at(0).name, QStringLiteral("Bob Smith"));
    EXPECT_EQ(service.jobs.at(1).number, QStringLiteral("912"));
    // The @ is taken out because the client gets its destination as name@number; the fax text
    // below keeps the full name.
    EXPECT_EQ(service.jobs.at(1).name, QStringLiteral("CarolOps"));
    EXPECT_TRUE(service.jobs.at(0).server.isEmpty());
    EXPECT_EQ(service.files.at(1).text, QByteArray("To: Carol@Ops\r\nFrom: Ops\r\n\r\nsecond\r\n"));
    EXPECT_EQ(service.files.at(1).mode, 0600u);
    EXPECT_TRUE(row(a).sent);
    EXPECT_TRUE(row(b).sent);
    EXPECT_EQ(carrierField("tw_retries"), QStringLiteral("0"));
    // The init string is resolved and stored in a service run too, although no modem is involved.
    EXPECT_EQ(carrierField("tw_init_string"), QStringLiteral("ATZ"));
    EXPECT_TRUE(inOrder({"Sending via fax server", "Formatting message", "Sending Fax",
                         "Fax sent to fax server (no further tracking info available)",
                         "SUCCESSFUL To:Bob Smith Frm:Ops Msg:first"}));
    EXPECT_TRUE(leftOver().isEmpty());
}

TEST_F(FaxSenderTest, ARefusalAfterADeliveryFailsOnlyItsOwnMessage)
{
    carrier.tw_phone_number = QStringLiteral("faxhost");
    // Answers are used in order of submission: the first message is accepted, the second refused.
    service.answers = {{Service::Outcome::Submitted, QStringLiteral("3"), {}},
                       {Service::Outcome::Refused, {}, QStringLiteral("no such modem")}};
    const qint64 a = message("first");
    const qint64 b = message("second");
    runService();
    EXPECT_EQ(service.jobs.at(1).server, QStringLiteral("faxhost"));
    EXPECT_TRUE(row(a).sent);
    const Row r = row(b);
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(r.retries, 1);
    // The first delivery set the count to 0, and the refusal after it must not raise it.
    EXPECT_EQ(carrierField("tw_retries"), QStringLiteral("0"));
    EXPECT_TRUE(inOrder({"Fax client: no such modem", "Unable to send to the fax server", "Message not accepted",
                         "Failed Attempt To:Bob Smith Frm:Ops Msg:second"}));
    EXPECT_TRUE(leftOver().isEmpty());
}

TEST_F(FaxSenderTest, WithoutTheServiceTheMessageWaitsUncounted)
{
    service.answers = {{Service::Outcome::NotInstalled, {}, {}}};
    const qint64 a = message("first");
    message("second");
    // Read before the run, so the comparison below can show that the attempt left no trace on the
    // message.
    const QString lastTry = db->query(
                                  QStringLiteral("SELECT tw_last_try FROM tw_messages WHERE tw_message_id = %1").arg(a))
                                .value(0)
                                .toString();
    runService();
    EXPECT_EQ(service.jobs.size(), 1u);  // the carrier's other messages wait for the next run
    const Row r = row(a);
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(r.retries, 0);
    EXPECT_EQ(db->query(QStringLiteral("SELECT tw_last_try FROM tw_messages WHERE tw_message_id = %1").arg(a))
                  .value(0)
                  .toString(),
              lastTry);
    // Neither reset nor raised: a missing client says nothing about the carrier.
    EXPECT_EQ(carrierField("tw_retries"), QStringLiteral("2"));
    // One line for the whole run, not one for each waiting message.
    EXPECT_EQ(logMessages().filter(QStringLiteral("Fax service not installed")).size(), 1);
    EXPECT_TRUE(leftOver().isEmpty());
}

TEST_F(FaxSenderTest, TheServiceSenderPassesOverAMissingRecipient)
{
    const qint64 id = message("x", "ghost");
    runService();
    EXPECT_TRUE(service.jobs.empty());
    EXPECT_TRUE(row(id).sent);
    EXPECT_TRUE(row(id).error);
    EXPECT_TRUE(log().contains(QStringLiteral("No recipient record for message. Marking message as bad")));
    // nothing was sent, so there is nothing to disconnect from
    for (const auto& r : mainWindow.records)
        EXPECT_NE(r.text, QStringLiteral("Disconnecting"));
}

}  // namespace
}  // namespace faxtest
