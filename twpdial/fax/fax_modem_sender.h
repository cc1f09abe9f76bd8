#pragma once
// The fax-modem sender ("fax"): each due message of the carrier becomes one fax call through the
// local fax modem. The call is polled once a second: it ends when the modem reports the end, after
// 300 polls, or after 70 polls while the call is still being set up; the line is then hung up.
#include "twpdial/engine/sender.h"

#include <memory>

namespace twpdial {

class FaxModem;

class FaxModemSender : public Sender {
public:
    // modem: the modem to use (the caller keeps it); none: efax and efix.
    explicit FaxModemSender(FaxModem* modem = nullptr);
    ~FaxModemSender() override;

    QString carrierProblem(const CarrierRow& carrier, const PassContext& pass) const override;
    void run(const CarrierRow& carrier, PassContext& pass) override;

    // The last status code the modem reported, kept from one call and run to the next so that a
    // status is logged only when it changes.
    int lastStatus() const { return m_status; }

private:
    FaxModem& modem();

    FaxModem* m_modem;
    std::unique_ptr<FaxModem> m_own;
    int m_status = 0;
};

}  // namespace twpdial
