// Records that reach the main window: monitor lines, status texts and send requests, and the
// requests queued at the next heartbeat.
#include "intake_fixture.h"

#include "platform/ipc/record.h"
#include "twp/intake/window_message_intake.h"

namespace intake_test {
namespace {

using core::IntakeMessage;
using intake::ReceivedRecord;
using intake::WindowMessageIntake;
using Action = ReceivedRecord::Action;

// The first space ends the recipient and the second ends the sender; all that follows is the
// message, kept as it stands. So "alice  hello" has nothing between its two spaces and gives an
// empty sender, and "alice ops  padded " keeps the extra space at both ends of " padded ". An
// empty sender is accepted, but an empty recipient or message gives no result.
TEST(SendRequest, SplitsRecipientSenderAndMessage)
{
    struct Case {
        QString request;
        std::optional<IntakeMessage> expected;
    };
    const std::vector<Case> cases{
        {"Alice ops disk is full", IntakeMessage{"Alice", "ops", "disk is full"}},
        {"alice  hello", IntakeMessage{"alice", "", "hello"}},  // empty sender
        {"alice ops  padded ", IntakeMessage{"alice", "ops", " padded "}},
        {"alice ops", std::nullopt},  // two words
        {"alice ops ", std::nullopt},  // nothing after the sender
        {"alice", std::nullopt},
        {"alice ", std::nullopt},
        {" ops hello", std::nullopt},  // empty recipient
    };
    for (const Case& c : cases)
        EXPECT_EQ(intake::parse_send_request(c.request), c.expected) << c.request.toStdString();
}

class WindowMessageTest : public IntakeFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the directory entry and the intake both use its
        // database.
        IntakeFixture::SetUp();
        addRecipient("alice", "1", "PageCo");
        intake = std::make_unique<WindowMessageIntake>(*db, drawer());
    }
    std::unique_ptr<WindowMessageIntake> intake;
};

// One intake takes every case in turn, so the stored requests pile up in case order and are
// checked together after the loop.
TEST_F(WindowMessageTest, RecordsAreSortedByKindAndText)
{
    struct Case {
        quint32 kind;
        QString text;
        ReceivedRecord expected;
    };
    // Only a status record can carry a request: the same "sendpage" text in a monitor record stays
    // a monitor line. The prefix matches in either case and needs text after it, so "sendpage "
    // alone is shown as status. Text ends at an embedded null character.
    const std::vector<Case> cases{
        {platform::ipc::COPYDATA_MONITOR, "Dialing 555", {Action::MonitorLine, "Dialing 555"}},
        {platform::ipc::COPYDATA_MONITOR, "sendpage alice ops hi", {Action::MonitorLine, "sendpage alice ops hi"}},
        {platform::ipc::COPYDATA_STATUS, "Connecting to\r\nPageCo", {Action::StatusText, "Connecting to\r\nPageCo"}},
        {platform::ipc::COPYDATA_STATUS, "", {Action::StatusText, ""}},
        {platform::ipc::COPYDATA_STATUS, "sendpage ", {Action::StatusText, "sendpage "}},
        {platform::ipc::COPYDATA_STATUS, QString("before") + QChar(0) + "after", {Action::StatusText, "before"}},
        {platform::ipc::COPYDATA_STATUS, "SendPage alice ops two words", {Action::Stored, ""}},
        {platform::ipc::COPYDATA_STATUS, "sendpage x", {Action::Stored, ""}},
        {7, "sendpage alice ops hi", {Action::Ignored, ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(intake->ReceiveWM(c.kind, c.text), c.expected) << c.text.toStdString();
    // "x" is kept although it has no sender or message, because a request is split only when the
    // list is worked through.
    EXPECT_EQ(intake->reg_messages(), QStringList({"alice ops two words", "x"}));
    EXPECT_TRUE(rows().empty());  // nothing is queued from inside a record
}

// Three requests, three outcomes: one is queued, one is dropped without a row, and one fails but
// leaves a row.
TEST_F(WindowMessageTest, StoredRequestsAreQueuedAtTheHeartbeat)
{
    intake->ReceiveWM(platform::ipc::COPYDATA_STATUS, "SENDPAGE alice ops two words");
    intake->ReceiveWM(platform::ipc::COPYDATA_STATUS, "sendpage alice ops");  // cannot be split
    intake->ReceiveWM(platform::ipc::COPYDATA_STATUS, "sendpage mallory ops who am I");  // not in the directory
    const WindowMessageIntake::Result r = intake->check_wm_list();
    EXPECT_EQ(r.queued, 1);
    EXPECT_EQ(r.dropped, 1);
    EXPECT_EQ(r.failed, 1);
    EXPECT_TRUE(intake->reg_messages().isEmpty());

    const std::vector<Row> all = rows();
    // Two rows from three requests; the fatal check guards the indexing below.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].recipient, "alice");
    EXPECT_EQ(all[0].from, "ops");
    EXPECT_EQ(all[0].message, "two words");
    EXPECT_EQ(all[0].carrier, "PageCo");
    EXPECT_FALSE(all[0].scheduled || all[0].sent || all[0].error);
    // The unknown name shows among the failed messages, with a number of this run.
    EXPECT_EQ(all[1].recipient, "mallory");
    EXPECT_EQ(all[1].message, "who am I");
    EXPECT_TRUE(all[1].error && all[1].sent && all[1].scheduled);
    EXPECT_EQ(all[1].sent_at, at(4, 9));
    EXPECT_GT(all[1].transaction, all[0].transaction);

    // The first call emptied the list, so a second cannot queue the same request again.
    EXPECT_EQ(intake->check_wm_list().queued, 0);
}

// The directory holds "alice", so the lookup ignores case while the row keeps the sender's
// spelling.
TEST_F(WindowMessageTest, RecipientIsQueuedAsWritten)
{
    intake->ReceiveWM(platform::ipc::COPYDATA_STATUS, "sendpage ALICE ops hi");
    EXPECT_EQ(intake->check_wm_list().queued, 1);
    EXPECT_EQ(rows().at(0).recipient, "ALICE");
}

}  // namespace
}  // namespace intake_test
