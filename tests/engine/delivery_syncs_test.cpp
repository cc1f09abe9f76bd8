// What a message's writes cost in waits for the disk: the sender stamp written when a message is
// taken up waits for none; the marks of sent messages wait at most once a second and at the
// pass's end, every other outcome at once, each making what came before durable with it.
#include "engine_db_fixture.h"

#include "tests/support/lib/sync_counting_vfs.h"
#include "twpdial/engine/delivery_queue.h"
#include "twpdial/net/unique_number.h"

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

TEST_F(DeliverySyncs, TheSenderStampWaitsForNoDiskSentMarksAtMostOnceASecondOtherOutcomesAtOnce)
{
    twtest::addCarrier(*db, "PageCo", "tap", 1);
    twtest::MessageRow row;
    row.carrier = "PageCo";
    const qint64 first = twtest::addMessage(*db, row);
    const qint64 second = twtest::addMessage(*db, row);
    const qint64 third = twtest::addMessage(*db, row);
    const qint64 fourth = twtest::addMessage(*db, row);
    twpdial::PassContext pass;
    pass.carrier_name = QStringLiteral("PageCo");
    twpdial::DeliveryQueue queue(pass, "SendSMTP");
    const auto from = [&](qint64 id) {
        return db->scalar("SELECT tw_from FROM tw_messages WHERE tw_message_id = ?", {id}).toString();
    };
    const auto settle = [&] { twpdial::settle_sent_marks(pass.database()); };

    struct Step {
        const char* what;
        qint64 laterMs;  // the clock moves on before the write
        std::function<void()> write;
        bool waits;
    };
    const Step steps[] = {
        {"stamp", 0, [&] { queue.storeSender(first, "engine one"); }, false},
        {"the first sent mark", 0, [&] { queue.markSent(first); }, true},
        {"stamp of the next", 0, [&] { queue.storeSender(second, "engine one"); }, false},
        {"the numbers of a mail's Message-IDs", 0, [&] { twpdial::get_unique_block(2); }, false},
        {"a sent mark within the second", 999, [&] { queue.markSent(second); }, false},
        {"the pass's end", 0, settle, true},
        {"the pass's end with all on the disk", 0, settle, false},
        {"a sent mark a second after the last wait", 1, [&] { queue.markSent(third); }, true},
        {"attempt", 0, [&] { queue.markAttempt(fourth, 1); }, true},
        {"stamp again", 0, [&] { queue.storeSender(fourth, "engine two"); }, false},
        {"failed", 0, [&] { queue.markFailed(fourth); }, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        clock.advanceMs(s.laterMs);
        const int before = twtest::SyncCountingVfs::walSyncs();
        s.write();
        EXPECT_EQ(twtest::SyncCountingVfs::walSyncs() > before, s.waits);
    }
    // Every write is there for the other connection at once.
    EXPECT_EQ(from(first), "engine one");
    EXPECT_EQ(from(fourth), "engine two");
    EXPECT_EQ(db->scalar("SELECT Count(*) FROM tw_messages WHERE tw_sent <> 0 AND tw_error = 0").toInt(), 3);
    EXPECT_EQ(db->scalar("SELECT tw_error FROM tw_messages WHERE tw_message_id = ?", {fourth}).toBool(), true);
}
