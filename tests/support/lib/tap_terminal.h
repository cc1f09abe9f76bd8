#pragma once
// A TAP paging terminal at the far end of a FakeModem call, written from the protocol itself and
// not from the engine's encoder: it asks for the id, takes the log-on, checks the framing, the
// length and the three-character checksum of every block, answers as scripted, and keeps the
// pages it accepted. Like a real terminal on a 7-bit line it sends with even parity in bit 7 and
// reads only the low seven bits of what it receives.
//
// The protocol as the terminal checks it:
//   - After the call is up the terminal answers a CR with "ID=" (a bare CR while it waits for the
//     log-on asks again). The log-on is ESC "PG1", the password if the terminal has one, CR; it
//     is accepted with ACK CR followed by ESC "[p" CR.
//   - A block is STX, text, then ETX (the last block of a page), US (the field goes on in the
//     next block) or ETB (the next block starts a new field), three checksum characters and CR. The checksum is the sum of every byte from
//     STX through ETX or US; its lowest 12 bits, four at a time from the highest, are each sent as
//     the character 0x30 + value. A block is at most 256 characters long.
//   - The first block of a page starts with the pager id and CR; the message field ends with CR
//     before ETX. Inside a field only printable characters (0x20..0x7E) and escapes (SUB and a
//     character from 0x40 to 0x5F, standing for the control character 0x40 lower) may appear.
//   - A block with a bad checksum is answered NAK CR whatever the script says. EOT CR ends the
//     session: the terminal says ESC EOT CR and hangs up.
#include "tests/support/lib/fake_modem.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace twtest {

class TapTerminal : public FakeModemFarEnd {
public:
    enum class Answer { Ack, Nak, Rs, Disconnect, Silent };

    struct Page {
        QByteArray pagerId;
        QByteArray message;  // the fields after the id, escapes undone, joined by CR
        int blocks = 0;
    };

    // Script.
    int idAfterCarriageReturns = 1;  // "ID=" after this many CRs of a call (0: on connect)
    QByteArray password;  // what the log-on must carry after "PG1"
    QList<Answer> logonAnswers;  // taken in turn, the last one repeats; empty: Ack
    QList<Answer> blockAnswers;  // one taken per block received; when empty: Ack
    bool messageSequences = true;  // the informative text lines real terminals send first
    bool hangUpAfterSignOff = true;

    // What happened.
    QList<Page> pages;  // accepted pages, in order
    QList<QByteArray> blocks;  // every block as received (7 bits), framing included
    QList<QByteArray> logons;  // every log-on line (ESC .. CR)
    QStringList violations;  // breaches of the protocol
    int calls = 0;
    int signOffs = 0;
    int idRequests = 0;

    void connected(FakeModem& modem) override;
    void received(FakeModem& modem, const QByteArray& bytes) override;
    void hungUp(FakeModem& modem) override;

    // The checksum characters of the bytes from STX through ETX or US (by the protocol's rule).
    static QByteArray checksumOf(const QByteArray& framed);
    // The byte with even parity in bit 7.
    static char withEvenParity(char c);

private:
    enum class State { AwaitId, AwaitLogon, Session, Closed };

    void take(FakeModem& modem, char c);
    void send(FakeModem& modem, const QByteArray& bytes);
    void askId(FakeModem& modem);
    void logon(FakeModem& modem);
    void block(FakeModem& modem);
    // Checks the text between STX and the end marker; appends its fields to the page in progress
    // (copies, so a refused block leaves the page as it was). False on a breach.
    bool parseBlock(const QByteArray& body, char marker, QList<QByteArray>& fields, bool& fieldOpen);
    Answer next(QList<Answer>& script, bool repeatLast);

    State m_state = State::AwaitId;
    int m_crs = 0;
    QByteArray m_line;  // log-on in progress
    QByteArray m_block;  // block in progress
    int m_trailer = -1;  // bytes still due after the end marker (-1: no end marker yet)
    bool m_eot = false;  // EOT seen, CR due
    QList<QByteArray> m_fields;  // fields of the page in progress
    bool m_fieldOpen = false;  // the last field goes on in the next block
    int m_pageBlocks = 0;
};

}  // namespace twtest
