// What a message's writes cost in waits for the disk: the sender stamp written when a message is
// taken up waits for none, its outcome waits and makes the stamp durable with it.
#include "engine_db_fixture.h"

#include "tests/support/lib/sync_counting_vfs.h"
#include "twpdial/engine/delivery_queue.h"

namespace {

class DeliverySyncs : public enginetest::EngineDbFixture {
protected:
    // Every connection of the test, the engine's included, goes through the counting file system.
    void SetUp() override
    {
        vfs = std::make_unique<twtest::SyncCountingVfs>();
        EngineDbFixture::SetUp();
    }
    void TearDown() override
    {
        EngineDbFixture::TearDown();
        db.reset();
        userDb.reset();
        vfs.reset();
    }
    std::unique_ptr<twtest::SyncCountingVfs> vfs;
};

}  // namespace

TEST_F(DeliverySyncs, TheSenderStampWaitsForNoDiskAndTheOutcomesStillDo)
{
    twtest::addCarrier(*db, "PageCo", "tap", 1);
    twtest::MessageRow row;
    row.carrier = "PageCo";
    const qint64 first = twtest::addMessage(*db, row);
    const qint64 second = twtest::addMessage(*db, row);
    twpdial::PassContext pass;
    pass.carrier_name = QStringLiteral("PageCo");
    twpdial::DeliveryQueue queue(pass, "SendSMTP");
    const auto from = [&](qint64 id) {
        return db->scalar("SELECT tw_from FROM tw_messages WHERE tw_message_id = ?", {id}).toString();
    };

    struct Step {
        const char* what;
        std::function<void()> write;
        bool waits;
    };
    const Step steps[] = {
        {"stamp", [&] { queue.storeSender(first, "engine one"); }, false},
        {"delivered", [&] { queue.markSent(first); }, true},
        {"stamp of the next", [&] { queue.storeSender(second, "engine one"); }, false},
        {"attempt", [&] { queue.markAttempt(second, 1); }, true},
        {"stamp again", [&] { queue.storeSender(second, "engine two"); }, false},
        {"failed", [&] { queue.markFailed(second); }, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const int before = twtest::SyncCountingVfs::walSyncs();
        s.write();
        EXPECT_EQ(twtest::SyncCountingVfs::walSyncs() > before, s.waits);
    }
    // Every write is there for the other connection.
    EXPECT_EQ(from(first), "engine one");
    EXPECT_EQ(from(second), "engine two");
    EXPECT_EQ(db->scalar("SELECT tw_sent FROM tw_messages WHERE tw_message_id = ?", {first}).toBool(), true);
    EXPECT_EQ(db->scalar("SELECT tw_error FROM tw_messages WHERE tw_message_id = ?", {second}).toBool(), true);
}
