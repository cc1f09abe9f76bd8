#include "platform/ipc/main_window.h"
#include "platform/ipc/main_window_client.h"
#include "platform/ipc/main_window_link.h"
#include "platform/ipc/main_window_server.h"
#include "platform/ipc/record.h"
#include "platform/process/named_lock.h"
#include "platform/seams/clock.h"
#include "platform/seams/wait.h"
#include "tests/support/lib/temp_folders.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <vector>

using namespace platform::ipc;

namespace {

// Collects the log lines written while it lives.
class LogCapture {
public:
    LogCapture()
    {
        s_lines.clear();
        m_old = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_old); }
    const QStringList& lines() const { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& msg) { s_lines << msg; }
    static inline QStringList s_lines;
    QtMessageHandler m_old = nullptr;
};

class IpcChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setClock(&fake);
        platform::setWaiter(&waiter);
        QObject::connect(&server, &MainWindowServer::recordReceived, [this](quint32 kind, const QString& text) {
            received.push_back({kind, text});
        });
    }
    void TearDown() override
    {
        platform::setWaiter(nullptr);
        platform::setClock(nullptr);
    }

    twtest::TempFolders folders;
    platform::FakeClock fake;
    platform::FastWaiter waiter{fake, 50};
    MainWindowServer server;
    SocketMainWindowClient client{2000};
    std::vector<Record> received;
};

TEST_F(IpcChannel, RecordsReachTheMainWindowAndAreAnswered)
{
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(client.mainWindowExists());
    const QString status = "Connecting to\r\nAcme Paging";
    EXPECT_EQ(client.sendToMainWindow(COPYDATA_STATUS, status), SendResult::Sent);
    EXPECT_EQ(client.sendToMainWindow(COPYDATA_MONITOR, "a<9>b"), SendResult::Sent);
    EXPECT_EQ(client.sendToMainWindow(COPYDATA_STATUS, ""), SendResult::Sent);
    EXPECT_EQ(client.sendToMainWindow(COPYDATA_STATUS, QString(3000, 'x')), SendResult::Sent);
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].kind, COPYDATA_STATUS);
    EXPECT_EQ(received[0].text, status);
    EXPECT_EQ(received[1].kind, COPYDATA_MONITOR);
    EXPECT_EQ(received[1].text, "a<9>b");
    EXPECT_TRUE(received[2].text.isEmpty());
    EXPECT_EQ(received[3].text, QString(2047, 'x'));
}

TEST_F(IpcChannel, NoMainWindowMeansNothingIsSent)
{
    EXPECT_FALSE(client.mainWindowExists());
    EXPECT_EQ(client.sendToMainWindow(COPYDATA_STATUS, "x"), SendResult::NoMainWindow);

    ASSERT_TRUE(server.start());
    MainWindowServer second;
    EXPECT_FALSE(second.start());  // one main window per data folder set
    EXPECT_TRUE(client.mainWindowExists());

    server.stop();
    EXPECT_FALSE(client.mainWindowExists());
    EXPECT_EQ(client.sendToMainWindow(COPYDATA_STATUS, "x"), SendResult::NoMainWindow);
    EXPECT_TRUE(received.empty());

    // A new main window serves again, over whatever the last one left behind.
    EXPECT_TRUE(second.start());
    EXPECT_EQ(client.sendToMainWindow(COPYDATA_STATUS, "again"), SendResult::Sent);
}

TEST_F(IpcChannel, AStalledMainWindowMakesTheSenderGiveUp)
{
    // A main window that holds its lock and takes connections but never handles a record.
    platform::proc::NamedLock lock(kMainWindowLock);
    ASSERT_EQ(lock.acquire(), platform::proc::LockResult::Acquired);
    QLocalServer stalled;
    ASSERT_TRUE(stalled.listen(mainWindowSocketPath()));

    const qint64 before = fake.monotonicMs();
    EXPECT_EQ(client.sendToMainWindow(COPYDATA_STATUS, "hello"), SendResult::TimedOut);
    EXPECT_GE(fake.monotonicMs() - before, 2000);  // the time-out passed on the fake clock
}

