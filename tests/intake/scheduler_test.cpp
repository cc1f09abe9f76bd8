// The scheduler on a real database: single recipients, groups (plain, nested, cyclic, on-call),
// repeats, duplicates across ticks, and a pass that fails and is made again.
#include "intake_fixture.h"

#include "platform/seams/error_trap.h"
#include "twp/scheduler/recent_transactions.h"
#include "twp/scheduler/scheduler.h"

#include <QTimer>
#include <sqlite3.h>

namespace intake_test {
namespace {

using scheduler::RecentTransactions;
using scheduler::ScheduleResult;
using scheduler::Scheduler;

class SchedulerTest : public IntakeFixture {
protected:
    void SetUp() override
    {
        IntakeFixture::SetUp();
        scheduler = std::make_unique<Scheduler>(*db, recent);
    }
    ScheduleResult run() { return scheduler->schedule_messages(); }
    // One heartbeat's part: age the list, then schedule.
    ScheduleResult tick()
    {
        recent.inc_trans_life();
        return run();
    }

    RecentTransactions recent;
    std::unique_ptr<Scheduler> scheduler;
};

TEST_F(SchedulerTest, SingleRecipientIsReleasedWithCarrierAndAddress)
{
    addRecipient("alice", "5551234", "PageCo");
    const qint64 id = addMessage({.recipient = "Alice", .requested = at(4, 8, 59), .transaction = 7});
    const ScheduleResult r = run();
    EXPECT_TRUE(r.ran);
    EXPECT_EQ(r.released, 1);
    EXPECT_FALSE(r.shorten_heartbeat());

    const std::vector<Row> all = rows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, id);
    EXPECT_TRUE(all[0].pending());
    EXPECT_EQ(all[0].carrier, "PageCo");
    EXPECT_EQ(all[0].pin, "5551234");
    EXPECT_EQ(all[0].recipient, "Alice");  // the row keeps the name as written
    EXPECT_EQ(all[0].transaction, 7);
    EXPECT_EQ(all[0].requested, at(4, 8, 59));
}

TEST_F(SchedulerTest, RowNotYetDueIsLeftAndMissingRecipientFails)
{
    addRecipient("alice");
    const qint64 later = addMessage({.recipient = "alice", .requested = at(4, 9, 0, 1)});
    const qint64 ghost = addMessage({.recipient = "ghost", .requested = at(4, 9)});
    const ScheduleResult r = run();
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.released, 0);

    const std::vector<Row> all = rows();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, later);
    EXPECT_FALSE(all[0].scheduled);
    EXPECT_EQ(all[1].id, ghost);
    EXPECT_TRUE(all[1].error && all[1].sent && all[1].scheduled);
    EXPECT_EQ(all[1].sent_at, at(4, 9));
    EXPECT_EQ(all[1].transaction, 100);  // counted among this run's failures

    clock.set(at(4, 9, 0, 1));
    EXPECT_EQ(run().released, 1);
}

TEST_F(SchedulerTest, LongRecipientAddressIsCutToTheQueueField)
{
    const QString address = QString("someone.with.a.long.address@mail.example.com");  // 44 characters
    addRecipient("bob", address, "Mail");
    addMessage({.recipient = "bob"});
    EXPECT_EQ(run().released, 1);
    EXPECT_EQ(pendingRows().at(0).pin, address.left(40));
}

TEST_F(SchedulerTest, GroupBecomesOneRowPerMemberAndIsClosed)
{
    addRecipient("alice", "1", "PageCo");
    addRecipient("bob", "2", "Mail");
    addGroup("ops", {"alice", "Bob", "gone"});  // "gone" is not in the directory
    const qint64 groupRow = addMessage({.recipient = "ops", .requested = at(4, 8, 30), .transaction = 42});

    const ScheduleResult r = run();
    EXPECT_EQ(r.groups, 1);
    EXPECT_EQ(r.member_rows, 2);
    EXPECT_EQ(r.released, 2);
    EXPECT_EQ(r.passes, 2);
    EXPECT_TRUE(r.shorten_heartbeat());

    const std::vector<Row> all = rows();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].id, groupRow);
    EXPECT_TRUE(all[0].sent && all[0].scheduled && !all[0].error);
    EXPECT_EQ(all[0].transaction, 0);
    for (int i : {1, 2}) {
        EXPECT_TRUE(all[i].pending());
        EXPECT_EQ(all[i].transaction, 42);
        EXPECT_EQ(all[i].requested, at(4, 8, 30));
        EXPECT_EQ(all[i].interval, 0);
        EXPECT_EQ(all[i].message, "disk full");
        EXPECT_EQ(all[i].from, "ops");
        EXPECT_EQ(all[i].last_try, at(4, 9).addSecs(-15));
        EXPECT_TRUE(all[i].priority_null);
    }
    EXPECT_EQ(all[1].recipient, "alice");
    EXPECT_EQ(all[1].pin, "1");
    EXPECT_EQ(all[2].recipient, "Bob");  // the name as the member list holds it
    EXPECT_EQ(all[2].carrier, "Mail");
    EXPECT_EQ(all[2].pin, "2");
}

