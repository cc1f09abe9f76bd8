// The poll timer: its rhythm, the order of a tick's steps, the daily work and the serial port.
#include "engine_db_fixture.h"

#include "platform/ipc/record.h"

namespace enginetest {
namespace {

// Tests here either call tick() directly, one step of the timer at a time, or let run_poll_loop()
// drive the ticks on the fake clock.
class PollTimer : public EngineDbFixture {
protected:
    void SetUp() override
    {
        EngineDbFixture::SetUp();
        // The age tests below place their rows just before and just after this limit of 30 days.
        setGlobal("database", "purge_after", 30);
    }
    // False means that the tick found no main window and the engine is to end; true means that the
    // timer goes on.
    bool tick() { return twpdial::frmRHSched::repeat_timer_Timer(); }
    // No test here adds a carrier called "Nowhere", so no pass can deliver such a row, and it can
    // only disappear through the purge.
    qint64 addRequested(const QDateTime& requested, bool sent = false)
    {
        twtest::MessageRow m;
        m.carrier = "Nowhere";
        m.requested = requested;
        m.sent = sent;
        return twtest::addMessage(*db, m);
    }
    bool exists(qint64 id)
    {
        return db->scalar("PARAMETERS [1] Long; SELECT COUNT(*) FROM tw_messages WHERE tw_message_id = [1]", {id})
                   .toLongLong()
            == 1;
    }
};

TEST_F(PollTimer, FirstTickAfterOneSecondThenThreeSecondsAfterEachTickEnds)
{
    registerSender("eml");
    twtest::addCarrier(*db, "Mail", "eml", 1);
    twtest::addMessage(*db, {.carrier = "Mail"});
    // Each run takes 5 s; after the third the main window closes.
    sender.during = [&](const twpdial::CarrierRow&, twpdial::PassContext&) {
        // The clock moves inside the sender's run, so the pass itself seems to take 5 seconds.
        clock.advanceMs(5000);
        // The current run is already in the list at this point, so the window closes during the
        // third run and not after it.
        if (sender.calls.size() == 3)
            mainWindow.alive = false;
    };
    const qint64 start = clock.monotonicMs();
    twpdial::frmRHSched::repeat_timer().enabled = true;
    twpdial::frmRHSched::run_poll_loop();

    ASSERT_EQ(sender.calls.size(), 3u);
    EXPECT_EQ(sender.calls[0].atMs - start, 1000);
    // The interval counts from the end of a tick: the first pass runs from 1000 to 6000, and 3000
    // later gives 9000. Counted from the start of a tick, this would be 4000, in the middle of the
    // pass.
    EXPECT_EQ(sender.calls[1].atMs - start, 1000 + 5000 + 3000);
    EXPECT_EQ(sender.calls[2].atMs - start, 9000 + 5000 + 3000);
    // The tick after the third pass found no main window and ended the engine.
    EXPECT_EQ(clock.monotonicMs() - start, 17000 + 5000 + 3000);
    EXPECT_FALSE(twpdial::frmRHSched::repeat_timer().enabled);
    EXPECT_EQ(logMessages(), QStringList({"Delivery Engine Stopped"}));
}

TEST_F(PollTimer, WithoutMainWindowTheTickOnlyUnloads)
{
    // Loading first gives the state a purge age of 30 days, so the 40-day-old row would go if the
    // tick reached its daily work. The log level changes only after this load, so it can take
    // effect only if the tick loads again.
    twpdial::mdlRHSched::load_settings();
    const qint64 old = addRequested(clock.now().addDays(-40));
    setGlobal("logging", "level", 2);
    mainWindow.alive = false;

    EXPECT_FALSE(tick());
    EXPECT_TRUE(exists(old)) << "no purge";
    EXPECT_FALSE(twpdial::engineLog().logEnabled()) << "no settings load";
    EXPECT_FALSE(twpdial::mdlRHSched::global_db_open());
    EXPECT_EQ(logMessages(), QStringList({"Delivery Engine Stopped"}));
    EXPECT_EQ(mainWindow.sendCalls, 0);
}

TEST_F(PollTimer, ATickReloadsTheSettingsAndTheLogLevel)
{
    setGlobal("logging", "level", 2);
    ASSERT_TRUE(tick());
    EXPECT_TRUE(twpdial::engineLog().logDetail());
    EXPECT_TRUE(twpdial::frmRHSched::repeat_timer().enabled);
    EXPECT_EQ(twpdial::frmRHSched::repeat_timer().interval, 3000);

    setGlobal("logging", "level", 3);  // no level: the flags stay
    ASSERT_TRUE(tick());
    EXPECT_TRUE(twpdial::engineLog().logDetail());
    setGlobal("logging", "level", 0);
    ASSERT_TRUE(tick());
    EXPECT_FALSE(twpdial::engineLog().logEnabled());
}

TEST_F(PollTimer, PurgeByAgeOnceADay)
{
    const QDateTime now = clock.now();
    // One row is 30 days and a minute old, the next 29 days and 23 hours, the third 45 days and
    // never sent.
    const qint64 justOver = addRequested(now.addDays(-30).addSecs(-60), true);
    const qint64 justUnder = addRequested(now.addDays(-30).addSecs(3600));
    const qint64 stillPending = addRequested(now.addDays(-45));

    ASSERT_TRUE(tick());
    EXPECT_FALSE(exists(justOver));
    EXPECT_FALSE(exists(stillPending)) << "the purge takes pending messages too";
    EXPECT_TRUE(exists(justUnder));

    // Later the same day: no daily work.
    clock.advanceMs(3 * 3600 * 1000);
    // The row is now 30 days and 2 hours old and past the limit; it survives only because the
    // daily work has already run on this date.
    ASSERT_TRUE(tick());
    EXPECT_TRUE(exists(justUnder));

    // The first tick of the next day (the row is now 30 days and 2 hours old).
    clock.set(QDateTime(now.date().addDays(1), QTime(0, 0, 30)));
    ASSERT_TRUE(tick());
    EXPECT_FALSE(exists(justUnder));

    // The clock set back a day runs the daily work again.
    const qint64 older = addRequested(now.addDays(-32));
    clock.set(now);
    ASSERT_TRUE(tick());
    EXPECT_FALSE(exists(older));
}

TEST_F(PollTimer, NoPurgeBelowOneDay)
{
    // The invalid value stands for a setting that is missing altogether.
    for (const QVariant& days : {QVariant(0), QVariant(-5), QVariant()}) {
        SCOPED_TRACE(days.toString().toStdString());
        if (days.isValid())
            setGlobal("database", "purge_after", days);
        else
            twtest::deleteSetting(*db, "database", "purge_after");
        // All rounds share one date, so without this reset the second and third would skip the
        // daily work and prove nothing.
        twpdial::mdlRHSched::state().last_daily_run.reset();
        // With 0 days the cutoff would be the present moment and take the row of 10 seconds ago;
        // with -5 it would lie five days ahead and take even the row dated three days from now.
        const qint64 recent = addRequested(clock.now().addSecs(-10));
        const qint64 future = addRequested(clock.now().addDays(3));
        ASSERT_TRUE(tick());
        EXPECT_TRUE(exists(recent));
        EXPECT_TRUE(exists(future));
    }
}

TEST_F(PollTimer, TheFirstTickTrimsTheLog)
{
    // The last two lines take 8 and 7 bytes, 15 together and more than 12, so only the last one
    // stays. The cut falls between lines, never inside one.
    setGlobal("logging", "length", 12);
    QFile log(globalFolder + "TWP.log");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("first line\r\nsecond\r\nthird\r\n");
    log.close();
    ASSERT_TRUE(tick());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("third\r\n"));
}

TEST_F(PollTimer, AChangedPortClosesTheOpenOne)
{
    // The same pass context lives on from tick to tick, which is why a port opened in one pass can
    // still be open in the next.
    twpdial::PassContext& p = twpdial::frmRHSched::pass();
    setGlobal("connector", "port", 1);
    ASSERT_TRUE(tick());
    EXPECT_EQ(p.port_number, 1);
    p.port_open = true;  // a modem sender opened it

    ASSERT_TRUE(tick());
    EXPECT_TRUE(p.port_open) << "an unchanged port stays open between ticks";

    setGlobal("connector", "port", 2);
    ASSERT_TRUE(tick());
    EXPECT_FALSE(p.port_open);
    EXPECT_EQ(p.port_number, 2);
    EXPECT_EQ(twpdial::mdlRHSched::state().comm_port, 2);
}

TEST_F(PollTimer, APortSettingOutOfRangePassesTheModemCarriersOverWithALogLine)
{
    registerSender("tap");
    registerSender("eml");
    twtest::addCarrier(*db, "Pager", "tap", 1);
    twtest::addCarrier(*db, "Mail", "eml", 2);
    twtest::addMessage(*db, {.carrier = "Pager", .priority = 1});
    twtest::addMessage(*db, {.carrier = "Mail", .priority = 2});
    // 65 is one past the upper bound, -1 is below the lower one, and the last value does not fit
    // in 32 bits.
    for (const char* port : {"65", "-1", "99999999999"}) {
        SCOPED_TRACE(port);
        sender.calls.clear();
        setGlobal("connector", "port", port);
        ASSERT_TRUE(tick());
        EXPECT_EQ(sender.carriers(), QStringList({"Mail"}));
        EXPECT_EQ(twpdial::mdlRHSched::state().comm_port, 0);
        // The line quotes the setting as it was written, so each round looks for its own text in a
        // log that keeps growing.
        EXPECT_TRUE(logMessages().contains(QStringLiteral("Carrier Pager skipped: the serial port setting \"") + port
                                           + "\" is not a port number from 0 to 64"));
    }
    setGlobal("connector", "port", 3);
    sender.calls.clear();
    ASSERT_TRUE(tick());
    // The Pager message stayed pending through the three ticks that skipped its carrier, so a
    // valid port is enough to get it sent.
    EXPECT_EQ(sender.carriers(), QStringList({"Pager", "Mail"}));
}

}  // namespace
}  // namespace enginetest
