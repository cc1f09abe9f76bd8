// The TCP line procedures against a real server on 127.0.0.1, scripted on the fake clock.
#include "engine_db_fixture.h"

#include "twpdial/engine/tcp_control.h"
#include "twpdial/engine/tcp_lines.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace enginetest {
namespace {

// Fast waits that give a scripted peer its turn whenever events are processed.
class PeerWaiter : public platform::FastWaiter {
public:
    using platform::FastWaiter::FastWaiter;
    // The hook runs before the events are handled, so bytes that the peer writes now can reach the
    // engine's socket in the same turn.
    void processEvents() override
    {
        if (hook)
            hook();
        platform::FastWaiter::processEvents();
    }
    std::function<void()> hook;
};

// Both ends of the connection live in this one thread. While the code under test waits, the waiter
// advances the fake clock and calls runScript(), which lets the peer write or close at the times
// set with at(). So a wait of 30 seconds passes quickly, and the moment of each packet is under
// the test's control.
class TcpLines : public EngineDbFixture {
protected:
    void SetUp() override
    {
        EngineDbFixture::SetUp();
        // Set after the base class has done its own set-up, so that this waiter is the one in
        // force.
        platform::setWaiter(&peerWaiter);
        // Port 0 lets the system choose a free port, so parallel runs do not collide; serverPort()
        // then tells which one it was.
        ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        control.Connect(QStringLiteral("127.0.0.1"), server.serverPort());
        // Either end may notice the connection first, so the wait covers both; otherwise
        // nextPendingConnection() could return null.
        ASSERT_TRUE(platform::waiter().waitUntil(
            [&] { return control.State() == common::TcpControl::Connected && server.hasPendingConnections(); }, 5000));
        peer = server.nextPendingConnection();
        // The hook goes in only now, because the script writes through peer.
        peerWaiter.hook = [this] { runScript(); };
        start = clock.monotonicMs();
    }
    void TearDown() override
    {
        // Cleared first, so that no wait during the clean-up can run the script on a connection
        // that is being taken down.
        peerWaiter.hook = {};
        control.Abort();
        EngineDbFixture::TearDown();
    }

    // The peer writes bytes (or, with empty bytes, closes) once the fake clock reaches at.
    void at(qint64 ms, const QByteArray& bytes) { script.push_back({ms, bytes}); }
    // Only the front entry is looked at, so at() must be called in rising order of time. Entries
    // that are due together all go out in one turn.
    void runScript()
    {
        while (!script.empty() && clock.monotonicMs() - start >= script.front().first) {
            // Copied, because erasing the entry destroys the original.
            const QByteArray bytes = script.front().second;
            script.erase(script.begin());
            if (bytes.isEmpty()) {
                peer->disconnectFromHost();
            } else {
                peer->write(bytes);
                peer->flush();
            }
        }
    }
    // Bytes that are already waiting at the engine's end when the call begins.
    void arrived(const QByteArray& bytes)
    {
        peer->write(bytes);
        peer->flush();
        // Waits for the bytes at the receiving socket and not just for the write, so that the call
        // under test finds them at its first read.
        ASSERT_TRUE(
            platform::waiter().waitUntil([&] { return control.socket().bytesAvailable() >= bytes.size(); }, 5000));
    }
    QByteArray peerReceived()
    {
        // The result of the wait is not checked: if nothing comes, the empty array fails the
        // caller's comparison.
        platform::waiter().waitUntil([&] { return peer->bytesAvailable() > 0; }, 2000);
        return peer->readAll();
    }

