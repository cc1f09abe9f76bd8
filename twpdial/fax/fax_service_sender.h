#pragma once
// The fax-service sender ("fxs"): each due message of the carrier is handed as a text document
// to the system's fax service, on the server the carrier names (none: this machine's), and counts
// as delivered once the service has taken it as a job; nothing is learnt of the job after that.
#include "twpdial/engine/sender.h"

#include <memory>

namespace twpdial {

class FaxService;

class FaxServiceSender : public Sender {
public:
    // service: the service to use (the caller keeps it); none: the sendfax client.
    explicit FaxServiceSender(FaxService* service = nullptr);
    ~FaxServiceSender() override;

    QString carrierProblem(const CarrierRow& carrier, const PassContext& pass) const override;
    void run(const CarrierRow& carrier, PassContext& pass) override;

private:
    FaxService* m_service;
    std::unique_ptr<FaxService> m_own;
};

}  // namespace twpdial
