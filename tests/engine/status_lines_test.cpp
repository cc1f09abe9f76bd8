// Status texts and monitor lines to the main window.
#include "engine_db_fixture.h"

#include "platform/ipc/main_window.h"
#include "platform/ipc/main_window_server.h"
#include "platform/ipc/record.h"
#include "platform/process/named_lock.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace enginetest {
namespace {

using StatusLines = EngineDbFixture;

TEST_F(StatusLines, TextsAreCutTo2047Characters)
{
    struct Case {
        int length;
        int arrives;
    };
    for (const Case c : {Case{3000, 2047}, Case{2048, 2047}, Case{2047, 2047}, Case{0, 0}}) {
        SCOPED_TRACE(c.length);
        mainWindow.records.clear();
        QString text(c.length, QLatin1Char('x'));
        frmRHSched::SendToClient(text, twipc::COPYDATA_STATUS);
        EXPECT_EQ(text.size(), c.arrives) << "the caller's text is cut too";
        ASSERT_EQ(mainWindow.records.size(), 1u);
        EXPECT_EQ(mainWindow.records[0].kind, twipc::COPYDATA_STATUS);
        EXPECT_EQ(mainWindow.records[0].text.size(), c.arrives);
    }
}

TEST_F(StatusLines, WithoutMainWindowNothingIsSentButTheTextIsCut)
{
    mainWindow.alive = false;
    QString text(2100, QLatin1Char('y'));
    frmRHSched::SendToClient(text, twipc::COPYDATA_MONITOR);
    EXPECT_EQ(text.size(), 2047);
    EXPECT_EQ(mainWindow.sendCalls, 0);
}

TEST_F(StatusLines, MonitorLinesOfTheLogAreKind2)
{
    twpdial::MainWindowMonitor toMainWindow;
    twpdial::engineLog().setMonitor(&toMainWindow);
    frmRHSched::LogIt("detail", "monitor/disk", "general", "a\tb");
    frmRHSched::LogIt("general", "disk", "general", "file only");
    QString status = QStringLiteral("Connecting to\r\nPager Co");
    frmRHSched::SendToClient(status, twipc::COPYDATA_STATUS);
    ASSERT_EQ(mainWindow.records.size(), 2u);
    EXPECT_EQ(mainWindow.records[0].kind, twipc::COPYDATA_MONITOR);
    EXPECT_EQ(mainWindow.records[0].text, "a<9>b");
    EXPECT_EQ(mainWindow.records[1].kind, twipc::COPYDATA_STATUS);
    EXPECT_EQ(mainWindow.records[1].text, "Connecting to\r\nPager Co");
    twpdial::engineLog().setMonitor(&monitor);
}

// Over the real channel: a main window that holds its lock and accepts, but never answers.
TEST_F(StatusLines, AStalledMainWindowCostsOneTimeOutNowAndThen)
{
    twproc::NamedLock lock(QString::fromLatin1(twipc::kMainWindowLock));
    ASSERT_EQ(lock.acquire(), twproc::LockResult::Acquired);
    QLocalServer stalled;
    QLocalServer::removeServer(twipc::mainWindowSocketPath());
    ASSERT_TRUE(stalled.listen(twipc::mainWindowSocketPath()));
    twipc::SocketMainWindowClient client(2000);
    twipc::setClient(&client);

    const qint64 start = clock.monotonicMs();
    QString text = QStringLiteral("Sending to\r\nBob");
    frmRHSched::SendToClient(text, twipc::COPYDATA_STATUS);
    EXPECT_EQ(clock.monotonicMs() - start, 2000);

    // The records that follow soon are dropped at once.
    const qint64 after = clock.monotonicMs();
    for (int i = 0; i < 5; ++i) {
        QString line = QStringLiteral("monitor line");
        frmRHSched::SendToClient(line, twipc::COPYDATA_MONITOR);
    }
    EXPECT_EQ(clock.monotonicMs(), after);

    // Later the main window is tried again.
    clock.advanceMs(twpdial::kStalledMainWindowQuietMs);
    const qint64 later = clock.monotonicMs();
    frmRHSched::SendToClient(text, twipc::COPYDATA_STATUS);
    EXPECT_EQ(clock.monotonicMs() - later, 2000);
    twipc::setClient(&mainWindow);
}

TEST_F(StatusLines, RecordsReachAMainWindowServer)
{
    twipc::MainWindowServer server;
    ASSERT_TRUE(server.start());
    std::vector<std::pair<quint32, QString>> received;
    QObject::connect(&server, &twipc::MainWindowServer::recordReceived,
                     [&](quint32 kind, const QString& text) { received.emplace_back(kind, text); });
    twipc::SocketMainWindowClient client(2000);
    twipc::setClient(&client);

    QString empty;
    frmRHSched::SendToClient(empty, twipc::COPYDATA_STATUS);
    QString status = QStringLiteral("Sending to\r\nBob");
    frmRHSched::SendToClient(status, twipc::COPYDATA_STATUS);
    twpdial::MainWindowMonitor toMainWindow;
    toMainWindow.monitorLine(QStringLiteral("Received:250 OK<13><10>"));
    server.stop();
    QString after = QStringLiteral("nobody listens");
    frmRHSched::SendToClient(after, twipc::COPYDATA_STATUS);

    const std::vector<std::pair<quint32, QString>> expected{
        {twipc::COPYDATA_STATUS, ""},
        {twipc::COPYDATA_STATUS, "Sending to\r\nBob"},
        {twipc::COPYDATA_MONITOR, "Received:250 OK<13><10>"}};
    EXPECT_EQ(received, expected);
    twipc::setClient(&mainWindow);
}

}  // namespace
}  // namespace enginetest
