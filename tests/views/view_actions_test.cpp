// Requeue, Cancel, Copy and Edit on the fixture queue: which rows they touch and what they leave.
#include "queue_fixture.h"

#include "platform/seams/program_exit.h"
#include "twp/core/compose_model.h"
#include "twp/core/recipient_list.h"
#include "twp/views/view_actions.h"

#include <gtest/gtest.h>

using namespace views;

namespace {

// Runs the queue actions against the fixture database and then reads the rows back with plain SQL,
// so the checks see what was stored as well as what an action returned. The clock and the source
// of transaction numbers are passed in as lambdas, which lets the stored times be compared exactly
// with kNow. The copy tests go one step further and feed what was read from a row into the compose
// model.
const QDateTime kNow(QDate(2024, 1, 12), QTime(9, 30, 0));

// Filled by position in row(), so the member order has to match the initializer there; two swapped
// flags would still compile.
struct Row {
    bool scheduled, sent, error;
    qint64 transaction;
    QDateTime requested, sent_at;
};

Row row(platform::db::Database& db, qint64 id)
{
    const platform::db::Recordset rs = db.query(
        "SELECT tw_scheduled, tw_sent, tw_error, tw_transaction, tw_date_time_requested, tw_date_time_sent "
        "FROM tw_messages WHERE tw_message_id = ?",
        {id});
    // Non-fatal because an ASSERT can't be used in a function that returns a value; the id in the
    // text tells which row was missing.
    EXPECT_FALSE(rs.eof()) << "message " << id;
    return {rs.flag("tw_scheduled"),
            rs.flag("tw_sent"),
            rs.flag("tw_error"),
            rs.number("tw_transaction"),
            rs.date("tw_date_time_requested"),
            rs.date("tw_date_time_sent")};
}

class ActionsTest : public ::testing::Test {
protected:
    // The switch outlives the test object, so TearDown puts it back for whatever test runs next.
    // The fixture member is built before SetUp runs.
    void SetUp() override { platform::setEndProgramThrows(true); }
    void TearDown() override { platform::setEndProgramThrows(false); }
    // Must stay above db, which is bound from it: members are initialized in declaration order.
    viewstest::QueueFixture fx;
    platform::db::Database& db = fx.db();
};

}  // namespace

TEST_F(ActionsTest, RequeueTakesOnlySentRowsEachWithItsOwnNumber)
{
    long next = 5000;
    // 1 waiting, 2 pending, 3 delivered, 4 failed, 99 gone.
    const int changed = requeue_messages(
        db, {1, 2, 3, 4, 99}, [&] { return next++; }, [] { return kNow; });
    // Only 3 and 4 count. The id without a row is passed over and doesn't stop the others.
    EXPECT_EQ(changed, 2);
    for (qint64 id : {3, 4}) {
        const Row r = row(db, id);
        // A clear scheduled flag means waiting; pending row 2 below has it set.
        EXPECT_FALSE(r.scheduled || r.sent || r.error) << id;
        EXPECT_EQ(r.requested, kNow);
    }
    EXPECT_NE(row(db, 3).transaction, row(db, 4).transaction);
    EXPECT_GT(row(db, 3).transaction, 5000);
    // The failure time stays; the pending and waiting rows stay as they were.
    EXPECT_EQ(row(db, 4).sent_at, QDateTime(QDate(2024, 1, 10), QTime(9, 20)));
    EXPECT_TRUE(row(db, 2).scheduled);
    EXPECT_EQ(row(db, 2).transaction, 1002);
    EXPECT_EQ(row(db, 1).transaction, 7);
}

