#pragma once
// The mail sender ("eml"): each due message of the carrier becomes one mail per packet, handed to
// the carrier's relay host (or the recipient's domain) in a session of its own on each host
// until one host takes it. The carrier's failure count rises for a run in which no server was
// reached.
#include "twpdial/engine/sender.h"

namespace twpdial {

class SmtpSender : public Sender {
public:
    // A sender address (the engine's, or the carrier's user name under the sender override) a
    // mail command cannot carry.
    QString carrierProblem(const CarrierRow& carrier, const PassContext& pass) const override;
    void run(const CarrierRow& carrier, PassContext& pass) override;
};

}  // namespace twpdial
