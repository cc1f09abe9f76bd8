// The reading of a gateway's HTTP reply: each framing a server may choose, the bound on the body
// (refused as declared, or the moment what came passes it), and replies that are no HTTP. Every
// case is fed whole and again a byte at a time, as a slow network hands it over.
#include "twpdial/net/http_post.h"

#include <gtest/gtest.h>

namespace nettest {
namespace {

using State = twpdial::HttpReplyReader::State;

// One table for the whole reader: feed() takes the bytes, finish() the end of the connection, and
// state() tells how far the reply has come. Done, TooLong and Malformed are the outcomes. A
// reply's status has no part in the choice, so a 503 with a complete body is Done like a 200.
TEST(HttpReplyReader, FramingsBoundsAndBrokenReplies)
{
    struct Case {
        const char* name;
        // Only lines of the head may end in LF alone. A chunk size line needs CR LF, and a CR
        // without its LF is refused wherever it stands in the head, since a reader that took it
        // for a line end would see fields that another reader does not.
        QByteArray reply;
        // With false the bytes alone have to settle the outcome. Several refusals in the head are
        // paired with true because a reader that ignored the bad field could read on to the end of
        // the connection and report Done with the wrong body.
        bool closed;  // the connection ended after the bytes
        // A number that is well formed but too large is TooLong, even one of 26 nines that fits no
        // integer. A text that is not a plain number, such as "+5", "0x5" or an empty one, is
        // Malformed.
        State expected;
        // Compared for Done only, so the refused cases leave it empty. Bytes beyond the framing
        // are not part of it: a length of 2 before "hello" gives "he", and before a body that
        // looks like a field line it gives "Co".
        QByteArray body;
    };
    // Left open on purpose: each case adds its own fields and the empty line that ends the head.
    // The case without an end adds 40000 bytes and no line end, which shows that the head is
    // bounded as well.
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
    // 10240 bytes, 2800 in hexadecimal. One such piece fits the bound of 16384 and two, 20480, do
    // not. In the chunked case the second size line is enough for the refusal, before any of that
    // chunk's data has come.
    const QByteArray tenK(10 * 1024, 'x');
    // Where fields compete, chunked wins over a length: "5 CR LF hello" beside a length of 2 gives
    // "hello". Repeated lengths pass only if all are equal, so "5" and "5, 5" are accepted and "2,
    // 5" is not. Chunked has to be the one and only coding, and in an HTTP/1.0 reply it is
    // refused. The size 7fffffffffffffff comes after a chunk of 5 because the sum of the two would
    // overflow a signed 64-bit integer.
    const std::vector<Case> cases{
        {"declared length", ok + "Content-Length: 5\r\n\r\nhello", false, State::Done, "hello"},
        {"declared length, more bytes after it", ok + "Content-Length: 2\r\n\r\nhello", false, State::Done, "he"},
        {"declared length cut short", ok + "Content-Length: 9\r\n\r\nhello", true, State::Malformed, {}},
        {"declared length over the bound, none of it come",
         ok + "Content-Length: 16385\r\n\r\n",
         false,
         State::TooLong,
         {}},
        {"chunks", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1;x=y\r\n!\r\n0\r\n\r\n", false, State::Done,
         "hello!"},
        {"chunks past the bound",
         ok + "Transfer-Encoding: chunked\r\n\r\n2800\r\n" + tenK + "\r\n2800\r\n",
         false,
         State::TooLong,
         {}},
        {"chunks cut short", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel", true, State::Malformed, {}},
        {"a chunk size that is no number",
         ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n",
         false,
         State::Malformed,
         {}},
        {"up to the end of the connection", ok + "\r\n<a/>", true, State::Done, "<a/>"},
        {"up to the end, past the bound", ok + "\r\n" + tenK + tenK, false, State::TooLong, {}},
        {"an interim reply first", "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok", false,
         State::Done, "ok"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, State::Done, {}},
        {"not HTTP", "<html>busy</html>\r\n\r\n", false, State::Malformed, {}},
        {"headers without end", ok + QByteArray(40000, 'h'), false, State::TooLong, {}},
        {"nothing before the end", {}, true, State::Malformed, {}},
        // Status lines.
        {"no reason phrase", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", false, State::Done, "ok"},
        {"a status outside 2xx is read as any other", "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 2\r\n\r\nok",
         false, State::Done, "ok"},
        {"status 99", "HTTP/1.1 99 Low\r\nContent-Length: 2\r\n\r\nok", false, State::Malformed, {}},
        {"status 099", "HTTP/1.1 099 Low\r\nContent-Length: 2\r\n\r\nok", false, State::Malformed, {}},
        {"status 2000", "HTTP/1.1 2000 High\r\nContent-Length: 2\r\n\r\nok", false, State::Malformed, {}},
        {"status 600", "HTTP/1.1 600 High\r\nContent-Length: 2\r\n\r\nok", false, State::Malformed, {}},
        {"a signed status", "HTTP/1.1 +20 OK\r\nContent-Length: 2\r\n\r\nok", false, State::Malformed, {}},
        {"HTTP/2 on an HTTP/1.1 connection",
         "HTTP/2 200 OK\r\nContent-Length: 2\r\n\r\nok",
         false,
         State::Malformed,
         {}},
        // Declared lengths.
        {"two lengths that differ",
         ok + "Content-Length: 5\r\nContent-Length: 2\r\n\r\nhello",
         false,
         State::Malformed,
         {}},
        {"a list of lengths that differ", ok + "Content-Length: 2, 5\r\n\r\nhello", false, State::Malformed, {}},
        {"the same length twice", ok + "Content-Length: 5\r\nContent-Length: 5, 5\r\n\r\nhello", false, State::Done,
         "hello"},
        {"a length with a sign", ok + "Content-Length: +5\r\n\r\nhello", false, State::Malformed, {}},
        {"a negative length", ok + "Content-Length: -1\r\n\r\nhello", false, State::Malformed, {}},
        {"a length in hexadecimal", ok + "Content-Length: 0x5\r\n\r\nhello", false, State::Malformed, {}},
        {"an empty length", ok + "Content-Length: \r\n\r\nhello", false, State::Malformed, {}},
        {"leading zeros", ok + "Content-Length: 0005\r\n\r\nhello", false, State::Done, "hello"},
        {"a length past any integer",
         ok + "Content-Length: 99999999999999999999999999\r\n\r\n",
         false,
         State::TooLong,
         {}},
        // Chunk sizes.
        {"a chunk size with 0x",
         ok + "Transfer-Encoding: chunked\r\n\r\n0x5\r\nhello\r\n0\r\n\r\n",
         false,
         State::Malformed,
         {}},
        {"a chunk size with a sign",
         ok + "Transfer-Encoding: chunked\r\n\r\n+5\r\nhello\r\n0\r\n\r\n",
         false,
         State::Malformed,
         {}},
        {"a chunk size after a blank",
         ok + "Transfer-Encoding: chunked\r\n\r\n 5\r\nhello\r\n0\r\n\r\n",
         false,
         State::Malformed,
         {}},
        {"a chunk size with a blank and nothing after it",
         ok + "Transfer-Encoding: chunked\r\n\r\n5 \r\nhello\r\n0\r\n\r\n",
         false,
         State::Malformed,
         {}},
        {"a blank before an extension", ok + "Transfer-Encoding: chunked\r\n\r\n5 ;a=b\r\nhello\r\n0\r\n\r\n", false,
         State::Done, "hello"},
        {"a chunk size in capitals with leading zeros",
         ok + "Transfer-Encoding: chunked\r\n\r\n000A\r\nhello hell\r\n0\r\n\r\n", false, State::Done, "hello hell"},
        {"the largest signed chunk size after a chunk",
         ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n7fffffffffffffff\r\n",
         false,
         State::TooLong,
         {}},
        {"a chunk size past any integer",
         ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray(40, 'f') + "\r\n",
         false,
         State::TooLong,
         {}},
        // Transfer codings.
        {"a coding that is not chunked",
         ok + "Transfer-Encoding: xchunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         true,
         State::Malformed,
         {}},
        {"chunked, then another coding",
         ok + "Transfer-Encoding: chunked, gzip\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         true,
         State::Malformed,
         {}},
        {"another coding, then chunked",
         ok + "Transfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         true,
         State::Malformed,
         {}},
        {"chunked twice over two fields",
         ok + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         true,
         State::Malformed,
         {}},
        {"chunked in capitals, with a length beside it that it rules over",
         ok + "Transfer-Encoding: Chunked\r\nContent-Length: 2\r\n\r\n5\r\nhello\r\n0\r\n\r\n", false, State::Done,
         "hello"},
        {"a transfer coding in an HTTP/1.0 reply",
         "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         true,
         State::Malformed,
         {}},
        {"a transfer coding in an HTTP/1.0 reply, with a length beside it",
         "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         true,
         State::Malformed,
         {}},
        {"an HTTP/1.0 reply up to the end of the connection", "HTTP/1.0 200 OK\r\n\r\n<a/>", true, State::Done, "<a/>"},
        // Lines of the head.
        {"a field line without a colon", ok + "Content-Length 2\r\n\r\nhello", true, State::Malformed, {}},
        {"a field line without a name", ok + ": 2\r\nContent-Length: 2\r\n\r\nhello", false, State::Malformed, {}},
        {"a blank before the first field",
         "HTTP/1.1 200 OK\r\n Content-Length: 2\r\n\r\nhello",
         true,
         State::Malformed,
         {}},
        {"an interim reply with a field line without a colon",
         "HTTP/1.1 100 Continue\r\nnothing\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok",
         false,
         State::Malformed,
         {}},
        {"a CR alone in a field value",
         ok + "X-A: a\rContent-Length: 2\r\nContent-Length: 5\r\n\r\nhello",
         false,
         State::Malformed,
         {}},
        {"a CR alone ending a field value", ok + "Content-Length: 2\r\r\n\r\nhello", false, State::Malformed, {}},
        // A line of the head may end in LF alone; the head ends at its first empty line.
        {"a head of LF-ended lines", "HTTP/1.1 200 OK\nContent-Length: 5\n\nhello", false, State::Done, "hello"},
        {"a head of LF-ended lines, CR LF pairs in the body",
         "HTTP/1.1 200 OK\nContent-Length: 2\n\nContent-Length: 5\r\n\r\nhello", false, State::Done, "Co"},
        {"a head ending in CR LF and LF", ok + "Content-Length: 2\r\n\nok\r\n\r\n", false, State::Done, "ok"},
        {"a head ending in LF and CR LF", "HTTP/1.1 200 OK\nContent-Length: 2\n\r\nok", false, State::Done, "ok"},
        {"a field line ended by LF alone", ok + "X-A: a\nContent-Length: 2\r\n\r\nok", false, State::Done, "ok"},
        {"an interim reply and the reply in LF-ended lines",
         "HTTP/1.1 100 Continue\n\nHTTP/1.1 200 OK\nContent-Length: 2\n\nok", false, State::Done, "ok"},
        {"chunks after LF-ended lines", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n5\r\nhello\r\n0\r\n\r\n", false,
         State::Done, "hello"},
        {"a chunk size line ended by LF alone",
         ok + "Transfer-Encoding: chunked\r\n\r\n5\nhello\r\n0\r\n\r\n",
         false,
         State::Malformed,
         {}},
        {"a status line ended by a CR alone",
         "HTTP/1.1 200 OK\rContent-Length: 2\r\n\r\nok",
         false,
         State::Malformed,
         {}},
        {"a head of CR-ended lines", "HTTP/1.1 200 OK\rContent-Length: 2\r\rok", false, State::Malformed, {}},
    };
    for (const Case& c : cases) {
        // Both passes have to end alike. In the second one, CR LF pairs, status lines and chunk
        // sizes are split over several calls, so the reader has to keep its place between them.
        for (const bool byBytes : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byBytes ? ", a byte at a time" : ", whole"));
            // A reader serves one connection, so each pass gets a new one. The bound is 16384
            // bytes, which the declared length of 16385 passes by one.
            twpdial::HttpReplyReader reader(16 * 1024);
            if (byBytes) {
                // Feeding goes on after the outcome is settled, and later bytes must not change
                // it: with a length of 2 the reader is done at "he" and still receives "llo".
                for (const char b : c.reply)
                    reader.feed(QByteArray(1, b));
            } else {
                reader.feed(c.reply);
            }
            // Has to follow the last byte. The end completes a body that has no declared length,
            // such as "<a/>", and turns 5 bytes of a declared 9 into Malformed. An outcome already
            // reached in the head has to survive it.
            if (c.closed)
                reader.finish();
            EXPECT_EQ(reader.state(), c.expected);
            // What a refused reply leaves in body() is not laid down here, so callers should look
            // at the state first.
            if (c.expected == State::Done) {
                EXPECT_EQ(reader.body(), c.body);
            }
            // A malformed reply has to come with a text that says what was wrong. TooLong is not
            // held to that here.
            if (c.expected == State::Malformed) {
                EXPECT_FALSE(reader.problem().isEmpty());
            }
        }
    }
}

// What the sender names of a reply outside 2xx: its status, reason and where a redirect points,
// read before any of its body, whichever line end the head uses.
TEST(HttpReplyReader, TheFinalReplysStatusAndFields)
{
    for (const QByteArray& eol : {QByteArray("\r\n"), QByteArray("\n")}) {
        SCOPED_TRACE(eol == "\n" ? "LF" : "CR LF");
        twpdial::HttpReplyReader reader(1024);
        // The interim reply ends at its own empty line, but the head that counts is still to come,
        // so headRead() stays false although a complete head has been read.
        reader.feed("HTTP/1.1 100 Continue" + eol + "X-A: 1" + eol + eol);
        EXPECT_FALSE(reader.headRead());
        // The line that starts with blanks continues the Location value. Its line end and both
        // blanks become one blank. Only 3 of the 9 declared body bytes follow.
        reader.feed("HTTP/1.1 302 Found" + eol + "Location: https://gw.example/" + eol + "  wctp" + eol
                    + "Content-Length: 9" + eol + eol + "mov");
        EXPECT_TRUE(reader.headRead());
        // The body is incomplete, yet status, reason and fields can already be read. A caller can
        // therefore judge a redirect without waiting for the rest.
        EXPECT_EQ(reader.state(), State::Reading);
        EXPECT_EQ(reader.status(), 302);
        EXPECT_EQ(reader.reason(), "Found");
        // Field names are found without regard to case: the reply writes "Location".
        EXPECT_EQ(reader.header("location"), "https://gw.example/ wctp") << "a folded line is one blank";
        // The lookup ignores case, so X-A would be found if the interim fields had been kept. A
        // field that is absent gives an empty text.
        EXPECT_EQ(reader.header("x-a"), "") << "an interim reply's fields are not the reply's";
    }
}

}  // namespace
}  // namespace nettest
