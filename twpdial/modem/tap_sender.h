#pragma once
// The TAP sender: pages to paging carriers that take TAP over a dial-up modem. Its run is the
// common delivery run; this file gives the TAP steps: after the modem connection the log-on
// ("ID=", ESC "PG1" with the carrier's password when it asks for one, ACK and the ESC "[p"
// go-ahead), the escape of control characters in message texts, each packet as one transaction
// of up to 11 blocks with their replies (ACK, NAK repeated up to block_attempts sendings, RS a
// refusal for good, ESC EOT or 20 s of silence the end of the connection), and EOT CR as the
// sign-off before the hang-up.
#include "twpdial/engine/delivery_run.h"
#include "twpdial/modem/modem_connection.h"

namespace twpdial {

class TapProtocol final : public DeliveryProtocol {
public:
    TapProtocol(const CarrierRow& carrier, PassContext& pass);

    QString procedureName() const override { return QStringLiteral("SendTAP"); }
    QString protocolLine() const override { return QStringLiteral("Connect using TAP protocol"); }
    QString delaySetting() const override { return QStringLiteral("tap_message_delay"); }
    QString transparency(const QString& text) const override;
    bool keepsWithNext(QChar c) const override;
    QString packetProblem(const QString& pagerId, const QString& packet) const override;

    Connect connect() override;
    Packet deliverPacket(const QString& pagerId, const QString& text, UnitGate& gate) override;
    void signOff() override;
    void disconnect() override;

    // The log-on after the modem connection; true when the carrier took it.
    bool logOn();
    // The password the log-on carries (empty unless the carrier asks for one), or why it cannot.
    static WireId logOnPassword(const CarrierRow& carrier);

private:
    const CarrierRow& m_carrier;
    PassContext& m_pass;
    DeliveryQueue m_queue;
    ModemConnection m_modem;
    QString m_initString;  // the carrier's, or the one found for it during this run
};

// The sender the dispatcher calls for the protocol code "tap".
class TapSender final : public Sender {
public:
    QString carrierProblem(const CarrierRow& carrier, const PassContext& pass) const override;
    void run(const CarrierRow& carrier, PassContext& pass) override;
};

}  // namespace twpdial

namespace twpdial::frmRHSched {

// One TAP delivery run for the carrier.
void SendTAP(const twpdial::CarrierRow& carrier, twpdial::PassContext& pass);

}  // namespace twpdial::frmRHSched
