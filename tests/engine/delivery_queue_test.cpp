// A sender's queue lives in the database its pass names, the engine's own when the pass names
// none: a run on a pass with a database of its own neither reads nor writes the engine's.
#include "engine_db_fixture.h"

#include "twpdial/engine/delivery_queue.h"

namespace enginetest {
namespace {

class DeliveryQueueTest : public EngineDbFixture {};

TEST_F(DeliveryQueueTest, TheQueueIsThatOfThePassesDatabase)
{
    const QString otherFolder = folders.path(QStringLiteral("other/"));
    QDir().mkpath(otherFolder + QStringLiteral("user/"));
    twtest::createEngineDatabases(otherFolder, otherFolder + QStringLiteral("user/"));
    std::unique_ptr<platform::db::Database> other = platform::db::Database::open(otherFolder + QStringLiteral("twp.mdb"));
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
        platform::db::Database& written = c.passDb ? *c.passDb : *db;
        EXPECT_EQ(written.scalar("SELECT tw_from FROM tw_messages WHERE tw_message_id = ?", {c.id}).toString(),
                  QStringLiteral("Desk"));
    }
    // Each stamp went to its own database only.
    EXPECT_EQ(other->scalar("SELECT COUNT(*) FROM tw_messages WHERE tw_from = 'Desk'").toInt(), 1);
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM tw_messages WHERE tw_from = 'Desk'").toInt(), 1);
}

}  // namespace
}  // namespace enginetest
