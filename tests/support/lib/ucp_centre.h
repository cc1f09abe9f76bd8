#pragma once
// A UCP message centre at the far end of a fake modem's call, with its own reading of the EMI/UCP
// standard for operation 01 (call input): each frame is checked for its field count, LEN,
// checksum, O/R and OT, AdC and OAdC (numeric, at most 16), AC (numeric, 4 to 16, or empty), MT
// and AMsg (hex pairs). A frame that fails a check is recorded as a violation and answered with a
// NACK (01 for the checksum, 02 otherwise); an accepted frame is recorded and answered as
// scripted. Answers carry their own correct LEN and checksum and the frame's TRN.
#include "tests/support/lib/fake_modem.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace twtest {

class UcpCentre : public FakeModemFarEnd {
public:
    struct Answer {
        enum Kind { Ack, Nack, Silence, Stray, OtherTrn };
        Kind kind = Ack;
        int code = 0;  // Nack: the error code
        QByteArray bytes;  // Stray: sent before an ACK

        static Answer ack() { return {}; }
        static Answer nack(int code) { return {Nack, code, {}}; }
        static Answer silence() { return {Silence, 0, {}}; }
        static Answer stray(const QByteArray& bytes) { return {Stray, 0, bytes}; }
        // An ACK carrying the TRN of the frame before (a late answer), and nothing more.
        static Answer otherTrn() { return {OtherTrn, 0, {}}; }
    };
    struct Frame {
        int trn = 0;
        QByteArray adc;
        QByteArray oadc;
        QByteArray ac;
        QByteArray text;  // AMsg decoded
        QByteArray raw;  // STX to ETX
    };

    // Used in turn, the last one repeats.
    void script(QList<Answer> answers)
    {
        m_answers = std::move(answers);
        m_used = 0;
    }

    void received(FakeModem& modem, const QByteArray& bytes) override;
    void hungUp(FakeModem& modem) override;

    QList<Frame> frames;  // accepted, in order
    QStringList violations;  // what was wrong with a frame refused
    int calls = 0;  // hang-ups seen

    // The centre's own encoding of a result frame (TRN, "R", "01", then the fields given).
    static QByteArray result(int trn, const QByteArray& tail);

private:
    void frame(FakeModem& modem, const QByteArray& inner);

    QByteArray m_pending;
    QList<Answer> m_answers;
    int m_used = 0;
};

}  // namespace twtest