TEST_F(SchedulerTest, GroupThatReachesNobodyFailsWithNumberZero)
{
    addGroup("empty", {});
    addGroup("ghosts", {"nobody"});
    addMessage({.recipient = "empty"});
    addMessage({.recipient = "ghosts"});
    const ScheduleResult r = run();
    EXPECT_EQ(r.failed, 2);
    for (const Row& row : rows()) {
        EXPECT_TRUE(row.error && row.sent && row.scheduled);
        EXPECT_EQ(row.transaction, 0);
    }
    EXPECT_FALSE(r.shorten_heartbeat());
}

TEST_F(SchedulerTest, NestedGroupsAreExpandedInOneCall)
{
    addRecipient("alice");
    addRecipient("bob");
    addRecipient("carol");
    addGroup("outer", {"alice", "inner"});
    addGroup("inner", {"bob", "deepest"});
    addGroup("deepest", {"carol"});
    addMessage({.recipient = "outer", .transaction = 9});

    const ScheduleResult r = run();
    EXPECT_EQ(r.groups, 3);
    EXPECT_EQ(r.passes, 4);
    EXPECT_EQ(pendingRecipients(), QStringList({"alice", "bob", "carol"}));
    for (const Row& row : pendingRows())
        EXPECT_EQ(row.transaction, 9);
}

// A group that holds itself, directly or round a cycle: the call ends, and every member has one
// pending row.
TEST_F(SchedulerTest, SelfContainingGroupsEndAndDoNotMultiplyRows)
{
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QStringList>> groups;
        QString sendTo;
    };
    const std::vector<Case> cases{
        {"direct", {{"loop", {"alice", "loop"}}}, "loop"},
        {"two groups", {{"a", {"alice", "b"}}, {"b", {"bob", "a"}}}, "a"},
        {"three groups", {{"a", {"b", "alice"}}, {"b", {"c"}}, {"c", {"a", "bob", "alice"}}}, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db->execute("DELETE FROM tw_recipients");
        db->execute("DELETE FROM tw_groups");
        db->execute("DELETE FROM tw_messages");
        recent.clear();
        addRecipient("alice");
        addRecipient("bob");
        for (const auto& [g, members] : c.groups)
            addGroup(g, members);
        addMessage({.recipient = c.sendTo, .transaction = 5});

        const ScheduleResult r = run();
        EXPECT_TRUE(r.ran);
        EXPECT_LE(r.passes, int(c.groups.size()) + 2);
        const QStringList expected = c.name == QString("direct") ? QStringList{"alice"} : QStringList{"alice", "bob"};
        EXPECT_EQ(pendingRecipients(), expected);
        // Nothing is left for a later call: the group rows that came back round are closed.
        EXPECT_TRUE(rows("tw_scheduled = 0").empty());
        EXPECT_EQ(run().passes, 0);
        EXPECT_EQ(rows("tw_error <> 0").size(), 0u);
    }
}

TEST_F(SchedulerTest, RecipientReachedTwiceInOneSendGetsOneRow)
{
    addRecipient("alice");
    addRecipient("Bob");
    addGroup("ops", {"alice", "Bob"});
    addGroup("night", {"alice"});
    addMessage({.recipient = "ops", .transaction = 3});
    addMessage({.recipient = "alice", .transaction = 3});
    addMessage({.recipient = "night", .transaction = 3});
    addMessage({.recipient = "bob", .transaction = 3});  // spelled otherwise than the member list: a second pair
    addMessage({.recipient = "alice", .transaction = 4});  // another send

    const ScheduleResult r = run();
    EXPECT_EQ(pendingRecipients(), QStringList({"Bob", "alice", "alice", "bob"}));
    EXPECT_EQ(r.duplicates, 2);
    EXPECT_EQ(rows("tw_transaction = 3 AND tw_recipient = 'alice'").size(), 1u);
}

TEST_F(SchedulerTest, AdHocRecipientIsKnownByTheTypedAddress)
{
    addRecipient(Recipient{.name = "guest", .id = "", .carrier = "Mail", .ad_hoc = true});
    addMessage({.recipient = "guest", .transaction = 8, .pin = "a@x.example"});
    addMessage({.recipient = "guest", .transaction = 8, .pin = "a@x.example"});
    addMessage({.recipient = "guest", .transaction = 8, .pin = "b@x.example"});
    run();
    const std::vector<Row> pending = pendingRows();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].pin, "a@x.example");
    EXPECT_EQ(pending[1].pin, "b@x.example");
}

