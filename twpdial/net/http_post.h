#pragma once
// One HTTP/1.1 POST over the engine's TCP control (plain or TLS from the first byte), read on the
// engine's own thread and bounded: a reply body may bring at most a given number of bytes, and
// the connection is dropped the moment a reply declares or sends more, so a gateway that answers
// with megabytes costs the engine no more than the bound. (A reader on another thread reads
// ahead of whoever would stop it; a reply in chunks declares no length to refuse it by.)
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace common {
class TcpControl;
}
namespace twpdial {

// The reply of one request, taken in as its bytes arrive: the status line (and any interim 1xx
// reply before it), the headers, then the body by its declared length, in chunks, or up to the
// end of the connection. Read as RFC 9112 has it, and no more leniently: a status of three digits
// from 100 to 599; a length of decimal digits alone, several only when they agree; chunk sizes
// of hexadecimal digits alone; "chunked" the last transfer coding and the only one (no other can
// be undone here), and none in an HTTP/1.0 reply; every line of the head ended by CR LF or LF
// alone, with no CR elsewhere in it, and every field line a name and a colon; every chunk-size
// line ended by CR LF; every number checked against the bound before it can overflow.
class HttpReplyReader {
public:
    enum class State { Reading, Done, TooLong, Malformed };

    explicit HttpReplyReader(qint64 maxBody) : m_max(maxBody) {}
    State feed(const QByteArray& bytes);
    // The connection ended: a body read up to its end is complete, any other is cut short.
    State finish();
    State state() const { return m_state; }
    // The final reply's status line and header fields are in (its body may not be).
    bool headRead() const { return m_headRead; }
    int status() const { return m_status; }
    const QByteArray& reason() const { return m_reason; }
    // The values of the final reply's fields of that name (lower case), joined by ", ".
    QByteArray header(const QByteArray& name) const;
    const QByteArray& body() const { return m_body; }
    // What was wrong with a Malformed reply.
    const QString& problem() const { return m_problem; }

private:
    enum class Part { Head, Body, ChunkSize, ChunkData, ChunkEnd };
    enum class Framing { Length, Chunked, UntilClose };
    void step();
    qsizetype headEnd();
    bool takeHead();
    bool takeFraming();
    bool hasField(const QByteArray& name) const;
    bool takeChunkSize(const QByteArray& line);
    bool addBody(const QByteArray& bytes);
    bool malformed(const QString& problem);

    qint64 m_max;
    State m_state = State::Reading;
    Part m_part = Part::Head;
    Framing m_framing = Framing::UntilClose;
    QByteArray m_in;
    qsizetype m_checked = 0;  // of m_in, the bytes of the head looked at
    qsizetype m_lineStart = 0;  // of m_in, where the head's line being looked at begins
    QByteArray m_body;
    QList<QByteArray> m_fields;  // of the final reply, folded lines joined
    bool m_headRead = false;
    int m_status = 0;
    bool m_http10 = false;
    QByteArray m_reason;
    QString m_problem;
    qint64 m_left = 0;  // of the declared body or of the current chunk
};

struct HttpPostResult {
    // Answered: a 2xx reply, read whole. Refused: a final reply outside 2xx, whose status line
    // and fields are all that is read of it.
    enum Kind { Answered, Refused, NotReached, TimedOut, TooLong, Malformed };
    Kind kind = NotReached;
    int status = 0;
    QByteArray reason;
    QByteArray location;  // of a Refused reply
    QByteArray body;
    QString problem;  // of a Malformed reply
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
// reads the reply, all within timeoutMs; the connection is dropped when it ends. The socket
// buffers no more than the bound of what has come and not been read.
HttpPostResult http_post(common::TcpControl& tcp, const HttpPost& request);

}  // namespace twpdial
