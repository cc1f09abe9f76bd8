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
    // 2047 is the longest text that passes unchanged, so 2048 loses one character. An empty text
    // still makes a record.
    for (const Case c : {Case{3000, 2047}, Case{2048, 2047}, Case{2047, 2047}, Case{0, 0}}) {
        SCOPED_TRACE(c.length);
        // Each round expects exactly one record, so those of the round before must go.
        mainWindow.records.clear();
        QString text(c.length, QLatin1Char('x'));
        // The text is passed by reference and shortened in place, so a caller that uses it
        // afterwards sees the cut version.
        twpdial::frmRHSched::SendToClient(text, platform::ipc::COPYDATA_STATUS);
        EXPECT_EQ(text.size(), c.arrives) << "the caller's text is cut too";
        ASSERT_EQ(mainWindow.records.size(), 1u);
        EXPECT_EQ(mainWindow.records[0].kind, platform::ipc::COPYDATA_STATUS);
        EXPECT_EQ(mainWindow.records[0].text.size(), c.arrives);
    }
}

TEST_F(StatusLines, WithoutMainWindowNothingIsSentButTheTextIsCut)
{
    mainWindow.alive = false;
    QString text(2100, QLatin1Char('y'));
    twpdial::frmRHSched::SendToClient(text, platform::ipc::COPYDATA_MONITOR);
    // The cut comes before the look for a main window, so the caller's text ends up the same
    // whether or not one is there.
    EXPECT_EQ(text.size(), 2047);
    EXPECT_EQ(mainWindow.sendCalls, 0);
}

TEST_F(StatusLines, MonitorLinesOfTheLogAreKind2)
{
    twpdial::MainWindowMonitor toMainWindow;
    // Takes the place of the fixture's own monitor, so that log lines go on to the main window.
    twpdial::engineLog().setMonitor(&toMainWindow);
    twpdial::frmRHSched::LogIt("detail", "monitor/disk", "general", "a\tb");
    // This line goes to the file alone, so only the first log line and the status text make
    // records.
    twpdial::frmRHSched::LogIt("general", "disk", "general", "file only");
    QString status = QStringLiteral("Connecting to\r\nPager Co");
    twpdial::frmRHSched::SendToClient(status, platform::ipc::COPYDATA_STATUS);
    ASSERT_EQ(mainWindow.records.size(), 2u);
    EXPECT_EQ(mainWindow.records[0].kind, platform::ipc::COPYDATA_MONITOR);
    // A monitor line has its control characters written out as decimal codes, the tab as <9>,
    // while the status text below keeps its real line break.
    EXPECT_EQ(mainWindow.records[0].text, "a<9>b");
    EXPECT_EQ(mainWindow.records[1].kind, platform::ipc::COPYDATA_STATUS);
    EXPECT_EQ(mainWindow.records[1].text, "Connecting to\r\nPager Co");
    // The log holds only a pointer, so the fixture's monitor goes back in before the local one is
    // destroyed.
    twpdial::engineLog().setMonitor(&monitor);
}

// Over the real channel: a main window that holds its lock and takes connections, but handles
// nothing for now (busy opening a view). No line waits for it, and every line waits for it.
TEST_F(StatusLines, ABusyMainWindowHoldsNoLineAndLosesNone)
{
    // Holding this lock is what makes the client believe that a main window is running.
    platform::proc::NamedLock lock(QString::fromLatin1(platform::ipc::kMainWindowLock));
    ASSERT_EQ(lock.acquire(), platform::proc::LockResult::Acquired);
    QLocalServer busy;
    // A socket file left by a run that broke off would make listen() fail.
    QLocalServer::removeServer(platform::ipc::mainWindowSocketPath());
    ASSERT_TRUE(busy.listen(platform::ipc::mainWindowSocketPath()));
    platform::ipc::SocketMainWindowClient client(2000);
    platform::ipc::setClient(&client);

    const qint64 start = clock.monotonicMs();
    QStringList sent;
    // Even numbers go out as status and odd ones as monitor lines, so the receiving side can tell
    // the expected kind from its own count.
    for (int i = 0; i < 40; ++i) {
        QString line = QStringLiteral("line %1").arg(i);
        sent << line;
        twpdial::frmRHSched::SendToClient(line,
                                          i % 2 ? platform::ipc::COPYDATA_MONITOR : platform::ipc::COPYDATA_STATUS);
    }
    // Waits in these tests move the fake clock, so an unchanged clock proves that none of the 40
    // calls waited.
    EXPECT_EQ(clock.monotonicMs(), start) << "a line waited for the main window";

    // The main window takes them later: all of them, in order, over one connection.
    ASSERT_TRUE(platform::waiter().waitUntil([&] { return busy.hasPendingConnections(); }, 2000));
    QLocalSocket* s = busy.nextPendingConnection();
    platform::ipc::RecordDecoder decoder;
    QStringList received;
    platform::waiter().waitUntil(
        [&] {
            // A read can end in the middle of a record or bring several at once, so the decoder
            // collects the bytes and is emptied of whole records after each read.
            decoder.feed(s->readAll());
            platform::ipc::Record r;
            while (decoder.next(r) == platform::ipc::RecordDecoder::Step::Record) {
                EXPECT_EQ(r.kind,
                          received.size() % 2 ? platform::ipc::COPYDATA_MONITOR : platform::ipc::COPYDATA_STATUS);
                received << r.text;
            }
            return received.size() >= sent.size();
        },
        5000);
    EXPECT_EQ(received, sent);
    EXPECT_FALSE(busy.hasPendingConnections());
    // Puts the fixture's client back before the local one goes out of scope.
    platform::ipc::setClient(&mainWindow);
}

TEST_F(StatusLines, RecordsReachAMainWindowServer)
{
    platform::ipc::MainWindowServer server;
    ASSERT_TRUE(server.start());
    std::vector<std::pair<quint32, QString>> received;
    QObject::connect(&server, &platform::ipc::MainWindowServer::recordReceived,
                     [&](quint32 kind, const QString& text) { received.emplace_back(kind, text); });
    platform::ipc::SocketMainWindowClient client(2000);
    platform::ipc::setClient(&client);

    QString empty;
    twpdial::frmRHSched::SendToClient(empty, platform::ipc::COPYDATA_STATUS);
    QString status = QStringLiteral("Sending to\r\nBob");
    twpdial::frmRHSched::SendToClient(status, platform::ipc::COPYDATA_STATUS);
    twpdial::MainWindowMonitor toMainWindow;
    toMainWindow.monitorLine(QStringLiteral("Received:250 OK<13><10>"));
    // Sending only posts a record, so the three must be flushed out before the server stops, or
    // they could be lost with it.
    EXPECT_TRUE(platform::ipc::flushPosted(2000));
    server.stop();
    QString after = QStringLiteral("nobody listens");
    // With the server stopped this text must simply vanish: the expected list has no entry for it,
    // and the call must not fail.
    twpdial::frmRHSched::SendToClient(after, platform::ipc::COPYDATA_STATUS);

    const std::vector<std::pair<quint32, QString>> expected{
        {platform::ipc::COPYDATA_STATUS, ""},
        {platform::ipc::COPYDATA_STATUS, "Sending to\r\nBob"},
        {platform::ipc::COPYDATA_MONITOR, "Received:250 OK<13><10>"}};
    EXPECT_EQ(received, expected);
    platform::ipc::setClient(&mainWindow);
}

}  // namespace
}  // namespace enginetest