// A pair released at one tick is still known at the third tick after it, not at the fourth.
TEST_F(SchedulerTest, DuplicateTestSpansThreeTicks)
{
    addRecipient("alice");
    addMessage({.recipient = "alice", .transaction = 11});
    ASSERT_EQ(tick().released, 1);
    for (int t = 1; t <= 3; ++t) {
        SCOPED_TRACE(t);
        addMessage({.recipient = "alice", .transaction = 11});
        const ScheduleResult r = tick();
        EXPECT_EQ(r.duplicates, 1);
        EXPECT_EQ(r.released, 0);
    }
    addMessage({.recipient = "alice", .transaction = 11});
    EXPECT_EQ(tick().released, 1);
    EXPECT_EQ(pendingRows().size(), 2u);
}

TEST_F(SchedulerTest, RepeatingRowQueuesItsNextOccurrenceUpToTheStop)
{
    addRecipient("alice", "77", "PageCo");
    // Every 60 minutes from 08:00 to 18:00, first taken up at 11:30: 09:00..11:00 are skipped.
    clock.set(at(4, 11, 30));
    addMessage({.recipient = "alice", .requested = at(4, 8), .transaction = 6, .interval = 60, .stop = at(4, 18)});
    EXPECT_EQ(tick().next_occurrences, 1);
    std::vector<Row> open = rows("tw_scheduled = 0");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].requested, at(4, 12));
    EXPECT_EQ(open[0].interval, 60);
    EXPECT_EQ(open[0].stop, at(4, 18));
    EXPECT_EQ(open[0].pin, "77");
    EXPECT_EQ(open[0].transaction, 6);

    // Then hour by hour: the 18:00 occurrence is the last.
    QList<QDateTime> released;
    for (QDateTime t = at(4, 12, 0, 5); t <= at(4, 20); t = t.addSecs(1800)) {
        clock.set(t);
        for (int i = 0; i < 4; ++i)  // the duplicate memory of the earlier occurrences ages out
            recent.inc_trans_life();
        run();
    }
    for (const Row& r : pendingRows())
        released << r.requested;
    QList<QDateTime> expected{at(4, 8)};
    for (int h = 12; h <= 18; ++h)
        expected << at(4, h);
    EXPECT_EQ(released, expected);
    EXPECT_TRUE(rows("tw_scheduled = 0").empty());
}

TEST_F(SchedulerTest, RepeatingGroupRowRepeatsAsTheGroup)
{
    addRecipient("alice");
    addGroup("ops", {"alice"});
    addMessage({.recipient = "ops", .requested = at(4, 9), .transaction = 12, .interval = 30, .stop = at(4, 10)});
    run();
    const std::vector<Row> open = rows("tw_scheduled = 0");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].recipient, "ops");
    EXPECT_EQ(open[0].requested, at(4, 9, 30));
    EXPECT_EQ(open[0].interval, 30);
    for (const Row& r : pendingRows())
        EXPECT_EQ(r.interval, 0);  // member rows do not repeat themselves
}

// The on-call table decides who gets a message to an on-call group, at the clock's time.
TEST_F(SchedulerTest, OnCallGroupAtChosenTimes)
{
    addRecipient("day");
    addRecipient("weekend");
    addRecipient("nights");
    addGroup("support", {"day", "weekend", "nights"}, /*onCall=*/true);
    addOnCall("support", "day", 2, QTime(8, 0), 2, QTime(17, 0));  // Monday 08:00-17:00
    addOnCall("support", "weekend", 6, QTime(17, 0), 2, QTime(8, 0));  // Friday 17:00 - Monday 08:00
    addOnCall("support", "nights", 2, QTime(17, 0), 2, QTime(8, 0));  // every day 17:00-08:00

    struct Case {
        QDateTime when;
        QStringList reached;
    };
    const std::vector<Case> cases{
        {at(4, 12), {"day"}},  // Monday noon
        {at(4, 8), {"nights"}},  // Monday 08:00: day starts after it, nights ends at it
        {at(4, 17), {"nights"}},  // Monday 17:00
        {at(5, 12), {}},  // Tuesday noon: nobody
        {at(8, 16, 59), {}},  // Friday before 17:00
        {at(8, 17, 0, 1), {"nights", "weekend"}},  // Friday after 17:00
        {at(9, 12), {"weekend"}},  // Saturday
        {at(10, 23, 59), {"nights", "weekend"}},  // Sunday night
        {at(11, 7, 59), {"nights", "weekend"}},  // Monday before 08:00, the week has turned
        {at(11, 8, 0, 1), {"day"}},
    };
    qint64 transaction = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when.toString(Qt::ISODate).toStdString());
        db->execute("DELETE FROM tw_messages");
        clock.set(c.when);
        addMessage({.recipient = "support", .transaction = ++transaction});
        const ScheduleResult r = run();
        EXPECT_EQ(pendingRecipients(), c.reached);
        const std::vector<Row> group = rows("tw_recipient = 'support'");
        ASSERT_EQ(group.size(), 1u);
        EXPECT_EQ(group[0].error, c.reached.isEmpty());
        EXPECT_EQ(r.shorten_heartbeat(), !c.reached.isEmpty());
    }
}

