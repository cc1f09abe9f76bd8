// A sender's queue lives in the database its pass names, the engine's own when the pass names
// none: a run on a pass with a database of its own neither reads nor writes the engine's.
#include "engine_db_fixture.h"

#include "twpdial/engine/delivery_queue.h"

#include <functional>

namespace enginetest {
namespace {

class DeliveryQueueTest : public EngineDbFixture {};

TEST_F(DeliveryQueueTest, TheQueueIsThatOfThePassesDatabase)
{
    const QString otherFolder = folders.path(QStringLiteral("other/"));
    QDir().mkpath(otherFolder + QStringLiteral("user/"));
    twtest::createEngineDatabases(otherFolder, otherFolder + QStringLiteral("user/"));
    std::unique_ptr<platform::db::Database> other = platform::db::Database::open(otherFolder
                                                                                 + QStringLiteral("twp.mdb"));
    for (platform::db::Database* d : {db.get(), other.get()})
        twtest::addCarrier(*d, "PageCo", "tap", 1);
    twtest::MessageRow row;
    row.carrier = QStringLiteral("PageCo");
    row.message = QStringLiteral("in the engine's");
    const qint64 engines = twtest::addMessage(*db, row);
    row.message = QStringLiteral("in the pass's");
    const qint64 passes = twtest::addMessage(*other, row);

    struct Case {
        const char* name;
        platform::db::Database* passDb;
        const char* expected;
        qint64 id;
    };
    const std::vector<Case> cases{
        {"no database in the pass: the engine's", nullptr, "in the engine's", engines},
        {"a database in the pass", other.get(), "in the pass's", passes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twpdial::PassContext pass;
        pass.carrier_name = QStringLiteral("PageCo");
        pass.db = c.passDb;
        twpdial::DeliveryQueue queue(pass, QStringLiteral("SendTAP"));
        const std::optional<twpdial::QueuedMessage> due = queue.nextDue();
        ASSERT_TRUE(due);
        EXPECT_EQ(due->message, QString::fromLatin1(c.expected));
        queue.storeSender(due->id, QStringLiteral("Desk"));
        queue.markAttempt(due->id, 1);
        platform::db::Database& written = c.passDb ? *c.passDb : *db;
        EXPECT_EQ(written.scalar("SELECT tw_from FROM tw_messages WHERE tw_message_id = ?", {c.id}).toString(),
                  QStringLiteral("Desk"));
    }
    // Each stamp went to its own database only.
    EXPECT_EQ(other->scalar("SELECT COUNT(*) FROM tw_messages WHERE tw_from = 'Desk'").toInt(), 1);
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM tw_messages WHERE tw_from = 'Desk'").toInt(), 1);
}

// The sender stamp of a message taken up goes with that message's outcome, in its statement,
// whichever outcome it is; until then the row keeps its sender. Another message's outcome
// neither writes the stamp nor uses it up, and an outcome without a stamp keeps tw_from.
TEST_F(DeliveryQueueTest, TheSenderStampGoesWithTheMessagesOutcome)
{
    twtest::addCarrier(*db, "PageCo", "tap", 1);
    twpdial::PassContext pass;
    pass.carrier_name = QStringLiteral("PageCo");
    twpdial::DeliveryQueue queue(pass, QStringLiteral("SendTAP"));
    const QString longName = QStringLiteral("Operations desk ") + QString(100, u'x');
    const QString stamped = longName.left(twpdial::kFromFieldSize);

    struct Case {
        const char* name;
        std::function<void(qint64 id)> outcome;
    };
    const std::vector<Case> cases{
        {"sent", [&](qint64 id) { queue.markSent(id); }},
        {"failed", [&](qint64 id) { queue.markFailed(id); }},
        {"another try", [&](qint64 id) { queue.markAttempt(id, 2); }},
        {"retries only", [&](qint64 id) { queue.setRetries(id, 3); }},
    };
    const auto from = [&](qint64 id) {
        return db->scalar("SELECT tw_from FROM tw_messages WHERE tw_message_id = ?", {id}).toString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twtest::MessageRow row;
        row.carrier = QStringLiteral("PageCo");
        const qint64 taken = twtest::addMessage(*db, row);
        const qint64 other = twtest::addMessage(*db, row);
        db->execute("UPDATE tw_messages SET tw_from = 'ops' WHERE tw_message_id IN (?, ?)", {taken, other});

        queue.storeSender(taken, longName);
        EXPECT_EQ(from(taken), "ops") << "the stamp waits for the outcome";
        c.outcome(other);
        EXPECT_EQ(from(other), "ops");
        EXPECT_EQ(from(taken), "ops");
        c.outcome(taken);
        EXPECT_EQ(from(taken), stamped);
        // Written once: the next outcome of the message has no stamp to write.
        db->execute("UPDATE tw_messages SET tw_from = 'ops' WHERE tw_message_id = ?", {taken});
        c.outcome(taken);
        EXPECT_EQ(from(taken), "ops");
    }
}

// A message marked sent ends with no error and no retries, whatever it held before; another
// message is left as it was.
TEST_F(DeliveryQueueTest, AMessageMarkedSentHoldsNoErrorWhateverItHeld)
{
    twtest::addCarrier(*db, "PageCo", "tap", 1);
    twpdial::PassContext pass;
    pass.carrier_name = QStringLiteral("PageCo");
    twpdial::DeliveryQueue queue(pass, QStringLiteral("SendTAP"));
    struct Case {
        const char* name;
        bool error;
    };
    const std::vector<Case> cases{{"no error", false}, {"an error left set", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twtest::MessageRow row;
        row.carrier = QStringLiteral("PageCo");
        const qint64 id = twtest::addMessage(*db, row);
        const qint64 other = twtest::addMessage(*db, row);
        db->execute("UPDATE tw_messages SET tw_error = ?, tw_retries = 4 WHERE tw_message_id IN (?, ?)",
                    {c.error, id, other});
        queue.markSent(id);
        EXPECT_EQ(db->scalar("SELECT tw_error IS NOT NULL AND tw_error = 0 AND tw_sent <> 0 AND tw_retries = 0 "
                             "AND tw_date_time_sent IS NOT NULL FROM tw_messages WHERE tw_message_id = ?",
                             {id})
                      .toInt(),
                  1);
        EXPECT_EQ(db->scalar("SELECT tw_sent = 0 AND tw_retries = 4 AND (tw_error <> 0) = ? FROM tw_messages WHERE "
                             "tw_message_id = ?",
                             {c.error ? 1 : 0, other})
                      .toInt(),
                  1);
    }
}

// A due message comes with its recipient read alongside: the row of its own short name, or none
// when no recipient has that name; no due message, nothing.
TEST_F(DeliveryQueueTest, ADueMessageComesWithItsRecipient)
{
    twtest::addCarrier(*db, "PageCo", "tap", 1);
    db->execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_carrier) VALUES ('ann', 'Ann Smith', 'PageCo'), "
                "('bob', 'Bob Jones', 'PageCo')");
    twpdial::PassContext pass;
    pass.carrier_name = QStringLiteral("PageCo");
    twpdial::DeliveryQueue queue(pass, QStringLiteral("SendTAP"));
    EXPECT_FALSE(queue.nextDueWithRecipient());

    struct Case {
        const char* recipient;
        const char* fullName;  // nullptr: no recipient row
    };
    const std::vector<Case> cases{{"bob", "Bob Jones"}, {"ann", "Ann Smith"}, {"nobody", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipient);
        twtest::MessageRow row;
        row.carrier = QStringLiteral("PageCo");
        row.recipient = QString::fromLatin1(c.recipient);
        const qint64 id = twtest::addMessage(*db, row);
        const std::optional<twpdial::DeliveryQueue::DueMessage> due = queue.nextDueWithRecipient();
        ASSERT_TRUE(due);
        EXPECT_EQ(due->message.id, id);
        ASSERT_EQ(due->recipient.has_value(), c.fullName != nullptr);
        if (c.fullName) {
            EXPECT_EQ(due->recipient->full_name, QString::fromLatin1(c.fullName));
        }
        queue.markSent(id);
    }
    EXPECT_FALSE(queue.nextDueWithRecipient());
    EXPECT_FALSE(db->inTransaction());
}

// Messages last tried at the same moment (a carrier's pending messages deferred together, stamps
// to the second) go fewest retries first, so the one just refused never comes before one the
// carrier was not offered; otherwise the queue's order is priority, last try, recipient.
TEST_F(DeliveryQueueTest, AmongEqualLastTriesTheMessageTriedLeastGoesFirst)
{
    twtest::addCarrier(*db, "PageCo", "tap", 1);
    const QDateTime stamp = clock.now().addSecs(-7200);
    struct Entry {
        const char* recipient;
        qint64 retries;
        int lastTryOffset;  // seconds after the common stamp
    };
    struct Case {
        const char* name;
        std::vector<Entry> rows;
        std::vector<const char*> order;  // recipients in the order the queue hands them out
    };
    const std::vector<Case> cases{
        {"the refused one behind the untried", {{"ann", 1, 0}, {"bob", 0, 0}, {"cid", 0, 0}}, {"bob", "cid", "ann"}},
        {"equal retries: by recipient", {{"cid", 1, 0}, {"ann", 1, 0}}, {"ann", "cid"}},
        {"an older try still first", {{"bob", 0, 5}, {"ann", 2, 0}}, {"ann", "bob"}},
    };
    twpdial::PassContext pass;
    pass.carrier_name = QStringLiteral("PageCo");
    twpdial::DeliveryQueue queue(pass, QStringLiteral("SendTAP"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db->execute("DELETE FROM tw_messages");
        for (const Entry& e : c.rows) {
            twtest::MessageRow row;
            row.carrier = QStringLiteral("PageCo");
            row.recipient = QString::fromLatin1(e.recipient);
            row.lastTry = stamp.addSecs(e.lastTryOffset);
            const qint64 id = twtest::addMessage(*db, row);
            queue.setRetries(id, e.retries);
        }
        std::vector<std::string> pending;
        for (const twpdial::PendingMessage& p : queue.pendingMessages())
            pending.push_back(p.recipient.toStdString());
        std::vector<std::string> due;
        while (const std::optional<twpdial::QueuedMessage> m = queue.nextDue()) {
            due.push_back(m->recipient.toStdString());
            db->execute("UPDATE tw_messages SET tw_sent = true WHERE tw_message_id = ?", {m->id});
        }
        const std::vector<std::string> expected(c.order.begin(), c.order.end());
        EXPECT_EQ(due, expected);
        EXPECT_EQ(pending, expected);
    }
}

}  // namespace
}  // namespace enginetest
