#pragma once
// The UCP operation 01 (call input) frame the engine sends for one packet, and the reading of the
// message centre's reply. Pure functions: no port, no database.
//
// Frame: STX, TRN "/" LEN "/" "O/01/" AdC "/" OAdC "/" AC "/" "3/" AMsg "/" checksum, ETX. TRN is
// the transaction number modulo 100 in two digits; LEN the count of characters between STX and
// ETX in five digits; AMsg every character of the text as two upper-case hex digits of its byte
// in the single-byte code page (a character the code page lacks goes as "?"); the checksum the
// sum of the bytes from TRN through the "/" before it, modulo 256, in two upper-case hex digits.
//
// A reply is read from its STX by its fields: TRN "/" LEN "/" "R" "/" "01" "/" then "A" "/" system
// message, or "N" "/" error code "/" system message, then "/" checksum and ETX. It answers the
// frame only when it is a result of operation 01 with that frame's TRN and a correct checksum.
#include <QByteArray>
#include <QString>
#include <optional>

namespace twpdial::ucp {

inline constexpr char STX = 2;
inline constexpr char ETX = 3;

// The recipient's address as the centre takes it: blanks and hyphens dropped as formatting, then
// 1 to 16 digits; none for anything else.
std::optional<QString> address(const QString& raw);
// Why raw is no such address (an empty text when it is): the first character refused, or the
// count of digits.
QString address_problem(const QString& raw);
// The originator's address: the digits of the sender text, at most 16 of them.
QString originator(const QString& senderText);
// An authentication code that can be framed: empty or digits only.
bool valid_authentication(const QString& code);
// Why a code cannot be framed (an empty text when it can), without showing any of it.
QString authentication_problem(const QString& code);

// The two checksum digits of the bytes given.
QByteArray checksum(QByteArrayView summed);

QByteArray build_ucp_frame(const QString& packetText, const QString& recipientAddress, const QString& senderText,
                           qint64 authType, const QString& authPass, qint64 transactionNumber);

enum class Outcome {
    Ack,
    RetryPacket,  // NACK 01
    MessageFailed,  // NACK 02 to 05
    RecipientRejected,  // NACK 06
    AccessDenied,  // NACK 07, 08
    OtherCode,  // a NACK with any other code: the packet's tries end
    BadReply,  // an ETX came, but no readable result for this frame
    NoReply,  // no ETX in time
    OtherTransaction,  // a readable result for another frame: passed over, the wait goes on
};

struct Judgement {
    Outcome outcome = Outcome::NoReply;
    QString reason;  // logged before "Error sending packet"; empty for an ACK
    QByteArray errorCode;  // the NACK's code as sent
    qsizetype consumed = 0;  // OtherTransaction: the bytes up to and with that reply's ETX
};

// waitResult: the wait's result (1 once an ETX arrived); reply: what arrived since the frame was
// sent; transactionNumber: the frame's.
Judgement judge_ucp_reply(int waitResult, const QByteArray& reply, qint64 transactionNumber);

}  // namespace twpdial::ucp
