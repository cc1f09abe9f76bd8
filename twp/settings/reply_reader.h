#pragma once
// The reader of a server's greeting in the port scan: what has arrived is collected, and each line
// that ends (CR, LF or CR LF) is looked at from the front of the buffer:
//   - a line of at most three characters is dropped;
//   - a line whose first three characters lie from "200" to "999" (compared as text) ends the
//     reading with its code, unless a "-" follows them (a continuation line, dropped);
//   - a line beginning "+ok" or "+er" (any case) ends it with "+OK" or "+ERR".
// Any other first line stays where it is, so the reading waits for its time-out.
#include <QByteArray>
#include <QString>

namespace settings {

struct TcpReply {
    // The three-digit code; 0 when nothing ended the reading; -2 when the connection was gone.
    int code = 0;
    QString text;  // "+OK" or "+ERR" for such a line (code 0)

    bool operator==(const TcpReply&) const = default;
};

class ReplyReader {
public:
    // Adds arrived bytes and reads the lines they complete; true once the reading has ended.
    bool add(const QByteArray& bytes);
    bool finished() const { return m_finished; }
    const TcpReply& reply() const { return m_reply; }
    // What is waiting in the buffer (tests).
    const QByteArray& buffer() const { return m_buffer; }

private:
    // One look at the front line; true when something was dropped and the next line may be read.
    bool take_line();

    QByteArray m_buffer;
    TcpReply m_reply;
    bool m_finished = false;
};

}  // namespace settings