TEST_F(IpcChannel, AMalformedRecordIsDroppedAndTheServerGoesOn)
{
    ASSERT_TRUE(server.start());
    const QByteArray tooLong = QByteArray("TWCD\0\0\0\x03\0\0\x08\0", 12) + QByteArray(2048, 'a');
    for (const QByteArray& junk : {QByteArray("sendpage bob me hi\n"), tooLong}) {
        LogCapture log;
        QLocalSocket raw;
        raw.connectToServer(mainWindowSocketPath());
        ASSERT_TRUE(platform::waiter().waitUntil([&] { return raw.state() == QLocalSocket::ConnectedState; }, 1000));
        raw.write(junk);
        EXPECT_TRUE(platform::waiter().waitUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; }, 1000));
        EXPECT_EQ(raw.bytesAvailable(), 0);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().contains("malformed record dropped"));
    }
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(client.sendToMainWindow(COPYDATA_STATUS, "still here"), SendResult::Sent);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].text, "still here");
}

// A handler may wait and let events run (the main window's status label repaints, a heartbeat
// step runs); records arriving meanwhile wait their turn and keep their order.
TEST_F(IpcChannel, RecordsArrivingWhileAHandlerWaitsKeepTheirOrder)
{
    ASSERT_TRUE(server.start());
    QLocalSocket raw;
    QObject::connect(&server, &MainWindowServer::recordReceived, [&](quint32, const QString& text) {
        if (text == "first") {
            raw.write(encodeRecord(COPYDATA_MONITOR, "second"));
            platform::waiter().sleepMs(500);
            EXPECT_EQ(received.size(), 1u);
        }
    });
    raw.connectToServer(mainWindowSocketPath());
    ASSERT_TRUE(platform::waiter().waitUntil([&] { return raw.state() == QLocalSocket::ConnectedState; }, 1000));
    raw.write(encodeRecord(COPYDATA_MONITOR, "first"));
    EXPECT_TRUE(platform::waiter().waitUntil([&] { return raw.bytesAvailable() >= 2; }, 2000));
    EXPECT_EQ(raw.readAll(), QByteArray(2, kAck));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].text, "first");
    EXPECT_EQ(received[1].text, "second");
}

// The engine's kept connection: one connection for every record, in order, and a new one to a
// main window that has restarted, which gets what the old one never answered.
TEST_F(IpcChannel, TheKeptLinkCarriesRecordsInOrderAndFollowsARestart)
{
    ASSERT_TRUE(server.start());
    MainWindowLink link;
    link.post(COPYDATA_STATUS, "Connecting to\r\nAcme Paging");
    link.post(COPYDATA_MONITOR, "Sent:MAIL FROM:<a@b>");
    link.post(COPYDATA_STATUS, QString(3000, 'x'));
    EXPECT_TRUE(link.flush(2000));
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].kind, COPYDATA_STATUS);
    EXPECT_EQ(received[0].text, "Connecting to\r\nAcme Paging");
    EXPECT_EQ(received[1].kind, COPYDATA_MONITOR);
    EXPECT_EQ(received[2].text, QString(2047, 'x'));
    EXPECT_EQ(server.connectionCount(), 1);
    link.post(COPYDATA_MONITOR, "second");
    EXPECT_TRUE(link.flush(2000));
    EXPECT_EQ(server.connectionCount(), 1) << "a record opened a connection of its own";

    server.stop();
    EXPECT_TRUE(platform::waiter().waitUntil([&] { return !link.connected(); }, 1000));
    link.post(COPYDATA_MONITOR, "while the main window restarts");
    EXPECT_FALSE(link.flush(200));  // nobody to take it
    MainWindowServer restarted;
    QObject::connect(&restarted, &MainWindowServer::recordReceived, [this](quint32 kind, const QString& text) {
        received.push_back({kind, text});
    });
    ASSERT_TRUE(restarted.start());
    EXPECT_TRUE(link.flush(5000));
    ASSERT_EQ(received.size(), 5u);
    EXPECT_EQ(received[4].text, "while the main window restarts");
}

