/*
 * Delivers packets to a message centre over a dialled modem line, each as one self-contained frame
 * answered by one reply. SendUCP hands a UcpProtocol to DeliveryRun; deliverPacket then numbers
 * and builds a frame, sends it, and lets awaitReply collect bytes until ucp::judge_ucp_reply
 * reaches a verdict. The running number m_trn links the two halves, because a reply counts only
 * for the frame whose number it carries. The verdict is finally translated into the packet result
 * that the delivery run understands.
 */
#include "twpdial/modem/ucp_sender.h"

#include "common/modem_dialogue.h"
#include "platform/seams/clock.h"
#include "twpdial/engine/wire_id.h"

#include <QList>

namespace twpdial {

namespace {

void log(const QString& line) { ModemConnection::logDetail(line); }

// The frame as the byte trace shows it: the authentication code hidden, and with it the length
// and the checksum, from which the code's length and the sum of its digits would follow.
QByteArray traced(const QByteArray& frame)
{
    // The message text travels as hex and the addresses as digits, so no slash inside a value can
    // shift these positions.
    QList<QByteArray> fields = frame.split('/');
    // STX+TRN, LEN, O, 01, AdC, OAdC, AC, ..., checksum+ETX
    if (fields.size() <= 6 || fields.at(6).isEmpty())
        return frame;
    const QByteArray hidden = kHiddenSecret.toLatin1();
    fields[1] = hidden;
    fields[6] = hidden;
    QByteArray& last = fields.last();
    // The ETX shares the last field with the checksum, so it is put back to let the trace still
    // show where the frame ends.
    last = hidden + (last.endsWith(ucp::ETX) ? QByteArray(1, ucp::ETX) : QByteArray());
    return fields.join('/');
}

}  // namespace

// As the modem is built on the queue, the queue must be initialized first.
UcpProtocol::UcpProtocol(const CarrierRow& carrier, PassContext& pass)
    : m_carrier(carrier), m_pass(pass), m_queue(pass, procedureName()), m_modem(pass, m_queue),
      m_initString(carrier.tw_init_string)
{
    m_modem.setResetLine(QStringLiteral("modem reset"));
    m_modem.setStoreEmptyInit(true);
}

// Only the id can make a packet unfit here. deliverPacket() relies on this check having passed,
// since it takes the address without testing for none.
QString UcpProtocol::packetProblem(const QString& pagerId, const QString& packet) const
{
    Q_UNUSED(packet);
    return ucp::address_problem(pagerId);
}

DeliveryProtocol::Connect UcpProtocol::connect()
{
    // The dispatcher calls no carrier whose code a frame cannot carry (carrierProblem); should one
    // get here, no frame is ever built with it.
    if (m_carrier.tw_auth_type == 1 && !ucp::authentication_problem(m_carrier.tw_auth_pass).isEmpty()) {
        log(ucp::authentication_problem(m_carrier.tw_auth_pass));
        return Connect::Failed;
    }
    // There is no log-on step after the call: a connected modem is enough, because any
    // authentication code goes inside each frame.
    switch (m_modem.connectCarrier(m_carrier, m_initString)) {
    case ModemConnection::Result::PortUnavailable: return Connect::PortUnavailable;
    case ModemConnection::Result::Failed: return Connect::Failed;
    case ModemConnection::Result::Connected: break;
    }
    return Connect::Connected;
}

DeliveryProtocol::Packet UcpProtocol::deliverPacket(const QString& pagerId, const QString& text, UnitGate& gate)
{
    const QString address = *ucp::address(pagerId);
    // The name is cut before the originator's digits are picked from it, so digits beyond the cut
    // never reach the frame.
    const QString sender = m_pass.sender_name.left(kFromFieldSize);
    common::ModemDialogue& d = m_modem.dialogue();
    // The loop header does not count; only a checksum refusal from the centre uses up a try.
    for (long tries = 0; tries < m_pass.limits.packet_attempts;) {
        switch (gate.beforeUnit()) {
        case UnitGate::Go::Abandon: return Packet::Abandoned;
        case UnitGate::Go::Lost: return Packet::Lost;
        // A restored line needs no restart, because a frame depends on nothing sent before it; the
        // tries already used still count.
        case UnitGate::Go::Reconnected:
        case UnitGate::Go::Send: break;
        }
        // Every sending takes a fresh number, repeats included, so a late reply to the first
        // sending cannot be taken for the answer to the second.
        const qint64 trn = ++m_trn;
        const QByteArray frame = ucp::build_ucp_frame(text, address, sender, m_carrier.tw_auth_type,
                                                      m_carrier.tw_auth_pass, trn);
        log(QStringLiteral("Sending packet"));
        d.SendToModem(frame, true, traced(frame));
        const ucp::Judgement j = awaitReply(trn);
        if (j.outcome == ucp::Outcome::Ack) {
            log(QStringLiteral("Packet sent successfully"));
            return Packet::Delivered;
        }
        if (!j.reason.isEmpty())
            log(j.reason);
        log(QStringLiteral("Error sending packet"));
        // The continue belongs to the for loop and sends the packet again. Silence, an unreadable
        // reply, or a refusal with code 02 to 05 or an unlisted one ends the packet at once, even
        // with tries left.
        switch (j.outcome) {
        case ucp::Outcome::RetryPacket: ++tries; continue;
        case ucp::Outcome::RecipientRejected: return Packet::Rejected;
        case ucp::Outcome::AccessDenied: return Packet::AccessDenied;
        default: return Packet::GaveUp;
        }
    }
    return Packet::GaveUp;
}

ucp::Judgement UcpProtocol::awaitReply(qint64 trn)
{
    common::ModemDialogue& d = m_modem.dialogue();
    // One limit of 30 seconds covers the whole wait, so passing over replies to other frames does
    // not extend it. A monotonic clock keeps changes to the system time out of it.
    const qint64 deadline = platform::clock().monotonicMs() + 30 * 1000;
    for (;;) {
        const qint64 left = deadline - platform::clock().monotonicMs();
        const int result = left > 0 ? [&] {
            d.ClearWaitTriggers();
            d.SetWaitTrigger(QByteArray(1, ucp::ETX), common::ModemDialogue::AnswerEnd::Trigger);
            // Rounding up avoids a wait of 0 seconds: 1 ms left still waits 1 second, and 29,500
            // ms wait 30. Once nothing is left, the result 0 is judged as no reply.
            return d.WaitForData(int((left + 999) / 1000), true, false);
        }()
                                    : 0;
        ucp::Judgement j = ucp::judge_ucp_reply(result, d.receive_buffer(), trn);
        if (j.outcome != ucp::Outcome::OtherTransaction)
            return j;
        // A late answer to an earlier frame never confirms this one.
        d.receive_buffer().remove(0, j.consumed);
    }
}

void UcpProtocol::disconnect() { m_modem.hangUp(true); }

QString UcpSender::carrierProblem(const CarrierRow& carrier, const PassContext&) const
{
    const QString problem = ModemConnection::dialledCarrierProblem(carrier);
    // Authentication is judged only for type 1, as a frame leaves the code out for any other type.
    if (!problem.isEmpty() || carrier.tw_auth_type != 1)
        return problem;
    return ucp::authentication_problem(carrier.tw_auth_pass);
}

void UcpSender::run(const CarrierRow& carrier, PassContext& pass) { twpdial::frmRHSched::SendUCP(carrier, pass); }

}  // namespace twpdial

namespace twpdial::frmRHSched {

void SendUCP(const twpdial::CarrierRow& carrier, twpdial::PassContext& pass)
{
    // A new protocol object for each run means a new dialogue and queue; it refers to carrier and
    // pass, which must outlast the run.
    twpdial::UcpProtocol protocol(carrier, pass);
    twpdial::DeliveryRun(protocol, carrier, pass).run();
}

}  // namespace twpdial::frmRHSched
