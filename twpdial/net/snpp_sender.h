#pragma once
// The SNPP sender ("snp"): one connection to the carrier's paging server for the run (made again
// after the carrier's message limit, going on with the packet in hand), every due message of the
// carrier paged on it, the outcome of each written back. A run that delivers nothing counts as a
// failed run of the carrier.
#include "twpdial/engine/sender.h"

namespace twpdial {

class SnppSender : public Sender {
public:
    // A password the LOGI command cannot carry.
    QString carrierProblem(const CarrierRow& carrier, const PassContext& pass) const override;
    void run(const CarrierRow& carrier, PassContext& pass) override;
};

}  // namespace twpdial
