/*
 * Plays the receiving side of a UCP call: bytes from the modem are gathered until a whole STX to
 * ETX frame is there, the frame is checked field by field, and the reply goes back through the
 * same modem. Only a frame that passes the checks is stored and takes the next scripted answer.
 * Stored frames, violations and the place in the script carry over from call to call, while
 * half-received bytes do not.
 */
#include "tests/support/lib/ucp_centre.h"

namespace twtest {

namespace {

constexpr char STX = 2;
constexpr char ETX = 3;

// True for an empty string too, so a field that must not be empty needs its own test.
bool numeric(const QByteArray& s)
{
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The byte values added up modulo 256, as two upper-case hex digits: a total of 266 leaves 10 and
// gives "0A".
QByteArray sum(const QByteArray& s)
{
    unsigned total = 0;
    for (const char c : s)
        total += static_cast<unsigned char>(c);
    return QByteArray::number(total % 256, 16).toUpper().rightJustified(2, '0');
}

}  // namespace

QByteArray UcpCentre::result(int trn, const QByteArray& tail)
{
    const QByteArray rest = "/R/01/" + tail + '/';
    const QByteArray trnText = QByteArray::number(trn % 100).rightJustified(2, '0');
    // LEN counts what stands between STX and ETX, so also itself and the two checksum digits not
    // yet added: trn 7 with the tail "N/02/" gives 2 + 1 + 5 + 12 + 2 = 22, sent as 00022.
    const int length = int(trnText.size() + 1 + 5 + rest.size() + 2);
    const QByteArray summed = trnText + '/' + QByteArray::number(length).rightJustified(5, '0') + rest;
    return STX + summed + sum(summed) + ETX;
}

void UcpCentre::received(FakeModem& modem, const QByteArray& bytes)
{
    m_pending += bytes;
    for (;;) {
        const qsizetype stx = m_pending.indexOf(STX);
        if (stx < 0) {
            m_pending.clear();
            return;
        }
        const qsizetype etx = m_pending.indexOf(ETX, stx);
        if (etx < 0) {
            // Keeps the unfinished frame from its STX on, for the next bytes to complete.
            m_pending.remove(0, stx);
            return;
        }
        const QByteArray inner = m_pending.mid(stx + 1, etx - stx - 1);
        m_pending.remove(0, etx + 1);
        frame(modem, inner);
    }
}

void UcpCentre::hungUp(FakeModem& modem)
{
    Q_UNUSED(modem);
    ++calls;
    m_pending.clear();
}

void UcpCentre::frame(FakeModem& modem, const QByteArray& inner)
{
    const QList<QByteArray> f = inner.split('/');
    const int trn = f.isEmpty() ? 0 : f.at(0).toInt();
    auto refuse = [&](const QString& why, int code) {
        violations << why;
        modem.sendToPort(result(trn, "N/" + QByteArray::number(code).rightJustified(2, '0') + '/'));
    };
    // TRN, LEN, O/R, OT, AdC, OAdC, AC, MT, AMsg, checksum.
    if (f.size() != 10)
        return refuse(QStringLiteral("field count %1").arg(f.size()), 2);
    if (f.at(0).size() != 2 || !numeric(f.at(0)))
        return refuse(QStringLiteral("TRN"), 2);
    if (f.at(1).size() != 5 || !numeric(f.at(1)) || f.at(1).toInt() != inner.size())
        return refuse(QStringLiteral("LEN"), 2);
    // The sum covers all that comes before its own two digits, the last slash included.
    if (f.at(9) != sum(inner.left(inner.size() - 2)))
        return refuse(QStringLiteral("checksum"), 1);
    if (f.at(2) != "O" || f.at(3) != "01")
        return refuse(QStringLiteral("not operation 01"), 2);
    if (f.at(4).isEmpty() || f.at(4).size() > 16 || !numeric(f.at(4)))
        return refuse(QStringLiteral("AdC"), 2);
    if (f.at(5).size() > 16 || !numeric(f.at(5)))
        return refuse(QStringLiteral("OAdC"), 2);
    if (!f.at(6).isEmpty() && (f.at(6).size() < 4 || f.at(6).size() > 16 || !numeric(f.at(6))))
        return refuse(QStringLiteral("AC"), 2);
    if (f.at(7) != "3")
        return refuse(QStringLiteral("MT"), 2);
    const QByteArray amsg = f.at(8);
    bool hex = amsg.size() % 2 == 0;
    for (const char c : amsg)
        hex = hex && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    if (!hex)
        return refuse(QStringLiteral("AMsg"), 2);

    frames.append({trn, f.at(4), f.at(5), f.at(6), QByteArray::fromHex(amsg), STX + inner + ETX});
    // Refused frames do not get this far and use up no answer: with {nack(4), ack()} the first
    // accepted frame gets the NACK, the later ones the ACK.
    const Answer a = m_answers.isEmpty() ? Answer::ack() : m_answers.at(qMin(qsizetype(m_used), m_answers.size() - 1));
    ++m_used;
    const QByteArray ackTail = "A/" + f.at(4) + ":051224090000";
    switch (a.kind) {
    case Answer::Ack: modem.sendToPort(result(trn, ackTail)); break;
    case Answer::Nack:
        modem.sendToPort(result(trn, "N/" + QByteArray::number(a.code).rightJustified(2, '0') + '/'));
        break;
    case Answer::Silence: break;
    case Answer::Stray: modem.sendToPort(a.bytes + result(trn, ackTail)); break;
    // Adding 99 is one less modulo 100: TRN 05 is answered as 04, and 00 as 99.
    case Answer::OtherTrn: modem.sendToPort(result(trn + 99, ackTail)); break;
    }
}

}  // namespace twtest
