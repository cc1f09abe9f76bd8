/*
 * Plays the answering side of a TAP call as a state machine fed one character at a time. received
 * strips bit 7 and hands each character to take, which goes from the id request through the log-on
 * to the session and gathers a line or block until it is complete. logon and block then record and
 * judge it, and take a scripted answer if it passes the first checks. Fields carry over from block
 * to block until the page is accepted or thrown away.
 */
#include "tests/support/lib/tap_terminal.h"

namespace twtest {

namespace {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char EOT = 0x04;
constexpr char ACK = 0x06;
constexpr char CR = 0x0D;
constexpr char NAK = 0x15;
constexpr char ETB = 0x17;
constexpr char SUB = 0x1A;
constexpr char ESC = 0x1B;
constexpr char RS = 0x1E;
constexpr char US = 0x1F;

constexpr int kMaxBlockLength = 256;

QString hex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ')); }

}  // namespace

// STX "A" ETX adds up to 0x02 + 0x41 + 0x03 = 0x46, sent as "046". Digits above 9 become the
// characters from ":" to "?", not letters.
QByteArray TapTerminal::checksumOf(const QByteArray& framed)
{
    int sum = 0;
    for (const char c : framed)
        sum += static_cast<unsigned char>(c);
    sum &= 0xFFF;
    QByteArray out;
    out += char(0x30 + ((sum >> 8) & 0xF));
    out += char(0x30 + ((sum >> 4) & 0xF));
    out += char(0x30 + (sum & 0xF));
    return out;
}

// "A" (0x41) has two one bits and stays as it is; "C" (0x43) has three and becomes 0xC3.
char TapTerminal::withEvenParity(char c)
{
    const auto v = static_cast<unsigned char>(c) & 0x7F;
    int ones = 0;
    for (unsigned bits = v; bits; bits >>= 1)
        ones += bits & 1;
    return char(ones % 2 ? v | 0x80 : v);
}

void TapTerminal::send(FakeModem& modem, const QByteArray& bytes)
{
    QByteArray line;
    for (const char c : bytes)
        line += withEvenParity(c);
    modem.sendToPort(line);
}

// Entries are taken off the test's own list, which therefore shows what is still to come.
TapTerminal::Answer TapTerminal::next(QList<Answer>& script, bool repeatLast)
{
    if (script.isEmpty())
        return Answer::Ack;
    if (repeatLast && script.size() == 1)
        return script.first();
    return script.takeFirst();
}

void TapTerminal::connected(FakeModem& modem)
{
    ++calls;
    m_state = State::AwaitId;
    m_crs = 0;
    if (idAfterCarriageReturns <= 0)
        askId(modem);
}

// Clears what belongs to one call. The recorded results, the counters and the rest of the scripts
// stay for the test and for a later call.
void TapTerminal::hungUp(FakeModem&)
{
    m_state = State::AwaitId;
    m_crs = 0;
    m_line.clear();
    m_block.clear();
    m_trailer = -1;
    m_eot = false;
    m_fields.clear();
    m_fieldOpen = false;
    m_pageBlocks = 0;
}

void TapTerminal::received(FakeModem& modem, const QByteArray& bytes)
{
    for (const char c : bytes)
        take(modem, char(static_cast<unsigned char>(c) & 0x7F));
}

void TapTerminal::askId(FakeModem& modem)
{
    ++idRequests;
    send(modem, "ID=");
    m_state = State::AwaitLogon;
}

void TapTerminal::take(FakeModem& modem, char c)
{
    switch (m_state) {
    case State::AwaitId:
        // Other characters are ignored and don't restart the count.
        if (c == CR && ++m_crs >= idAfterCarriageReturns)
            askId(modem);
        return;
    case State::AwaitLogon:
        // Until an ESC starts the log-on, anything but a CR is dropped as noise.
        if (m_line.isEmpty()) {
            if (c == CR)
                askId(modem);  // asked again
            else if (c == ESC)
                m_line += c;
            return;
        }
        m_line += c;
        if (c == CR) {
            // A refused log-on leaves the state at AwaitLogon, and with the line cleared the
            // caller can try again.
            logon(modem);
            m_line.clear();
        }
        return;
    case State::Session: break;
    case State::Closed: return;
    }

    // EOT counts as a sign-off just between blocks. The character after it is used up here whether
    // or not it is the CR.
    if (m_eot) {
        m_eot = false;
        if (c != CR) {
            violations << QStringLiteral("EOT not followed by CR");
            return;
        }
        ++signOffs;
        if (messageSequences)
            send(modem, "115 Goodbye\r");
        send(modem, QByteArray() + ESC + EOT + CR);
        // Set before hanging up: should that lead to hungUp, its reset to AwaitId must not be
        // overwritten.
        m_state = State::Closed;
        if (hangUpAfterSignOff)
            modem.farEndHangUp();
        return;
    }
    if (m_block.isEmpty()) {
        if (c == STX) {
            m_block += c;
            m_trailer = -1;
        } else if (c == EOT) {
            m_eot = true;
        } else if (c != CR) {
            violations << QStringLiteral("byte %1 outside a block").arg(int(c));
        }
        return;
    }
    m_block += c;
    if (m_trailer < 0) {
        // Markers are looked for until the first one is found; the four characters after it are
        // counted, not examined.
        if (c == ETX || c == US || c == ETB)
            m_trailer = 4;  // three checksum characters and CR
        else if (m_block.size() > 2 * kMaxBlockLength) {
            // The limit is twice the allowed length, so a block that is merely too long still
            // reaches its end and is reported with its size.
            violations << QStringLiteral("block without an end: %1").arg(hex(m_block.left(40)));
            m_block.clear();
        }
        return;
    }
    if (--m_trailer == 0)
        block(modem);
}

void TapTerminal::logon(FakeModem& modem)
{
    logons << m_line;
    // A line that differs is refused here and uses up no scripted answer.
    const QByteArray expected = QByteArray(1, ESC) + "PG1" + password + CR;
    if (m_line != expected) {
        violations << QStringLiteral("log-on %1, expected %2").arg(hex(m_line), hex(expected));
        send(modem, QByteArray() + NAK + CR);
        return;
    }
    switch (next(logonAnswers, true)) {
    case Answer::Ack:
        if (messageSequences)
            send(modem, "110 1.8\r");
        send(modem, QByteArray() + ACK + CR);
        send(modem, QByteArray() + ESC + "[p" + CR);
        m_state = State::Session;
        return;
    case Answer::Nak:
    // The state is unchanged, so another log-on may follow.
    case Answer::Rs: send(modem, QByteArray() + NAK + CR); return;
    case Answer::Disconnect:
        send(modem, QByteArray() + ESC + EOT + CR);
        m_state = State::Closed;
        modem.farEndHangUp();
        return;
    case Answer::Silent: return;
    }
}

// Splits the body at each CR and undoes the escapes. It goes on after a breach, so that one pass
// records the others too.
bool TapTerminal::parseBlock(const QByteArray& body, char marker, QList<QByteArray>& fields, bool& fieldOpen)
{
    // Takes the unfinished field back out to be continued: "HEL" US in one block and "LO" CR in
    // the next give the single field "HELLO".
    QByteArray current = fieldOpen && !fields.isEmpty() ? fields.takeLast() : QByteArray();
    bool ok = true;
    bool endedWithCr = false;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body.at(i);
        endedWithCr = false;
        if (c == CR) {
            fields << current;
            current.clear();
            endedWithCr = true;
        } else if (c == SUB) {
            const char e = i + 1 < body.size() ? body.at(i + 1) : '\0';
            // SUB "J" (0x4A) stands for 0x0A. A SUB at the end of the body gets '\0' and fails
            // here, so an escape can't be split between blocks.
            if (e < 0x40 || e > 0x5F) {
                violations << QStringLiteral("SUB not followed by an escaped character at %1").arg(i);
                ok = false;
            } else {
                current += char(e - 0x40);
                ++i;
            }
        } else if (c >= 0x20 && c <= 0x7E) {
            current += c;
        } else {
            violations << QStringLiteral("control character %1 inside a field").arg(int(c));
            ok = false;
        }
    }
    if (marker == ETX || marker == ETB) {
        // ETX ends the page, ETB a block that ends with a whole field.
        if (!endedWithCr) {
            violations << QStringLiteral("a block ended by %1 whose last field has no CR").arg(int(marker));
            ok = false;
        }
        fieldOpen = false;
        if (marker == ETX && (fields.size() < 2 || fields.first().isEmpty())) {
            violations << QStringLiteral("a page without a pager id and a message");
            ok = false;
        }
    } else {
        // Stored even when empty, since the next block takes the last field back to continue it.
        fields << current;
        fieldOpen = true;
    }
    return ok;
}

