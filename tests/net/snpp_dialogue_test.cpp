// The SNPP conversation against a scripted peer: the exact bytes of each command, the text block
// after DATA, the single-line form after a refused DATA, and how each reply is judged.
#include "scripted_tcp.h"
#include "tests/engine/engine_db_fixture.h"

#include "twpdial/engine/tcp_lines.h"
#include "twpdial/net/snpp_dialogue.h"

namespace nettest {
namespace {

using twpdial::SnppDialogue;
using twpdial::SnppPacketResult;

// Each dialogue test queues the peer's replies on the scripted connection, runs one exchange
// through a new SnppDialogue, then compares the bytes the peer received and the flags of the
// result. The replies must be queued before the call, because the whole exchange runs inside it.
// Pages go out through one helper with a fixed ID, so only the text and the replies vary. Some
// tests also read the engine log.
class SnppDialogueTest : public enginetest::EngineDbFixture {
protected:
    void SetUp() override
    {
        EngineDbFixture::SetUp();
        twpdial::engineLog().setLevel(1);
    }
    SnppPacketResult send(const QString& text)
    {
        twpdial::TcpLines lines(tcp);
        return SnppDialogue(lines).sendPacket(
            twpdial::WireId::encode(QStringLiteral("pager ID"), QStringLiteral("5551234"), QString()), text);
    }
    ScriptedTcp tcp;
};

TEST(SnppTextTest, TheTextBlockAndTheSingleLine)
{
    // CRLF, a lone LF and a lone CR each end a line, so this input is four lines. A leading dot is
    // doubled, and the single dot at the end closes the block.
    EXPECT_EQ(twpdial::snpp_data_block(QStringLiteral(".hidden\r\n.\nlast\rline")),
              QStringLiteral("..hidden\r\n..\r\nlast\r\nline\r\n.\r\n"));
    EXPECT_EQ(twpdial::snpp_data_block(QString()), QStringLiteral("\r\n.\r\n"));
    // The line break with the spaces after it shrinks to one space, and so do the tab and the
    // non-ASCII letter before the exclamation mark.
    EXPECT_EQ(twpdial::snpp_single_line(QStringLiteral("Disk full\r\n  on  db1\t\u00e9!")),
              QStringLiteral("Disk full on db1 !"));
}

TEST_F(SnppDialogueTest, DataCarriesTheTextDotStuffed)
{
    tcp.then("250 Pager ID Accepted\r\n");
    tcp.then("354 Begin Input\r\n");
    tcp.then("250 Message OK\r\n");
    tcp.then("250 Message Sent Successfully\r\n");
    const SnppPacketResult r = send(QStringLiteral("line one\r\n.\r\nline three"));
    // The text's own "." line travels as "..", otherwise the server would take it for the end of
    // the block and read "line three" as a command.
    EXPECT_EQ(tcp.wire, "PAGE 5551234\r\nDATA\r\nline one\r\n..\r\nline three\r\n.\r\nSEND\r\n");
    EXPECT_TRUE(r.accepted);
}

TEST_F(SnppDialogueTest, ARefusedDataSendsTheTextOnOneLine)
{
    tcp.then("250 Pager ID Accepted\r\n");
    tcp.then("500 Command Not Implemented\r\n");
    tcp.then("250 Message OK\r\n");
    // An 860 counts as delivery here, in answer to SEND; the table below shows the same code
    // refused in answer to the text.
    tcp.then("860 Delivered\r\n");
    const SnppPacketResult r = send(QStringLiteral("Disk full\r\n  on  db1"));
    EXPECT_EQ(tcp.wire, "PAGE 5551234\r\nDATA\r\nMESS Disk full on db1\r\nSEND\r\n");
    EXPECT_TRUE(r.accepted);
}

TEST_F(SnppDialogueTest, RepliesJudged)
{
    struct Case {
        const char* name;
        std::vector<std::optional<QByteArray>> replies;  // PAGE, DATA, text, SEND; none: the peer hangs up
        bool accepted, permanent, stop;
        bool rejectedPinLine;
    };
    const std::vector<Case> cases{
        {"550 to PAGE", {"550 Invalid Pager ID\r\n"}, false, true, false, true},
        {"421 to PAGE", {"421 Too busy\r\n"}, false, false, true, false},
        {"554 to the text", {"250 ok\r\n", "354 go\r\n", "554 failed\r\n"}, false, true, false, false},
        {"503 to SEND", {"250 ok\r\n", "354 go\r\n", "250 ok\r\n", "503 incomplete\r\n"}, false, false, false, false},
        {"800 to the text is no acceptance", {"250 ok\r\n", "354 go\r\n", "860 odd\r\n"}, false, false, false, false},
        {"the peer hangs up", {"250 ok\r\n", std::nullopt}, false, false, true, false},
        {"silence at PAGE", {""}, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with an empty script and wire, so replies a case left unread cannot answer the
        // next one.
        tcp = ScriptedTcp();
        // The first case writes the rejected-ID line; left in the file, it would be found again by
        // the cases that expect none.
        QFile::remove(globalFolder + QStringLiteral("TWP.log"));
        for (const auto& reply : c.replies)
            tcp.then(reply);
        const SnppPacketResult r = send(QStringLiteral("text"));
        EXPECT_EQ(r.accepted, c.accepted);
        EXPECT_EQ(r.permanent_failure, c.permanent);
        EXPECT_EQ(r.stop_after_message, c.stop);
        EXPECT_EQ(logMessages().contains(QStringLiteral("The carrier rejected the recipient's ID/PIN number")),
                  c.rejectedPinLine);
    }
}

// The sender trims the password before it is encoded (the sender's own tests see that).
TEST_F(SnppDialogueTest, LogInWithThePasswordNeverLogged)
{
    twpdial::engineLog().setLevel(2);
    tcp.then("250 Login Accepted\r\n");
    twpdial::TcpLines lines(tcp);
    EXPECT_TRUE(SnppDialogue(lines).login(
        twpdial::WireId::encodeSecret(QStringLiteral("password"), QStringLiteral("pw 1"), QString())));
    EXPECT_EQ(tcp.wire, "LOGI pw 1\r\n");
    // The masked line must be there, or the check after it would also pass on a log that recorded
    // nothing.
    EXPECT_TRUE(logMessages().join('\n').contains(QStringLiteral("Sent:LOGI ****")));
    EXPECT_FALSE(logMessages().join('\n').contains(QStringLiteral("pw 1")));
}

}  // namespace
}  // namespace nettest
