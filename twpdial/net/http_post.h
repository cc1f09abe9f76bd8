#pragma once
// One HTTP/1.1 POST over the engine's TCP control (plain or TLS from the first byte), read on the
// engine's own thread and bounded: a reply body may bring at most a given number of bytes, and
// the connection is dropped the moment a reply declares or sends more, so a gateway that answers
// with megabytes costs the engine no more than the bound. (A reader on another thread reads
// ahead of whoever would stop it; a reply in chunks declares no length to refuse it by.)
#include <QByteArray>
#include <QString>
#include <QUrl>

namespace twpdial {

class TcpControl;

// The reply of one request, taken in as its bytes arrive: the status line (and any interim 1xx
// reply before it), the headers, then the body by its declared length, in chunks, or up to the
// end of the connection.
class HttpReplyReader {
public:
    enum class State { Reading, Done, TooLong, Malformed };

    explicit HttpReplyReader(qint64 maxBody) : m_max(maxBody) {}
    State feed(const QByteArray& bytes);
    // The connection ended: a body read up to its end is complete, any other is cut short.
    State finish();
    State state() const { return m_state; }
    int status() const { return m_status; }
    const QByteArray& body() const { return m_body; }

private:
    enum class Part { Head, Body, ChunkSize, ChunkData, ChunkEnd };
    enum class Framing { Length, Chunked, UntilClose };
    void step();
    bool takeHead();
    bool addBody(const QByteArray& bytes);

    qint64 m_max;
    State m_state = State::Reading;
    Part m_part = Part::Head;
    Framing m_framing = Framing::UntilClose;
    QByteArray m_in;
    QByteArray m_body;
    int m_status = 0;
    qint64 m_left = 0;  // of the declared body or of the current chunk
};

struct HttpPostResult {
    enum Kind { Answered, NotReached, TimedOut, TooLong, Malformed };
    Kind kind = NotReached;
    int status = 0;
    QByteArray body;
};

struct HttpPost {
    QUrl url;
    QByteArray userAgent;
    QByteArray contentType;
    QByteArray body;
    qint64 timeoutMs = 30000;
    qint64 maxReplyBody = 64 * 1024;
};

// Connects (a connection not reached is logged as every sender logs it), sends the request and
// reads the reply, all within timeoutMs; the connection is dropped when it ends.
HttpPostResult http_post(TcpControl& tcp, const HttpPost& request);

}  // namespace twpdial
