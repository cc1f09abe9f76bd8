#pragma once
// The UCP sender: packets to a carrier's message centre as UCP operation 01 frames over a dial-up
// modem. Its run is the common delivery run; this file gives the UCP steps: the modem connection
// (reset with DTR drop, the init string with "(auto)" found and stored, the dial), one frame per
// packet try with exactly one outstanding, the reply judged by ucp_frame.h, and the DTR/"ATH0"
// hang-up. The transaction numbers run on over the whole run, across reconnections.
//
// A failed first connection counts as a failed run of the carrier (its count rises, its pending
// messages wait the retry interval); a refusal for authentication (NACK 07, 08) ends the run
// after the message in hand and counts likewise, leaving the other messages' last tries alone.
#include "twpdial/engine/delivery_run.h"
#include "twpdial/modem/modem_connection.h"
#include "twpdial/modem/ucp_frame.h"

namespace twpdial {

class UcpProtocol final : public DeliveryProtocol {
public:
    UcpProtocol(const CarrierRow& carrier, PassContext& pass);

    QString procedureName() const override { return QStringLiteral("SendUCP"); }
    QString protocolLine() const override { return QStringLiteral("Connect using UCP protocol"); }
    QString delaySetting() const override { return QStringLiteral("ucp_message_delay"); }
    QString packetProblem(const QString& pagerId, const QString& packet) const override;
    bool failedConnectionCounts() const override { return true; }

    Connect connect() override;
    Packet deliverPacket(const QString& pagerId, const QString& text, UnitGate& gate) override;
    void disconnect() override;

    qint64 transactions() const { return m_trn; }

private:
    // Waits up to 30 s for this frame's reply, passing over replies to other frames.
    ucp::Judgement awaitReply(qint64 trn);

    const CarrierRow& m_carrier;
    PassContext& m_pass;
    DeliveryQueue m_queue;
    ModemConnection m_modem;
    QString m_initString;
    qint64 m_trn = 0;
};

class UcpSender final : public Sender {
public:
    QString carrierProblem(const CarrierRow& carrier, const PassContext& pass) const override;
    void run(const CarrierRow& carrier, PassContext& pass) override;
};

}  // namespace twpdial

namespace twpdial::frmRHSched {

// One UCP delivery run for the carrier.
void SendUCP(const twpdial::CarrierRow& carrier, twpdial::PassContext& pass);

}  // namespace twpdial::frmRHSched