TEST_F(SchedulerTest, OnCallWindowOfMissingNameClosesTheGroupAsReached)
{
    addGroup("support", {"ghost"}, /*onCall=*/true);
    addOnCall("support", "ghost", 1, QTime(12, 0), 1, QTime(12, 0));  // every moment
    addMessage({.recipient = "support"});
    const ScheduleResult r = run();
    EXPECT_EQ(r.member_rows, 0);
    const std::vector<Row> all = rows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].sent);
    EXPECT_FALSE(all[0].error);
    EXPECT_EQ(all[0].transaction, 0);
}

TEST_F(SchedulerTest, CallMadeWhileOneRunsReturnsAtOnce)
{
    addRecipient("alice");
    addGroup("ops", {"alice"});
    addMessage({.recipient = "ops"});
    // Runs while the first call lets window events run between its passes.
    ScheduleResult inner;
    bool innerRan = false;
    QTimer::singleShot(0, [&] {
        inner = scheduler->schedule_messages();
        innerRan = true;
    });
    const ScheduleResult outer = run();
    ASSERT_TRUE(innerRan);
    EXPECT_FALSE(inner.ran);
    EXPECT_TRUE(outer.ran);
    EXPECT_EQ(pendingRecipients(), QStringList({"alice"}));
    EXPECT_FALSE(scheduler->schedule_busy());
}

// A call that comes while other work holds a transaction open on the connection (a heartbeat
// inside an import's events) writes nothing: released there and rolled back with that work, the
// row would be deleted as a duplicate by the next call.
TEST_F(SchedulerTest, CallMadeInsideOtherWorksTransactionLeavesTheRowsToTheNextCall)
{
    addRecipient("alice");
    addMessage({.recipient = "alice", .transaction = 7});
    db->begin();
    EXPECT_FALSE(run().ran);
    db->rollback();
    const ScheduleResult r = tick();
    EXPECT_EQ(r.released, 1);
    EXPECT_EQ(r.duplicates, 0);
    EXPECT_EQ(pendingRecipients(), QStringList({"alice"}));
}

// A policy that drops the failing trigger on the first report and lets the step run again.
class DropTriggerOnce : public platform::ErrorPolicy {
public:
    explicit DropTriggerOnce(platform::db::Database& db) : m_db(db) {}
    void report(const QString& procedure, const platform::TwError&, platform::RetryState&) override
    {
        procedures << procedure;
        if (procedures.size() > 1)
            throw std::runtime_error("reported twice");
        sqlite3_exec(m_db.handle(), "DROP TRIGGER fail_once", nullptr, nullptr, nullptr);
    }
    QStringList procedures;

private:
    platform::db::Database& m_db;
};

// A pass that fails after some releases is rolled back whole and made again: the releases it had
// recorded must not make its second run delete the rows as duplicates.
TEST_F(SchedulerTest, FailedPassIsMadeAgainWithoutItsRecordedPairs)
{
    addRecipient("alice");
    addRecipient("bob");
    addMessage({.recipient = "alice", .transaction = 1});
    const qint64 second = addMessage({.recipient = "bob", .transaction = 1});
    ASSERT_EQ(sqlite3_exec(db->handle(),
                           QString("CREATE TRIGGER fail_once BEFORE UPDATE ON tw_messages WHEN old.tw_message_id = %1 "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                               .arg(second)
                               .toUtf8()
                               .constData(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    DropTriggerOnce policy(*db);
    platform::setErrorPolicy(&policy);
    const ScheduleResult r = run();
    platform::setErrorPolicy(nullptr);
    EXPECT_EQ(policy.procedures, QStringList({"Procedure: schedule_messages"}));
    EXPECT_EQ(r.released, 2);
    EXPECT_EQ(r.duplicates, 0);
    EXPECT_EQ(pendingRecipients(), QStringList({"alice", "bob"}));
    EXPECT_EQ(recent.size(), 2);
}

}  // namespace
}  // namespace intake_test
