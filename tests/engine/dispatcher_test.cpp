// The delivery pass: which carriers reach which sender, in which order, with which values.
#include "engine_db_fixture.h"

#include "platform/ipc/record.h"

namespace enginetest {
namespace {

// Runs whole delivery passes over carrier and message rows written to the test databases, then
// checks what reached the senders. A test registers a sender for each protocol code it wants
// served, adds carriers and messages, and calls pass(), which sets the port and runs Send() once.
// The shared sender object records its calls in order, and its during hook lets a test act in the
// middle of a run. Skipped carriers show up in the monitor lines and the log instead. The settings
// are written and loaded in SetUp, so a test that needs other values sets them before its pass.
class Dispatcher : public EngineDbFixture {
protected:
    void SetUp() override
    {
        EngineDbFixture::SetUp();
        setGlobal("connector", "retry_interval", 60);
        // Loaded after the write, so the state holds the 60 seconds that the boundary cases of
        // WhatCountsAsDue count from.
        twpdial::mdlRHSched::load_settings();
    }
    // A pass as the tick makes it: the settings and the port first.
    void pass(long commPort = 1)
    {
        // The port lives in shared state, so it is set anew for each pass and a port 0 from an
        // earlier pass cannot linger. The default of 1 lets modem carriers through.
        twpdial::mdlRHSched::state().comm_port = commPort;
        twpdial::frmRHSched::Send();
    }
    twtest::MessageRow due(const QString& carrier, const QVariant& priority = {}) const
    {
        twtest::MessageRow m;
        m.carrier = carrier;
        // Left out, the priority stays null, which is not the same as 0: a null priority is taken
        // before 0.
        m.priority = priority;
        return m;
    }
};

TEST_F(Dispatcher, WalksTheRowsInPriorityOrderAndServesACarrierAgainWhenItComesBack)
{
    registerSender("eml");
    twtest::addCarrier(*db, "A", "eml", 1);
    twtest::addCarrier(*db, "B", "eml", 2);
    // Stored in another order than the pass takes them.
    twtest::addMessage(*db, due("A", 2));
    twtest::addMessage(*db, due("A", 1));
    twtest::addMessage(*db, due("B", 1));
    pass();
    // By priority the rows run A 1, B 1, A 2. The carrier changes at each step, so A is called
    // twice: a carrier is called once per unbroken run of its rows, not once per pass.
    EXPECT_EQ(sender.carriers(), QStringList({"A", "B", "A"}));
    EXPECT_TRUE(twpdial::frmRHSched::pass().carrier_name.isEmpty()) << "empty between passes";
}

TEST_F(Dispatcher, AMessageWithoutPriorityGoesFirstAndRowsOfOneCarrierCallItOnce)
{
    registerSender("eml");
    twtest::addCarrier(*db, "Low", "eml", 5);
    twtest::addCarrier(*db, "Urgent", "eml", 9);
    twtest::addMessage(*db, due("Low", 0));
    twtest::addMessage(*db, due("Low", 0));
    twtest::addMessage(*db, due("Urgent"));  // no priority: before priority 0
    pass();
    EXPECT_EQ(sender.carriers(), QStringList({"Urgent", "Low"}));
    // The status line is cleared after every row, also after a row whose carrier was just served.
    EXPECT_EQ(mainWindow.texts(platform::ipc::COPYDATA_STATUS), QStringList({"", "", ""}));
}

TEST_F(Dispatcher, RowsEqualInPriorityComeCarrierByCarrier)
{
    registerSender("eml");
    twtest::addCarrier(*db, "B", "eml", 1);
    // A is added after B, and its messages too, so the expected A, B can come only from the
    // ordering of the pass and not from the order of storing.
    twtest::addCarrier(*db, "A", "eml", 1);
    // Stored interleaved: each carrier is still served once, so no second run finds an empty
    // queue and counts it as a failed one.
    for (const char* carrier : {"B", "A", "B", "A"})
        twtest::addMessage(*db, due(QString::fromLatin1(carrier)));
    pass();
    EXPECT_EQ(sender.carriers(), QStringList({"A", "B"}));
}

TEST_F(Dispatcher, WhatCountsAsDue)
{
    registerSender("eml");
    // Taken once, and the fixture's clock is not moved before the pass. Otherwise the case at
    // exactly 60 seconds could slip over the limit.
    const QDateTime now = clock.now();
    struct Case {
        const char* carrier;
        QDateTime lastTry;
        bool sent;
        bool scheduled;
        bool due;
    };
    // The limit is strict: 60 seconds after the last try a message still waits, at 61 it is due.
    // The case name doubles as the carrier name, so a failed comparison shows which case went
    // wrong.
    const std::vector<Case> cases{
        {"exactly the retry interval ago", now.addSecs(-60), false, true, false},
        {"a second longer ago", now.addSecs(-61), false, true, true},
        {"just tried", now, false, true, false},
        {"sent", now.addDays(-1), true, true, false},
        {"not scheduled", now.addDays(-1), false, false, false},
    };
    for (const Case& c : cases) {
        twtest::addCarrier(*db, c.carrier, "eml", 1);
        twtest::MessageRow m = due(c.carrier);
        m.lastTry = c.lastTry;
        m.sent = c.sent;
        m.scheduled = c.scheduled;
        twtest::addMessage(*db, m);
    }
    twtest::addMessage(*db, due("no such carrier"));  // its carrier was deleted
    pass();
    // Built in the order of the cases, which is enough while one case is due. With a second due
    // case the comparison would also depend on the order in which the pass takes the carriers.
    QStringList expected;
    for (const Case& c : cases)
        if (c.due)
            expected << c.carrier;
    EXPECT_EQ(sender.carriers(), expected);
}

TEST_F(Dispatcher, ProtocolCodeAndSerialPort)
{
    for (const char* code : {"tap", "gsm", "ucp", "ton", "fax", "fxs", "eml", "snp", "wct"})
        registerSender(code);
    struct Case {
        const char* dialType;
        long port;
        bool called;
    };
    const std::vector<Case> cases{
        {"tap", 0, false},      {"gsm", 0, false},      {"ucp", 0, false}, {"ton", 0, false}, {"fax", 0, false},
        {"fxs", 0, true},       {"eml", 0, true},       {"snp", 0, true},  {"wct", 0, true},  {"tap", 2, true},
        {"tone-dial", 2, true}, {"wct-https", 0, true}, {"fax", 64, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dialType) + " port " + std::to_string(c.port));
        // Rows and recorded calls are cleared for each case, but the monitor and the log are not:
        // the checks after the loop look at the lines of all cases together.
        db->execute("DELETE FROM tw_messages");
        db->execute("DELETE FROM tw_carriers");
        sender.calls.clear();
        twtest::addCarrier(*db, "Carrier", c.dialType, 1);
        twtest::addMessage(*db, due("Carrier", 1));
        pass(c.port);
        // Stops the test on a mismatch, because calls[0] is read next and must exist.
        ASSERT_EQ(sender.calls.size(), c.called ? 1u : 0u);
        if (c.called) {
            // The first three letters choose the sender: "tone-dial" goes to "ton" and "wct-https"
            // to "wct".
            EXPECT_EQ(sender.calls[0].code, QString::fromLatin1(c.dialType).left(3));
        }
    }
    // A modem carrier passed over for want of a port says why its messages wait, once.
    const QString waits = "Carrier Carrier skipped: it sends through a modem and no Modem Port is set (Tools, "
                          "Settings, Connection); its messages wait until one is";
    // Five cases are skipped at port 0, all under the same carrier name, yet one line is expected:
    // the notice is not repeated on later passes.
    EXPECT_EQ(monitor.lines, QStringList{waits});
    EXPECT_EQ(logMessages(), QStringList{waits});
}

TEST_F(Dispatcher, CarriersThatCannotBeServedArePassedOverWithOneLogLine)
{
    registerSender("eml");
    twtest::addCarrier(*db, "Shouting", "TAP", 1);  // codes compare exactly
    twtest::addCarrier(*db, "Nothing", QVariant(), 2);  // no protocol at all
    twtest::addCarrier(*db, "Later", "snp", 3);  // no sender registered for it
    twtest::addCarrier(*db, "Mail", "eml", 4);
    for (const char* c : {"Shouting", "Nothing", "Later", "Mail"})
        twtest::addMessage(*db, due(c, 1));
    pass();
    pass();  // the second pass logs nothing new
    // Mail is there once for each pass, as its message is still due after the first.
    EXPECT_EQ(sender.carriers(), QStringList({"Mail", "Mail"}));
    const QStringList expected{"Carrier Shouting skipped: unknown protocol code \"TAP\"",
                               "Carrier Nothing skipped: it has no protocol",
                               "Carrier Later skipped: no sender for protocol \"snp\""};
    EXPECT_EQ(monitor.lines, expected);
    EXPECT_EQ(logMessages(), expected);
}

TEST_F(Dispatcher, SenderNameAndAddressWithTheLoginName)
{
    registerSender("eml");
    setGlobal("connector", "sender", "  %LoginName% at the desk  ");
    setGlobal("connector", "sender_email", " %LoginName%@example.org %loginname% ");
    twtest::addCarrier(*db, "Mail", "eml", 1);
    twtest::addMessage(*db, due("Mail"));
    pass();
    ASSERT_EQ(sender.calls.size(), 1u);
    // The name is trimmed and its placeholder filled in. The address keeps its outer spaces, and
    // %loginname% stays as it is because the placeholder is matched by exact case.
    EXPECT_EQ(sender.calls[0].senderName, "alice at the desk");
    EXPECT_EQ(sender.calls[0].senderAddress, " alice@example.org %loginname% ");
    const twpdial::AttemptLimits& l = sender.calls[0].limits;
    EXPECT_EQ(std::vector<long>({l.connect_attempts, l.hangup_attempts, l.reset_attempts, l.queue_attempts,
                                 l.message_attempts, l.packet_attempts, l.block_attempts}),
              std::vector<long>({1, 3, 3, 1, 1, 3, 3}));

    // A source that yields no name makes the placeholder read NotLoggedIn.
    twpdial::mdlRHSched::set_login_name_source([] { return std::optional<QString>(); });
    sender.calls.clear();
    pass();
    ASSERT_EQ(sender.calls.size(), 1u);
    EXPECT_EQ(sender.calls[0].senderName, "NotLoggedIn at the desk");
}

TEST_F(Dispatcher, SettingsAreReloadedForEveryNewCarrier)
{
    registerSender("eml");
    setGlobal("connector", "sender", "Before");
    twtest::addCarrier(*db, "A", "eml", 1);
    twtest::addCarrier(*db, "B", "eml", 2);
    twtest::addMessage(*db, due("A", 1));
    twtest::addMessage(*db, due("B", 2));
    // The setting changes while A is being served. A was already given "Before", so "After" at B
    // shows that the settings are read again between the two carriers.
    sender.during = [&](const twpdial::CarrierRow&, twpdial::PassContext&) {
        setGlobal("connector", "sender", "After");
    };
    pass();
    ASSERT_EQ(sender.calls.size(), 2u);
    EXPECT_EQ(sender.calls[0].senderName, "Before");
    EXPECT_EQ(sender.calls[1].senderName, "After");
}

TEST_F(Dispatcher, APassStopsWhenTheMainWindowCloses)
{
    registerSender("eml");
    twtest::addCarrier(*db, "A", "eml", 1);
    twtest::addCarrier(*db, "B", "eml", 2);
    twtest::addMessage(*db, due("A", 1));
    twtest::addMessage(*db, due("B", 2));
    // B is still due at this point; the closed window alone keeps it from being called.
    sender.during = [&](const twpdial::CarrierRow&, twpdial::PassContext&) { mainWindow.alive = false; };
    pass();
    EXPECT_EQ(sender.carriers(), QStringList({"A"}));
    EXPECT_TRUE(twpdial::frmRHSched::pass().carrier_name.isEmpty());
}

TEST_F(Dispatcher, TheSenderGetsTheCarrierColumns)
{
    registerSender("snp");
    // The doubled quote is SQL escaping, so the stored name is Pager's Co. It must equal the
    // message's carrier, and it shows that a quote in a name does not break the pass.
    db->execute("INSERT INTO tw_carriers (tw_name, tw_phone_number, tw_modem_settings, tw_maxchars, "
                "tw_init_string, tw_retries, tw_message_limit, tw_dial_type, tw_relay_mail, tw_relay_server, "
                "tw_auth_type, tw_auth_user, tw_auth_pass, tw_priority) VALUES ('Pager''s Co', 'host:444', "
                "'1200,e,7,1', 240, 'ATZ', 2, 10, 'snpp', True, 'relay.example', 1, 'u', 'p', 7)");
    twtest::addMessage(*db, due("Pager's Co"));
    twpdial::CarrierRow seen;
    // Copies the row out during the run, so that the checks can be made after the pass has ended.
    sender.during = [&](const twpdial::CarrierRow& c, twpdial::PassContext&) { seen = c; };
    pass();
    EXPECT_EQ(seen.tw_name, "Pager's Co");
    EXPECT_EQ(seen.tw_phone_number, "host:444");
    EXPECT_EQ(seen.tw_modem_settings, "1200,e,7,1");
    EXPECT_EQ(seen.tw_maxchars, 240);
    EXPECT_EQ(seen.tw_init_string, "ATZ");
    EXPECT_EQ(seen.tw_retries, 2);
    EXPECT_EQ(seen.tw_message_limit, 10);
    EXPECT_EQ(seen.tw_dial_type.toString(), "snpp");
    EXPECT_TRUE(seen.tw_relay_mail);
    EXPECT_EQ(seen.tw_relay_server, "relay.example");
    EXPECT_EQ(seen.tw_auth_type, 1);
    EXPECT_EQ(seen.tw_auth_user, "u");
    EXPECT_EQ(seen.tw_auth_pass, "p");
    EXPECT_EQ(seen.tw_priority.toLongLong(), 7);
}

TEST_F(Dispatcher, AnErrorThatEscapesASenderGoesToTheWindowRoutine)
{
    registerSender("eml");
    twtest::addCarrier(*db, "Mail", "eml", 1);
    twtest::addMessage(*db, due("Mail"));
    // A lock is waited out and the run made again.
    sender.during = [&](const twpdial::CarrierRow&, twpdial::PassContext&) {
        // The call is recorded before this hook runs, so the size is 1 on the first run, which
        // throws, and 2 on the repeat, which goes through.
        if (sender.calls.size() == 1)
            throw platform::db::DbError(platform::db::Condition::Locked, QStringLiteral("database is locked"));
    };
    pass();
    EXPECT_EQ(sender.calls.size(), 2u);

    // Anything else halts the engine.
    sender.calls.clear();
    sender.during = [&](const twpdial::CarrierRow&, twpdial::PassContext&) {
        throw platform::TwError(5, QStringLiteral("Invalid procedure call"));
    };
    // The halt reaches the test as a ProgramExit thrown out of Send(), so the log can still be
    // read afterwards.
    EXPECT_THROW(pass(), platform::ProgramExit);
    EXPECT_TRUE(logMessages().last().startsWith("Program Halted. Error# 5 Invalid procedure call in Procedure: Send"));
}

}  // namespace
}  // namespace enginetest
