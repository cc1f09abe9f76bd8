// The records other programs send the main window: monitor lines, status texts and send requests,
// directly and over the window's channel.
#include "heartbeat_fixture.h"

#include "platform/ipc/main_window.h"
#include "platform/ipc/main_window_client.h"
#include "platform/ipc/record.h"
#include "twp/mainwin/heartbeat_work.h"

#include <QLabel>
#include <QLocalSocket>

using namespace heartbeat_test;
using platform::ipc::COPYDATA_MONITOR;
using platform::ipc::COPYDATA_STATUS;

namespace {

// Feeds records to the main window and checks where each one ends up: the activity monitor, the
// status label or the queue of send requests. Most tests call the window's handler directly, and
// the last sends through the real channel. A send request becomes a pending row only when a
// heartbeat tick runs, so the tests call repeat_timer_Timer before they look at the rows.
class ReceiveWM : public HeartbeatFixture {
protected:
    void SetUp() override
    {
        HeartbeatFixture::SetUp();
        addRecipient("bob", "Bob Jones");
    }
    // Calling work() up front makes the window handle records as they arrive; without it they wait
    // for the first tick, as the start-up test shows.
    mainwin::send_form& ready()
    {
        mainwin::send_form& f = open();
        f.work();
        return f;
    }
};

TEST_F(ReceiveWM, EachKindGoesWhereItBelongs)
{
    mainwin::send_form& f = ready();
    // The rows run in order on one window and build on each other, so a field that a record leaves
    // alone repeats the value of the row before. Moving a row changes what the later ones must
    // expect.
    struct Case {
        quint32 kind;
        QString text;
        QString status;  // the label's text afterwards, as set
        QString shown;  // ... as shown
        QString monitor_last;  // the monitor's last line afterwards
        int requests;  // send requests waiting
    } cases[] = {
        {COPYDATA_MONITOR, "Dialing 5551234", "", "", "Dialing 5551234", 0},
        {COPYDATA_STATUS, "Connecting to\r\nPageCo", "Connecting to\r\nPageCo", "Connecting to\nPageCo",
         "Dialing 5551234", 0},
        {COPYDATA_STATUS, "SendPage bob ops two words", "Connecting to\r\nPageCo", "Connecting to\nPageCo",
         "Dialing 5551234", 1},
        {COPYDATA_STATUS, "sendpage ", "sendpage ", "sendpage ", "Dialing 5551234", 1},
        {7, "what", "sendpage ", "sendpage ", "Dialing 5551234", 1},
        {COPYDATA_STATUS, QString("Idle") + QChar(0) + "rest", "Idle", "Idle", "Dialing 5551234", 1},
        {COPYDATA_STATUS, "", "", "", "Dialing 5551234", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // "SendPage bob ops two words" is queued whatever its case, while "sendpage " with nothing
        // after it is plain status text. Kind 7 changes nothing, and a status text ends at its
        // first null character.
        f.ReceiveWM(c.kind, c.text);
        EXPECT_EQ(f.dialer_status(), c.status);
        EXPECT_EQ(f.fDialerStatus->text(), c.shown);
        EXPECT_EQ(views::monitor_lines().lines().last(), c.monitor_last);
        // No tick runs inside the loop, so the single request stays queued and the count remains 1
        // from the third row on.
        EXPECT_EQ(f.work().windows.reg_messages().size(), c.requests);
    }
    // The request waits for the next heartbeat; the message is taken as written.
    EXPECT_TRUE(pendingRows().isEmpty());
    f.repeat_timer_Timer();
    EXPECT_EQ(pendingRows(), QStringList{"bob: two words"});
}

TEST_F(ReceiveWM, TheMonitorKeepsTheLatestFiveHundredLines)
{
    mainwin::send_form& f = ready();
    for (int i = 1; i <= 501; ++i)
        f.ReceiveWM(COPYDATA_MONITOR, QString("line %1").arg(i));
    const QStringList& lines = views::monitor_lines().lines();
    ASSERT_EQ(lines.size(), 500);
    EXPECT_EQ(lines.first(), "line 2");
    EXPECT_EQ(lines.last(), "line 501");
}

TEST_F(ReceiveWM, RecordsOfTheStartUpAreHandledOnceTheWorkIsMade)
{
    core::state().first_tick = true;  // leaves the label alone
    mainwin::send_form& f = open();
    f.ReceiveWM(COPYDATA_STATUS, "Starting");
    f.ReceiveWM(COPYDATA_STATUS, "sendpage bob ops early");
    // Still empty, because both records are held until the tick below handles them.
    EXPECT_EQ(f.dialer_status(), "");
    f.repeat_timer_Timer();
    EXPECT_EQ(f.dialer_status(), "Starting");
    EXPECT_EQ(pendingRows(), QStringList{"bob: early"});
}

TEST_F(ReceiveWM, OverTheChannelAMalformedRecordIsDroppedAndTheWindowServesOn)
{
    mainwin::send_form& f = ready();
    ASSERT_TRUE(core::window_hooked());
    EXPECT_EQ(platform::ipc::sendToMainWindow(COPYDATA_STATUS, "sendpage bob ops by channel"),
              platform::ipc::SendResult::Sent);

    QLocalSocket raw;
    raw.connectToServer(platform::ipc::mainWindowSocketPath());
    ASSERT_TRUE(raw.waitForConnected(5000));
    raw.write(QByteArray("XXXX") + QByteArray(8, '\xff'));
    raw.flush();
    // The window closing the connection shows that it has dealt with the bad record before the
    // next one is sent.
    ASSERT_TRUE(waitFor([&] { return raw.state() == QLocalSocket::UnconnectedState; }, 5000));

    EXPECT_EQ(platform::ipc::sendToMainWindow(COPYDATA_MONITOR, "still here"), platform::ipc::SendResult::Sent);
    // Read without waiting: the line must already be there when Sent comes back.
    EXPECT_EQ(views::monitor_lines().lines().last(), "still here");
    f.repeat_timer_Timer();
    EXPECT_EQ(pendingRows(), QStringList{"bob: by channel"});
}

}  // namespace
