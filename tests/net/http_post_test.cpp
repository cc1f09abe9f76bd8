// The reading of a gateway's HTTP reply: each framing a server may choose, the bound on the body
// (refused as declared, or the moment what came passes it), and replies that are no HTTP. Every
// case is fed whole and again a byte at a time, as a slow network hands it over.
#include "twpdial/net/http_post.h"

#include <gtest/gtest.h>

namespace nettest {
namespace {

using State = twpdial::HttpReplyReader::State;

TEST(HttpReplyReader, FramingsBoundsAndBrokenReplies)
{
    struct Case {
        const char* name;
        QByteArray reply;
        bool closed;  // the connection ended after the bytes
        State expected;
        QByteArray body;
    };
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
    const QByteArray tenK(10 * 1024, 'x');
    const std::vector<Case> cases{
        {"declared length", ok + "Content-Length: 5\r\n\r\nhello", false, State::Done, "hello"},
        {"declared length, more bytes after it", ok + "Content-Length: 2\r\n\r\nhello", false, State::Done, "he"},
        {"declared length cut short", ok + "Content-Length: 9\r\n\r\nhello", true, State::Malformed, {}},
        {"declared length over the bound, none of it come", ok + "Content-Length: 16385\r\n\r\n", false,
         State::TooLong, {}},
        {"chunks", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1;x=y\r\n!\r\n0\r\n\r\n", false, State::Done,
         "hello!"},
        {"chunks past the bound", ok + "Transfer-Encoding: chunked\r\n\r\n2800\r\n" + tenK + "\r\n2800\r\n", false,
         State::TooLong, {}},
        {"chunks cut short", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel", true, State::Malformed, {}},
        {"a chunk size that is no number", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n", false,
         State::Malformed, {}},
        {"up to the end of the connection", ok + "\r\n<a/>", true, State::Done, "<a/>"},
        {"up to the end, past the bound", ok + "\r\n" + tenK + tenK, false, State::TooLong, {}},
        {"an interim reply first", "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok", false,
         State::Done, "ok"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, State::Done, {}},
        {"not HTTP", "<html>busy</html>\r\n\r\n", false, State::Malformed, {}},
        {"headers without end", ok + QByteArray(40000, 'h'), false, State::TooLong, {}},
        {"nothing before the end", {}, true, State::Malformed, {}},
    };
    for (const Case& c : cases) {
        for (const bool byBytes : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byBytes ? ", a byte at a time" : ", whole"));
            twpdial::HttpReplyReader reader(16 * 1024);
            if (byBytes) {
                for (const char b : c.reply)
                    reader.feed(QByteArray(1, b));
            } else {
                reader.feed(c.reply);
            }
            if (c.closed)
                reader.finish();
            EXPECT_EQ(reader.state(), c.expected);
            if (c.expected == State::Done) {
                EXPECT_EQ(reader.body(), c.body);
            }
        }
    }
}

}  // namespace
}  // namespace nettest