// While held, records wait and go out together; of the status texts among them only the last
// goes, as the main window shows no other. A held record still goes a moment later on its own,
// and once the hold ends records go at once again.
TEST_F(IpcChannel, HeldRecordsGoTogetherWithTheLastStatusOnly)
{
    ASSERT_TRUE(server.start());
    MainWindowLink link;
    link.setHeld(true);
    link.post(COPYDATA_MONITOR, "one");
    link.post(COPYDATA_STATUS, "Connecting to\r\nAcme Paging");
    link.post(COPYDATA_MONITOR, "two");
    link.post(COPYDATA_STATUS, "Sending to\r\nBob");
    EXPECT_EQ(link.pending(), 3);
    link.sendHeld();
    EXPECT_TRUE(link.flush(2000));
    const auto texts = [&] {
        std::vector<QString> out;
        for (const Record& r : received)
            out.push_back(r.text);
        return out;
    };
    EXPECT_EQ(texts(), (std::vector<QString>{"one", "two", "Sending to\r\nBob"}));
    EXPECT_EQ(received.back().kind, COPYDATA_STATUS);

    link.post(COPYDATA_STATUS, "Disconnecting");
    EXPECT_TRUE(platform::waiter().waitUntil([&] { return received.size() == 4; }, 200000))
        << "a held record never went";
    EXPECT_EQ(received.back().text, "Disconnecting");

    link.setHeld(false);
    link.post(COPYDATA_MONITOR, "three");
    link.post(COPYDATA_STATUS, "");
    EXPECT_TRUE(link.flush(2000));
    EXPECT_EQ(texts(), (std::vector<QString>{"one", "two", "Sending to\r\nBob", "Disconnecting", "three", ""}));
}

// The main window's answers to records already written do not send the held ones behind them:
// those still go together, at sendHeld() (or the hold's delay), not one batch per answer.
TEST_F(IpcChannel, AnswersLeaveHeldRecordsForTheirBatch)
{
    ASSERT_TRUE(server.start());
    MainWindowLink link;
    link.setHeldDelay(600000);  // only sendHeld() sends them here
    link.setHeld(true);
    link.post(COPYDATA_MONITOR, "one");
    link.post(COPYDATA_MONITOR, "two");
    link.sendHeld();
    link.post(COPYDATA_MONITOR, "three");
    link.post(COPYDATA_STATUS, "Sending to\r\nBob");
    ASSERT_TRUE(platform::waiter().waitUntil([&] { return link.pending() <= 2; }, 200000))
        << "the first batch was never answered";
    EXPECT_EQ(link.unwritten(), 2);
    EXPECT_EQ(received.size(), 2u);

    link.sendHeld();
    EXPECT_TRUE(link.flush(2000));
    std::vector<QString> texts;
    for (const Record& r : received)
        texts.push_back(r.text);
    EXPECT_EQ(texts, (std::vector<QString>{"one", "two", "three", "Sending to\r\nBob"}));
}

