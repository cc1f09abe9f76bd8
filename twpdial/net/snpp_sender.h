#pragma once
// The SNPP sender ("snp"): one connection to the carrier's paging server for the run (made again
// after the carrier's message limit, going on with the packet in hand), every due message of the
// carrier paged on it, the outcome of each written back. A run that delivers nothing counts as a
// failed run of the carrier, unless its messages all failed on their own before a connection
// was made (message_end.h).
#include "twpdial/engine/sender.h"

namespace twpdial {

class SnppSender : public Sender {
public:
    void run(const CarrierRow& carrier, PassContext& pass) override;
};

}  // namespace twpdial