    PeerWaiter peerWaiter{clock, 100};
    QTcpServer server;
    common::SocketTcpControl control;
    twpdial::TcpLines lines{control};
    // Owned by the server, which deletes it; the tests only borrow it.
    QTcpSocket* peer = nullptr;
    std::vector<std::pair<qint64, QByteArray>> script;
    qint64 start = 0;
};

TEST_F(TcpLines, OneLineReply)
{
    // The lines of the conversation itself appear only at level 2.
    twpdial::engineLog().setLevel(2);
    at(0, "250 OK\r\n");
    EXPECT_EQ(lines.GetTCPResponse(30), 250);
    EXPECT_EQ(logMessages(), QStringList({"Received:250 OK<13><10>"}));
}

TEST_F(TcpLines, ContinuationLinesInOneRead)
{
    twpdial::engineLog().setLevel(2);
    arrived("250-first\r\n250-second\r\n250 last\r\n");
    // The old content shows that the reply replaces the text and is not added to it.
    QString text = QStringLiteral("left over");
    EXPECT_EQ(lines.GetTCPResponseAndText(30, text), 250);
    EXPECT_EQ(text, "250-first\r\n250-second\r\n250 last\r\n");
    EXPECT_EQ(logMessages(),
              QStringList({"Received:250-first<13><10>", "Received:250-second<13><10>", "Received:250 last<13><10>"}));
}

TEST_F(TcpLines, ARepliesSplitAcrossPackets)
{
    twpdial::engineLog().setLevel(2);
    // The packets break at awkward places: inside a line's text, and after the first digit of the
    // last code. The lone "2" must not be taken for a reply, and "250 la" is a final line whose
    // end comes 300 ms later.
    at(0, "250-fir");
    at(300, "st\r\n250-sec");
    at(700, "ond\r\n2");
    at(1200, "50 la");
    at(1500, "st\r\n");
    QString text;
    EXPECT_EQ(lines.GetTCPResponseAndText(30, text), 250);
    EXPECT_EQ(text, "250-first\r\n250-second\r\n250 last\r\n");
    EXPECT_EQ(logMessages(),
              QStringList({"Received:250-first<13><10>", "Received:250-second<13><10>", "Received:250 last<13><10>"}));
}

TEST_F(TcpLines, AFinalLineWithoutItsEndWaitsHalfASecondMore)
{
    // The space after the code marks the final line, but its end is still missing. It arrives
    // after 300 ms, within the half second of grace, and so belongs to the returned text.
    at(0, "354 Go ahead");
    at(300, "\r\n");
    QString text;
    EXPECT_EQ(lines.GetTCPResponseAndText(30, text), 354);
    EXPECT_EQ(text, "354 Go ahead\r\n");
}

TEST_F(TcpLines, AReplyReturnsAsSoonAsItsFinalLineHasEnded)
{
    // No time passes once the final line and its line end are in, however many lines came first.
    for (const QByteArray& reply : {QByteArray("250 OK\r\n"), QByteArray("250-first\r\n250-second\r\n250 last\r\n")}) {
        SCOPED_TRACE(reply.toStdString());
        arrived(reply);
        const qint64 before = clock.monotonicMs();
        EXPECT_EQ(lines.GetTCPResponse(30), 250);
        EXPECT_EQ(clock.monotonicMs() - before, 0);
    }
    // A line end that comes late ends the wait when it comes, not half a second later.
    at(0, "354 Go ahead");
    at(200, "\r\n");
    const qint64 before = clock.monotonicMs();
    EXPECT_EQ(lines.GetTCPResponse(30), 354);
    // A wait that ran its full half second would exceed this bound.
    EXPECT_LE(clock.monotonicMs() - before, 300);
}

TEST_F(TcpLines, NoReplyTimesOut)
{
    for (const int level : {0, 2}) {
        SCOPED_TRACE(level);
        QFile::remove(globalFolder + "TWP.log");
        twpdial::engineLog().setLevel(level);
        const qint64 before = clock.monotonicMs();
        EXPECT_EQ(lines.GetTCPResponse(30), -1);
        // The argument counts seconds, so 30 means 30000 ms on the fake clock; the extra second
        // above leaves room for the steps in which the wait proceeds.
        EXPECT_GE(clock.monotonicMs() - before, 30000);
        EXPECT_LE(clock.monotonicMs() - before, 31000);
        // Running out of time is reported only in the log of level 2; the caller learns of it from
        // the -1 in any case.
        EXPECT_EQ(logMessages(), level == 2 ? QStringList({"No Response"}) : QStringList());
    }
}

TEST_F(TcpLines, RepliesThatAreNeverTaken)
{
    // A reply that begins with 1 or with no digit is passed over and the wait goes on until its
    // time is up. The size of the number is not what decides, since the next test has a reply
    // accepted with the value 2.
    for (const char* reply : {"100 Continue\r\n", "abc\r\n", "199 x\r\n"}) {
        SCOPED_TRACE(reply);
        arrived(reply);
        EXPECT_EQ(lines.GetTCPResponse(2), -1);
        // Takes out whatever the round has left, so that the next one starts with nothing unread.
        lines.GetTCPData();
    }
}

TEST_F(TcpLines, TheCodeIsTheValueOfTheLeadingDigits)
{
    arrived("2xx odd\r\n");
    // Reading stops at the first character that is not a digit, so "2xx" gives 2 and not an error.
    EXPECT_EQ(lines.GetTCPResponse(30), 2);
}

TEST_F(TcpLines, ThePeerClosesAfterItsReply)
{
    arrived("221 Bye\r\n");
    at(0, {});  // closes during the first wait
    // The loss of the connection wins over the reply: the 221 has arrived, but the caller gets -2.
    EXPECT_EQ(lines.GetTCPResponse(30), -2);
    twpdial::engineLog().setLevel(1);
    EXPECT_TRUE(logMessages().isEmpty()) << "a detail line, written from level 1";

    // The same at level 1, and once the connection is gone a wait ends at once.
    QFile::remove(globalFolder + "TWP.log");
    EXPECT_EQ(lines.GetTCPResponse(30), -2);
    // The first call has already taken the reply, so this line has no data part, unlike the one in
    // the next test.
    EXPECT_EQ(logMessages(), QStringList({"Disconnected - State: Peer Closing Connection"}));
}

TEST_F(TcpLines, TheDisconnectLineCarriesTheData)
{
    twpdial::engineLog().setLevel(1);
    arrived("221 Bye\r\n");
    at(0, {});
    EXPECT_EQ(lines.GetTCPResponse(30), -2);
    EXPECT_EQ(logMessages(), QStringList({"Disconnected - State: Peer Closing Connection  Data: 221 Bye<13><10>"}));
}

TEST_F(TcpLines, AnOversizedReplyDropsTheConnection)
{
    // 70 * 1024 is 71680 bytes, more than the 65536 allowed.
    const QByteArray pad(70 * 1024, 'x');
    // The limit counts the whole reply and not just one line: each continuation line has 46 bytes,
    // and 2000 of them make 92000. It also holds for text without a code and for a final line that
    // never ends.
    const std::vector<std::pair<const char*, QByteArray>> floods{
        {"one endless line", "250-" + pad},
        {"endless continuation lines", QByteArray("250-0123456789012345678901234567890123456789\r\n").repeated(2000)},
        {"no reply code at all", pad + "\r\n"},
        {"a final line with a tail", "250 " + pad},
    };
    for (const auto& [what, bytes] : floods) {
        SCOPED_TRACE(what);
        QFile::remove(globalFolder + "TWP.log");
        twpdial::engineLog().setLevel(1);
        at(0, bytes);
        start = clock.monotonicMs();
        QString text;
        // The caller gets the same -2 as for a lost connection, so it needs no case of its own for
        // this.
        EXPECT_EQ(lines.GetTCPResponseAndText(30, text), -2);
        EXPECT_LE(text.size(), twpdial::kMaxReplyBytes);
        EXPECT_TRUE(logMessages().contains("Reply longer than 65536 bytes - connection dropped"));
        EXPECT_NE(control.State(), common::TcpControl::Connected);
        // A new connection for the next case.
        script.clear();
        // The drop is final for the old connection, but the control object can be used to connect
        // again.
        control.Connect(QStringLiteral("127.0.0.1"), server.serverPort());
        ASSERT_TRUE(platform::waiter().waitUntil(
            [&] { return control.State() == common::TcpControl::Connected && server.hasPendingConnections(); }, 5000));
        peer = server.nextPendingConnection();
    }
}

TEST_F(TcpLines, TheLogKeepsABoundedPartOfALongReply)
{
    // Both replies stay below the limit of 65536, with 51206 and 46008 bytes, so they are accepted
    // whole; only the log shortens them.
    const QByteArray pad(50 * 1024, 'x');
    const std::vector<std::pair<const char*, QByteArray>> replies{
        {"one long final line", "250 " + pad + "\r\n"},
        {"many continuation lines",
         QByteArray("250-0123456789012345678901234567890123456789\r\n").repeated(1000) + "250 ok\r\n"},
    };
    for (const auto& [what, bytes] : replies) {
        SCOPED_TRACE(what);
        QFile::remove(globalFolder + "TWP.log");
        twpdial::engineLog().setLevel(2);
        arrived(bytes);
        QString text;
        EXPECT_EQ(lines.GetTCPResponseAndText(30, text), 250);
        EXPECT_EQ(text.size(), bytes.size()) << "the caller gets the whole reply";
        const QString logged = logMessages().join(u'\n');
        // The bound covers all log lines of a reply together, so a thousand short lines are held
        // back just like a single long one.
        EXPECT_LT(logged.size(), 4 * 1024);
        EXPECT_TRUE(logged.contains(QStringLiteral("more characters not logged"))) << logged.toStdString();
    }
}

TEST_F(TcpLines, SendingDropsUnreadDataAndWritesTheTextAsGiven)
{
    twpdial::engineLog().setLevel(2);
    // This stands for a late answer to an earlier command. If it stayed unread, it would be taken
    // for the answer to the next one.
    arrived("999 stale\r\n");
    lines.SendTCPData(QStringLiteral("EHLO host\r\n"));
    EXPECT_EQ(peerReceived(), QByteArray("EHLO host\r\n"));
    // Queued only after the command has reached the peer, so sending cannot throw this reply away
    // as old data.
    at(0, "250 fresh\r\n");
    EXPECT_EQ(lines.GetTCPResponse(30), 250);
    EXPECT_EQ(logMessages(), QStringList({"Sent:EHLO host<13><10>", "Received:250 fresh<13><10>"}));
}

// A text holding a character the line's code page lacks is never sent with "?" in its place: the
// line sends nothing of it and says so, the log naming the character by its code point; one the
// code page holds goes as its byte.
TEST_F(TcpLines, ATextWithACharacterWithoutACodeIsNotSentAltered)
{
    twpdial::engineLog().setLevel(1);
    // The escape takes exactly four hex digits, so the 01 after it is ordinary text, as the log
    // line below shows.
    EXPECT_FALSE(lines.SendTCPData(QStringLiteral("PAGE 5552\u041601\r\n")));
    EXPECT_EQ(logMessages(), QStringList({"Unable to send, a character has no code on the line: PAGE 5552<U+0416>01"}));
    EXPECT_TRUE(lines.SendTCPData(QStringLiteral("MESS caf\u00e9\r\n")));
    // The peer has received this text alone, which proves that not even the part before the
    // unknown character was sent earlier.
    EXPECT_EQ(peerReceived(), QByteArray("MESS caf\xe9\r\n"));
}

TEST_F(TcpLines, SendingWithoutConnection)
{
    twpdial::engineLog().setLevel(1);
    control.Close();
    lines.SendTCPData(QStringLiteral("QUIT\r\n"));
    EXPECT_EQ(logMessages(), QStringList({"Unable to send, connection lost"}));
    // A closed connection gives -2, where mere silence gives -1, so a caller can tell the two
    // apart.
    EXPECT_EQ(lines.GetTCPResponse(30), -2);
    EXPECT_EQ(logMessages().last(), "Disconnected - State: Closed");
}

// A line that holds a single dot ends the data in SMTP, so a dot at the start of a line is
// doubled. The start of the text counts as the start of a line; later lines begin only after a
// carriage return and line feed.
TEST(TcpDataFormat, DotStuffing)
{
    const std::vector<std::pair<QString, QString>> cases{
        {".hidden\r\n..\r\nend", "..hidden\r\n...\r\nend"},
        {"no dots here\r\nat all.", "no dots here\r\nat all."},
        {".", ".."},
        {"a\n.b", "a\n.b"},  // after a lone line feed nothing begins
        {"a\r\n.\r\n.b", "a\r\n..\r\n..b"},
        {"", ""},
    };
    for (const auto& [body, stuffed] : cases) {
        QString b = body;
        // The function changes the string it is given and also returns the result, so the caller's
        // text is altered too.
        EXPECT_EQ(twpdial::frmRHSched::DataFormat(b), stuffed);
        EXPECT_EQ(b, stuffed);
    }
}

TEST(TcpLineEnd, CarriageReturnFirst)
{
    // The result is the index of the last character of the line end: the five characters of
    // "250-a" fill 0 to 4, the carriage return is at 5 and the line feed at 6.
    EXPECT_EQ(twpdial::line_end("250-a\r\nrest"), 6);
    EXPECT_EQ(twpdial::line_end("250-a\rrest"), 5);
    EXPECT_EQ(twpdial::line_end("250-a\nrest"), 5);
    EXPECT_EQ(twpdial::line_end("250-a\n250-b\r\n"), 12);  // a carriage return anywhere comes first
    // -1 means that no line end has come yet, which cannot be confused with an end at index 0.
    EXPECT_EQ(twpdial::line_end("250-a"), -1);
}

}  // namespace
}  // namespace enginetest