// A main window that takes nothing for long fills the bounded queue: what does not fit is left
// out, and once there is room one monitor line says how many, followed by the last status text
// left out, so the status label ends right.
TEST_F(IpcChannel, AFullQueueSaysHowManyLinesWereLeftOut)
{
    ASSERT_TRUE(server.start());
    MainWindowLink link(4);
    // No event runs between the posts: the main window answers none of them yet.
    for (int i = 1; i <= 4; ++i)
        link.post(COPYDATA_MONITOR, QStringLiteral("line %1").arg(i));
    link.post(COPYDATA_STATUS, "Sending to\r\nBob");
    link.post(COPYDATA_MONITOR, "line 5");
    link.post(COPYDATA_STATUS, "");
    EXPECT_EQ(link.pending(), 4);
    EXPECT_TRUE(link.flush(2000));
    std::vector<QString> texts;
    for (const Record& r : received)
        texts.push_back(r.text);
    const std::vector<QString> expected{"line 1", "line 2", "line 3", "line 4", MainWindowLink::leftOutLine(3), ""};
    EXPECT_EQ(texts, expected);
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_EQ(received[4].kind, COPYDATA_MONITOR);
    EXPECT_EQ(received[5].kind, COPYDATA_STATUS);
}

// Clients that hang: connected while the main window was busy, some with half a record, some
// with nothing. They neither fill the socket's queue nor hold the engine out, and they are let go
// once their record is overdue; a slow record that comes whole in time is served.
TEST_F(IpcChannel, StuckClientsAreLetGoAndNeverShutOutOthers)
{
    ASSERT_TRUE(server.start());
    const QByteArray record = encodeRecord(COPYDATA_MONITOR, "slow but whole");
    std::vector<std::unique_ptr<QLocalSocket>> stuck;
    // No event runs meanwhile: the main window accepts none of them yet.
    for (int i = 0; i < 120; ++i) {
        auto s = std::make_unique<QLocalSocket>();
        s->connectToServer(mainWindowSocketPath());
        if (i % 2)
            s->write(record.left(6 + i % 5));
        s->flush();
        stuck.push_back(std::move(s));
    }
    QLocalSocket slow;
    slow.connectToServer(mainWindowSocketPath());
    slow.write(record.left(9));
    slow.flush();
    const auto connectedCount = [&] {
        return std::count_if(stuck.begin(), stuck.end(),
                             [](const auto& s) { return s->state() == QLocalSocket::ConnectedState; });
    };
    EXPECT_EQ(connectedCount(), 120);

    // While they hang, the engine and one-shot senders get through.
    EXPECT_EQ(client.sendToMainWindow(COPYDATA_STATUS, "one-shot"), SendResult::Sent);
    EXPECT_EQ(client.sendToMainWindow(COPYDATA_MONITOR, "another"), SendResult::Sent);
    fake.advanceMs(MainWindowServer::kRecordTimeoutMs / 2);
    slow.write(record.mid(9));
    EXPECT_TRUE(platform::waiter().waitUntil([&] { return slow.bytesAvailable() > 0; }, 2000));

    // Overdue: the next connection lets them go, the log says why.
    fake.advanceMs(MainWindowServer::kRecordTimeoutMs / 2 + 1);
    {
        LogCapture log;
        EXPECT_EQ(client.sendToMainWindow(COPYDATA_MONITOR, "after"), SendResult::Sent);
        EXPECT_TRUE(platform::waiter().waitUntil([&] { return connectedCount() == 0; }, 2000)) << connectedCount();
        EXPECT_EQ(log.lines().size(), 120);
        EXPECT_TRUE(log.lines().value(0).contains("not whole")) << log.lines().value(0).toStdString();
    }
    // The slow client, whose record came whole, rests between records and is kept.
    EXPECT_EQ(slow.state(), QLocalSocket::ConnectedState);
    std::vector<QString> texts;
    for (const Record& r : received)
        texts.push_back(r.text);
    EXPECT_EQ(texts, (std::vector<QString>{"one-shot", "another", "slow but whole", "after"}));
}

TEST_F(IpcChannel, TheSocketIsPrivate)
{
    ASSERT_TRUE(server.start());
    const QString path = mainWindowSocketPath();
    EXPECT_LT(path.toUtf8().size(), 108);  // fits a local socket address
    EXPECT_EQ(QFileInfo(path).permissions()
                  & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

}  // namespace
