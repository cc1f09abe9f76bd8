#pragma once
// The line procedures of the SMTP and SNPP senders over the engine's TCP control: send a command,
// wait for the numbered reply (one or more lines, each beginning with a three-character code, a
// "-" after the code marking a continuation line) and return its code, read what has arrived, and
// the SMTP transparency step for a message body.
//
// Reply results: the final line's code (the value of its leading digits); -1 when the
// connection stayed up but no final line came within the time-out; -2 when the connection was
// gone at the end of the wait; 0 when the wait itself failed. Only lines whose first three
// characters lie from "200" to "999" (compared as text) are taken; anything else waits to be
// completed until the time-out.
//
// The wait looks again as soon as data arrives and at least every 0.1 s, for Timeout seconds,
// through the engine's waits, so events keep flowing. It returns as soon as the final line and its
// line end are in; a final line without its line end waits at most half a second more for it. One
// reply may bring at most kMaxReplyBytes: a peer that sends more is cut
// off (the connection is dropped and the result is -2), so a broken or hostile server cannot make
// the engine hold an endless reply.
//
// Bytes map to characters one to one through the single-byte code page (platform/text/ansi_text.h).
// At log level 2 every line received ("Received:") and sent ("Sent:") is traced; of one reply the
// log keeps a bounded part (common/log_excerpt.h).
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace common {
class TcpControl;
}
namespace twpdial {

inline constexpr qint64 kMaxReplyBytes = 64 * 1024;

class TcpLines {
public:
    explicit TcpLines(common::TcpControl& control, qint64 maxReplyBytes = kMaxReplyBytes)
        : m_control(control), m_max(maxReplyBytes)
    {
    }

    qint32 GetTCPResponse(qint32 Timeout);
    // FullText receives every continuation line once, in order, with its line end, then the final
    // line and whatever arrived after it.
    qint32 GetTCPResponseAndText(qint32 Timeout, QString& FullText);
    // Everything that has arrived (at most kMaxReplyBytes); empty when nothing has or the read
    // fails.
    QString GetTCPData();
    // Sends the text as given (the caller supplies the line ends) after dropping unread data;
    // failures are logged only. A text holding a character the code page lacks is never sent
    // altered: nothing is sent, the line is logged and the result is false. Identifiers reach
    // the line through WireId (twpdial/engine/wire_id.h), which refuses them before.
    bool SendTCPData(const QString& dataout);
    // The same, tracing shownAs in place of the text: for secrets (log-on data), which never
    // reach the log.
    bool SendTCPData(const QString& dataout, const QString& shownAs);
    // Bytes the caller made by its protocol's rule (a message text in its mapping, an identifier
    // through WireId), traced as shownAs.
    void SendTCPBytes(const QByteArray& bytes, const QString& shownAs);
    // Waits while the connection is being made or encrypted (states 4 to 6), at most Timeout
    // seconds; the state it is in then.
    int WaitForConnection(qint32 Timeout);

private:
    qint32 replyWait(qint32 Timeout, QString* fullText);
    // Appends what has arrived to buffer; false when this reply grew beyond the limit.
    bool readInto(QString& buffer, qint64& total);
    // Reads on until buffer holds a line end, at most half a second; false when the reply grew
    // beyond the limit.
    bool awaitLineEnd(QString& buffer, qint64& total);

    common::TcpControl& m_control;
    qint64 m_max;
};

// The position of the end of the first line (its last line-end character), or -1: the first
// carriage return, or the line feed right after it; without a carriage return the first line feed.
qsizetype line_end(const QString& buffer);

}  // namespace twpdial

namespace twpdial::frmRHSched {

// SMTP transparency: every line of iBody that begins with "." gets another "." in front (a line
// begins at the start and after each CR LF pair). iBody is left holding the result, which is also
// returned; nothing else changes.
QString DataFormat(QString& iBody);

}  // namespace twpdial::frmRHSched
