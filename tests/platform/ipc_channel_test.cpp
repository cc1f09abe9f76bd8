#include "platform/ipc/main_window.h"
#include "platform/ipc/main_window_client.h"
#include "platform/ipc/main_window_server.h"
#include "platform/ipc/record.h"
#include "platform/process/named_lock.h"
#include "platform/seams/clock.h"
#include "platform/seams/wait.h"
#include "tests/support/lib/temp_folders.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <gtest/gtest.h>

using namespace twipc;

namespace {

// Collects the log lines written while it lives.
class LogCapture {
public:
    LogCapture() { s_lines.clear(); m_old = qInstallMessageHandler(&LogCapture::handle); }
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
        tw::setClock(&fake);
        tw::setWaiter(&waiter);
        QObject::connect(&server, &MainWindowServer::recordReceived,
                         [this](quint32 kind, const QString& text) { received.push_back({kind, text}); });
    }
    void TearDown() override
    {
        tw::setWaiter(nullptr);
        tw::setClock(nullptr);
    }

    twtest::TempFolders folders;
    tw::FakeClock fake;
    tw::FastWaiter waiter {fake, 50};
    MainWindowServer server;
    SocketMainWindowClient client {2000};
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
    twproc::NamedLock lock(kMainWindowLock);
    ASSERT_EQ(lock.acquire(), twproc::LockResult::Acquired);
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
        ASSERT_TRUE(tw::waiter().waitUntil([&] { return raw.state() == QLocalSocket::ConnectedState; }, 1000));
        raw.write(junk);
        EXPECT_TRUE(tw::waiter().waitUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; }, 1000));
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
            tw::waiter().sleepMs(500);
            EXPECT_EQ(received.size(), 1u);
        }
    });
    raw.connectToServer(mainWindowSocketPath());
    ASSERT_TRUE(tw::waiter().waitUntil([&] { return raw.state() == QLocalSocket::ConnectedState; }, 1000));
    raw.write(encodeRecord(COPYDATA_MONITOR, "first"));
    EXPECT_TRUE(tw::waiter().waitUntil([&] { return raw.bytesAvailable() >= 2; }, 2000));
    EXPECT_EQ(raw.readAll(), QByteArray(2, kAck));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].text, "first");
    EXPECT_EQ(received[1].text, "second");
}

TEST_F(IpcChannel, TheSocketIsPrivate)
{
    ASSERT_TRUE(server.start());
    const QString path = mainWindowSocketPath();
    EXPECT_LT(path.toUtf8().size(), 108);  // fits a local socket address
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

}  // namespace
