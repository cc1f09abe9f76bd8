/*
 * Builds the call-input frame for one packet and judges what came back for it, with the checks
 * that decide beforehand whether an address or authentication code can be framed. Nothing here
 * keeps state: the transaction number passed to build_ucp_frame must be passed again to
 * judge_ucp_reply, since that is what ties a reply to its frame. Both directions share checksum(),
 * so sending and reading follow the same sum. The builder checks nothing itself; callers are
 * expected to have asked address_problem and authentication_problem first.
 */
#include "twpdial/modem/ucp_frame.h"

#include "platform/text/ansi_text.h"
#include "twpdial/engine/wire_id.h"

#include <QList>

namespace twpdial::ucp {

namespace {

// An empty text passes, so callers that need digits must check the length as well.
bool allDigits(QByteArrayView text)
{
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Pads but never shortens: 7 becomes "07", while 105 would stay three digits, so the caller
// reduces modulo 100 first.
QByteArray twoDigits(qint64 n) { return QByteArray::number(n).rightJustified(2, '0'); }

// A code outside the list gives an empty text, which judge_ucp_reply replaces with one that shows
// the code.
QString reasonFor(int code)
{
    switch (code) {
    case 1: return QStringLiteral("Checksum Error");
    case 2: return QStringLiteral("Syntax Error");
    case 3: return QStringLiteral("Operation not supported by system");
    case 4: return QStringLiteral("Operation not allowed");
    case 5: return QStringLiteral("Call barring active");
    case 6: return QStringLiteral("The carrier rejected the recipient's ID/PIN number");
    case 7: return QStringLiteral("Authentication failure");
    case 8: return QStringLiteral("Legitimisation code for all calls, failure");
    }
    return {};
}

}  // namespace

// Once address_problem() finds nothing, only digits, blanks and hyphens can be present, so
// dropping the latter two leaves 1 to 16 digits: "555-01 00" becomes "5550100".
std::optional<QString> address(const QString& raw)
{
    if (!address_problem(raw).isEmpty())
        return std::nullopt;
    QString digits = raw;
    digits.remove(QLatin1Char(' '));
    digits.remove(QLatin1Char('-'));
    return digits;
}

QString address_problem(const QString& raw)
{
    const QString frame = QStringLiteral("a UCP frame");
    qsizetype digits = 0;
    // Walking whole code points lets a refusal name a character beyond the 16-bit range as one,
    // not as half of a surrogate pair.
    for (const uint point : raw.toUcs4()) {
        if (point == ' ' || point == '-')
            continue;
        if (point < '0' || point > '9')
            return refused_identifier(QStringLiteral("number"), raw, char32_t(point), frame);
        ++digits;
    }
    // Only digits are counted, so a text of nothing but blanks and hyphens is refused here with a
    // count of 0.
    if (digits < 1 || digits > 16)
        return QStringLiteral("The number \"%1\" holds %2 digits, where %3 takes 1 to 16")
            .arg(raw)
            .arg(digits)
            .arg(frame);
    return {};
}

// Other characters are dropped without a complaint: "Ward 7, ext 204" gives "7204", and a name
// without digits gives an empty address field.
QString originator(const QString& senderText)
{
    QString digits;
    for (const QChar c : senderText)
        if (c >= u'0' && c <= u'9' && digits.size() < 16)
            digits += c;
    return digits;
}

bool valid_authentication(const QString& code)
{
    for (const QChar c : code)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString authentication_problem(const QString& code)
{
    // A secret: the reason names what it is, never a character of it.
    const QString frame = QStringLiteral("a UCP frame");
    const WireId wire = WireId::encodeSecret(QStringLiteral("authentication code"), code, frame);
    if (!wire.ok())
        return wire.problem();
    if (!valid_authentication(code))
        return QStringLiteral("The authentication code holds a character other than a digit, which %1 cannot carry")
            .arg(frame);
    return {};
}

QByteArray checksum(QByteArrayView summed)
{
    unsigned sum = 0;
    // The cast matters where char is signed: a byte above 127 would otherwise be added as a
    // negative number.
    for (const char c : summed)
        sum += static_cast<unsigned char>(c);
    // A sum of 300 leaves 44 and gives "2C"; a remainder of 5 is padded to "05".
    return QByteArray::number(sum % 256, 16).toUpper().rightJustified(2, '0');
}

QByteArray build_ucp_frame(const QString& packetText, const QString& recipientAddress, const QString& senderText,
                           qint64 authType, const QString& authPass, qint64 transactionNumber)
{
    const QByteArray amsg = platform::to_ansi(packetText).toHex().toUpper();
    // Without authentication the field is empty, but its slashes stay, so later fields keep their
    // positions.
    const QByteArray ac = authType == 1 ? platform::to_ansi(authPass) : QByteArray();
    const QByteArray body = "O/01/" + platform::to_ansi(recipientAddress) + '/'
        + platform::to_ansi(originator(senderText)) + '/' + ac + "/3/" + amsg + '/';
    // The 11 covers what lies outside body: two digits of TRN, five of LEN, a slash after each,
    // and the two checksum digits. For "Hi" to 5550100 with no originator or code, body is
    // "O/01/5550100///3/4869/", 22 characters, so LEN is "00033".
    const QByteArray len = QByteArray::number(body.size() + 11).rightJustified(5, '0');
    const QByteArray summed = twoDigits(transactionNumber % 100) + '/' + len + '/' + body;
    return STX + summed + checksum(summed) + ETX;
}

// The checks run from the frame's outline inward: markers, fields, checksum, then transaction
// number. A reply is thus never credited to another transaction on the strength of damaged bytes.
Judgement judge_ucp_reply(int waitResult, const QByteArray& reply, qint64 transactionNumber)
{
    Judgement j;
    if (waitResult != 1) {
        j.outcome = Outcome::NoReply;
        j.reason = QStringLiteral("No response from terminal");
        return j;
    }
    const Judgement bad{Outcome::BadReply, QStringLiteral("Unknown response from terminal"), {}, 0};
    // Bytes ahead of the STX are skipped, and the ETX is searched for only after it.
    const qsizetype stx = reply.indexOf(STX);
    if (stx < 0)
        return bad;
    const qsizetype etx = reply.indexOf(ETX, stx);
    if (etx < 0)
        return bad;
    const QByteArray inner = reply.mid(stx + 1, etx - stx - 1);
    const QList<QByteArray> f = inner.split('/');
    // TRN, LEN, R, 01, A, message, checksum; or TRN, LEN, R, 01, N, code, message, checksum.
    if (f.size() < 7 || f.at(2) != "R" || f.at(3) != "01")
        return bad;
    const bool ack = f.at(4) == "A" && f.size() == 7;
    const bool nack = f.at(4) == "N" && f.size() == 8;
    if (!ack && !nack)
        return bad;
    const QByteArray sum = f.last();
    // Leaving off the last two characters keeps the slash before the checksum in the sum, as in
    // the frame sent. Lower-case hex digits are accepted.
    if (sum.size() != 2 || sum.toUpper() != checksum(QByteArrayView(inner).first(inner.size() - 2)))
        return bad;
    if (f.at(0).size() != 2 || !allDigits(f.at(0)))
        return bad;
    // Only two digits travel, so frame 105 is answered by "05".
    if (f.at(0).toInt() != transactionNumber % 100) {
        j.outcome = Outcome::OtherTransaction;
        j.consumed = etx + 1;
        return j;
    }
    if (ack) {
        j.outcome = Outcome::Ack;
        return j;
    }
    j.errorCode = f.at(5);
    // A code that is not exactly two digits becomes -1 and lands in the default case.
    const int code = j.errorCode.size() == 2 && allDigits(j.errorCode) ? j.errorCode.toInt() : -1;
    j.reason = reasonFor(code);
    switch (code) {
    case 1: j.outcome = Outcome::RetryPacket; break;
    case 2:
    case 3:
    case 4:
    case 5: j.outcome = Outcome::MessageFailed; break;
    case 6: j.outcome = Outcome::RecipientRejected; break;
    case 7:
    case 8: j.outcome = Outcome::AccessDenied; break;
    default:
        j.outcome = Outcome::OtherCode;
        j.reason = QStringLiteral("Error code ") + QString::fromLatin1(j.errorCode);
        break;
    }
    return j;
}

}  // namespace twpdial::ucp
