#pragma once
// The SNPP conversation (RFC 1861) on a connected TCP control: greeting, LOGI, RESE, one page
// transaction per packet (PAGE, then DATA with the text or MESS with it on one line, then SEND)
// and QUIT, with the reply judged after each step. The caller opens and closes the connection.
#include "twpdial/engine/wire_id.h"

#include <QString>

namespace twpdial {

class TcpLines;

// A packet's text on one line: characters outside 32..127 become blanks, runs of blanks fold to
// one, the ends are trimmed.
QString snpp_single_line(const QString& packet);

// The text block after DATA: line ends made CR LF, every line beginning with "." given another
// (so a lone "." line cannot end the text early and let the rest run as commands), then the
// closing CR LF "." CR LF.
QString snpp_data_block(const QString& packet);

struct SnppPacketResult {
    bool accepted = false;  // SEND answered 250, or 800 and above
    bool permanent_failure = false;  // 500, 550 or 554 to PAGE, the text or SEND
    bool stop_after_message = false;  // 400 to 499, or no reply / the connection gone
};

class SnppDialogue {
public:
    explicit SnppDialogue(TcpLines& lines) : m_lines(lines) {}

    // True for a 220 greeting.
    bool greet();
    // True when the log-on text was accepted (250); it never reaches the log.
    bool login(const WireId& password);
    void reset();
    SnppPacketResult sendPacket(const WireId& pagerId, const QString& text);
    void quit();

    // The code of the latest reply wait: a code, or 0 and below when none was read.
    qint32 lastReply() const { return m_last; }

private:
    qint32 command(const QByteArray& line, const QString& shown);
    // Judges a reply that was not the expected one.
    void judge(SnppPacketResult& r, bool atPage);

    TcpLines& m_lines;
    qint32 m_last = 0;
};

}  // namespace twpdial