TEST_F(ActionsTest, CancelMarksOnlyUnsentRowsFailedNow)
{
    EXPECT_EQ(cancel_messages(db, {1, 2, 3}, [] { return kNow; }), 2);
    for (qint64 id : {1, 2}) {
        const Row r = row(db, id);
        // Failed takes sent and error together, so even row 1, which was never released, ends with
        // all three flags set.
        EXPECT_TRUE(r.scheduled && r.sent && r.error) << id;
        EXPECT_EQ(r.sent_at, kNow);
    }
    const Row delivered = row(db, 3);  // the engine got there first: it stays delivered
    EXPECT_TRUE(delivered.sent);
    EXPECT_FALSE(delivered.error);
}

TEST_F(ActionsTest, CopyReadsOnlyRowsStillInTheWindowsState)
{
    struct Case {
        ViewKind kind;
        qint64 id;
        bool found;
    };
    const Case cases[] = {
        {ViewKind::Bad, 4, true},       {ViewKind::Bad, 3, false},  // requeued or never failed
        {ViewKind::Sent, 3, true},      {ViewKind::Sent, 2, false},     {ViewKind::Pending, 2, true},
        {ViewKind::Pending, 3, false},  {ViewKind::Scheduled, 1, true}, {ViewKind::History, 9, true},
        {ViewKind::History, 99, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_message_copy(db, c.kind, c.id).has_value(), c.found) << view_spec(c.kind).name << " " << c.id;
    const auto copy = read_message_copy(db, ViewKind::Scheduled, 1);
    EXPECT_EQ(copy->recipient, "alice");
    EXPECT_EQ(copy->message, "Backup at noon");
    // In minutes: 1440 + 60 + 30, that is 1 day, 1 hour and 30 minutes.
    EXPECT_EQ(copy->repeat_interval, 1530);
    EXPECT_EQ(copy->repeat_stop, QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
}

TEST_F(ActionsTest, EditTakesOnlyARowStillWaiting)
{
    const auto taken = take_waiting_message(db, 1);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->message, "Backup at noon");
    // Taking the message also deletes its row, so from here on the returned copy is the only one.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM tw_messages WHERE tw_message_id = 1").toInt(), 0);
    // Released to the engine meanwhile: left alone.
    EXPECT_FALSE(take_waiting_message(db, 2));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM tw_messages WHERE tw_message_id = 2").toInt(), 1);
}

TEST_F(ActionsTest, CopyFillsTheComposeModel)
{
    core::RecipientListModel unpicked, picked;
    core::ComposeModel compose(unpicked, picked);
    const auto entries = core::read_recipient_items(db, false);
    picked.add(entries.front());  // picked before: dropped

    // The message's short name in another case than the directory's.
    MessageCopy bob = *read_message_copy(db, ViewKind::Pending, 2);
    ASSERT_TRUE(fill_compose(compose, entries, bob));
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.item(0).short_name, "bob");
    // The picked entry has left the other list, so no recipient stands in both.
    EXPECT_EQ(unpicked.count(), int(entries.size()) - 1);
    EXPECT_TRUE(compose.schedule.deferred && compose.schedule.repeating && compose.schedule.set);
    EXPECT_EQ(compose.schedule.start, QDateTime(QDate(2024, 1, 9), QTime(8, 30)));
    EXPECT_EQ(compose.schedule.interval, 0);

    // An ad-hoc entry is picked with the address the message went to.
    ASSERT_TRUE(fill_compose(compose, entries, *read_message_copy(db, ViewKind::Bad, 4)));
    // Still one: each fill replaces the earlier pick, here bob.
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.item(0).pin.value_or("none"), "5551234");

    // A recipient gone from the directory: nothing picked, the schedule still held.
    ASSERT_TRUE(fill_compose(compose, entries, *read_message_copy(db, ViewKind::Scheduled, 7)));
    EXPECT_EQ(picked.count(), 0);
    EXPECT_EQ(compose.schedule.start, QDateTime(QDate(2024, 1, 11), QTime(0, 0)));

    // An empty directory copies nothing.
    compose.schedule = {};
    EXPECT_FALSE(fill_compose(compose, {}, bob));
    EXPECT_FALSE(compose.schedule.set);
}
