#include "twpdial/fax/fax_service_sender.h"

#include "platform/seams/wait.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/fax/fax_document.h"
#include "twpdial/fax/fax_run.h"
#include "twpdial/fax/fax_service.h"
#include "twpdial/fax/fax_work_files.h"
#include "twpdial/fax/sendfax_service.h"

namespace twpdial {

namespace {

class FaxServiceRun : public FaxRun {
public:
    FaxServiceRun(const CarrierRow& carrier, PassContext& pass, FaxService& service)
        : FaxRun(carrier, pass, QStringLiteral("SendFaxSrv"), QStringLiteral("Sending via fax server")),
          m_service(service)
    {
    }

protected:
    Outcome deliver(const QueuedMessage& m, const RecipientRow& r, const QString& number, FaxWorkFiles& files) override
    {
        Q_UNUSED(m);
        detail(QStringLiteral("Sending Fax"));
        FaxJob job;
        job.server = trim_blanks(m_carrier.tw_phone_number);
        job.number = number;
        job.name = fax_client_name(r.full_name);
        job.document = files.textFile();
        platform::do_events();
        const FaxService::Result result = m_service.submit(job);
        platform::do_events();
        switch (result.outcome) {
        case FaxService::Outcome::NotInstalled:
            general(QStringLiteral("Fax service not installed"));
            return Outcome::Stop;
        case FaxService::Outcome::Submitted:
            if (!result.jobId.isEmpty()) {
                detail(QStringLiteral("Fax sent to fax server (no further tracking info available)"));
                platform::do_events();
                return Outcome::Delivered;
            }
            break;
        case FaxService::Outcome::Refused: break;
        }
        if (!result.detail.isEmpty())
            detail(QStringLiteral("Fax client: ") + result.detail);
        detail(QStringLiteral("Unable to send to the fax server"));
        return Outcome::NotDelivered;
    }

    void afterMessage(bool faxMade) override
    {
        if (faxMade)
            status(QStringLiteral("Disconnecting"));
    }

private:
    FaxService& m_service;
};

}  // namespace

FaxServiceSender::FaxServiceSender(FaxService* service) : m_service(service) {}
FaxServiceSender::~FaxServiceSender() = default;

QString FaxServiceSender::carrierProblem(const CarrierRow& carrier, const PassContext&) const
{
    Q_UNUSED(carrier);
    return fax_prefix_problem(
        twpdial::mdlRHSched::get_setting_text(QStringLiteral("connector"), QStringLiteral("dial_prefix")));
}

void FaxServiceSender::run(const CarrierRow& carrier, PassContext& pass)
{
    if (!m_service && !m_own)
        m_own = std::make_unique<SendfaxService>();
    FaxServiceRun(carrier, pass, m_service ? *m_service : *m_own).run();
}

}  // namespace twpdial