void TapTerminal::block(FakeModem& modem)
{
    const QByteArray raw = m_block;
    m_block.clear();
    m_trailer = -1;
    blocks << raw;

    // Behind the marker come three checksum characters and CR. STX "A" ETX "046" CR has 7 bytes,
    // so the marker is at index 2.
    const qsizetype end = raw.size() - 5;  // the end marker
    const QByteArray framed = raw.left(end + 1);
    const char marker = framed.back();
    // A wrong length or a missing CR is recorded but does not change the reply.
    if (raw.size() > kMaxBlockLength)
        violations << QStringLiteral("block of %1 characters").arg(raw.size());
    if (raw.back() != CR)
        violations << QStringLiteral("block not ended by CR");
    // Checked before parsing, so the page in progress is untouched and the block can be sent
    // again.
    if (checksumOf(framed) != raw.mid(end + 1, 3)) {
        violations << QStringLiteral("checksum %1, expected %2")
                          .arg(QString::fromLatin1(raw.mid(end + 1, 3)), QString::fromLatin1(checksumOf(framed)));
        send(modem, QByteArray() + NAK + CR);
        return;
    }

    // The copies replace the members on Ack alone; after a Nak, a repeated block doesn't add its
    // fields twice.
    QList<QByteArray> fields = m_fields;
    bool open = m_fieldOpen;
    const bool last = marker == ETX;
    const bool ok = parseBlock(framed.mid(1, framed.size() - 2), marker, fields, open);

    switch (next(blockAnswers, false)) {
    case Answer::Ack:
        // A malformed block is refused with RS even when the script says Ack, and the whole page
        // is dropped.
        if (!ok) {
            send(modem, QByteArray() + RS + CR);
            m_fields.clear();
            m_fieldOpen = false;
            m_pageBlocks = 0;
            return;
        }
        m_fields = fields;
        m_fieldOpen = open;
        ++m_pageBlocks;
        if (last) {
            // parseBlock has made sure of an id and at least one more field. Fields "555", "AB"
            // and "CD" give the id 555 and the message "AB" CR "CD".
            pages << Page{m_fields.first(), m_fields.mid(1).join(CR), m_pageBlocks};
            m_fields.clear();
            m_pageBlocks = 0;
            if (messageSequences)
                send(modem, "211 Page Accepted\r");
        }
        send(modem, QByteArray() + ACK + CR);
        return;
    case Answer::Nak: send(modem, QByteArray() + NAK + CR); return;
    case Answer::Rs:
        m_fields.clear();
        m_fieldOpen = false;
        m_pageBlocks = 0;
        if (messageSequences)
            send(modem, "213 Rejected\r");
        send(modem, QByteArray() + RS + CR);
        return;
    case Answer::Disconnect:
        send(modem, QByteArray() + ESC + EOT + CR);
        m_state = State::Closed;
        modem.farEndHangUp();
        return;
    case Answer::Silent: return;
    }
}

}  // namespace twtest
