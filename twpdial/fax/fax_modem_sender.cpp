#include "twpdial/fax/fax_modem_sender.h"

#include "common/modcomm.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/delivery_queue.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/wait_seconds.h"
#include "twpdial/fax/efax_modem.h"
#include "twpdial/fax/fax_document.h"
#include "twpdial/fax/fax_run.h"
#include "twpdial/fax/fax_work_files.h"

#include <QCoreApplication>

namespace twpdial {

namespace {

// The longest a call is polled, and the longest while it is still being set up.
constexpr int kMaxPolls = 300;
constexpr int kMaxSetUpPolls = 70;
constexpr int kSettingUp = 6;
constexpr int kEnded = 16;
constexpr int kFaxDone = 18;
constexpr int kHangUpPolls = 10;

QString numbers(const FaxStatus& s)
{
    return QString::number(s.code) + QLatin1Char('.') + QString::number(s.error) + QLatin1Char('.')
        + QString::number(s.third);
}

// Where a device path given by the port table can go to efax as it is.
bool usable_device(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : path)
        if (c.unicode() < 32 || c.unicode() == 127)
            return false;
    return true;
}

class FaxModemRun : public FaxRun {
public:
    FaxModemRun(const CarrierRow& carrier, PassContext& pass, FaxModem& modem, int& lastStatus)
        : FaxRun(carrier, pass, QStringLiteral("SendFax"), QStringLiteral("Sending via Fax")), m_modem(modem),
          m_lastStatus(lastStatus)
    {
    }

protected:
    bool needsPageFolder() const override { return true; }

    Outcome deliver(const QueuedMessage& m, const RecipientRow& r, const QString& number, FaxWorkFiles& files) override
    {
        Q_UNUSED(m);
        Q_UNUSED(r);
        QString problem;
        const std::optional<QString> init = efax_init(m_init, &problem);
        const long port = twpdial::mdlRHSched::get_setting_long(QStringLiteral("connector"), QStringLiteral("port"));
        const QString device = port >= 1 && port <= common::modCOMM::PortCount ? common::modCOMM::PortPath(int(port))
                                                                               : QString();
        // The dispatcher calls no carrier whose init string efax cannot take (carrierProblem);
        // should one get here, it is not given to efax.
        if (!init) {
            detail(problem);
            return Outcome::NotDelivered;
        }
        if (!usable_device(device)) {
            detail(QStringLiteral("The fax modem's device \"%1\" of port %2 cannot be used").arg(device).arg(port));
            return Outcome::NotDelivered;
        }

        const QStringList pages = m_modem.convert(files.textFile(), files.pageFolder(), &problem);
        platform::do_events();
        if (pages.isEmpty()) {
            detail(problem);
            return Outcome::NotDelivered;
        }

        m_done = false;
        m_modem.onStatus = [&](const FaxStatus& s) {
            if (s.code != m_lastStatus) {
                m_lastStatus = s.code;
                detail(s.text);
            }
            if (s.code == kFaxDone)
                m_done = true;
        };
        m_modem.start({device, fax_class(m_carrier.tw_modem_settings), *init, number, pages});

        int polls = 0;
        FaxStatus s = m_modem.status();
        while (true) {
            twpdial::mdlRHSched::wait_seconds(1.0f);
            ++polls;
            s = m_modem.status();
            if (s.code == kEnded || polls > kMaxPolls || (s.code == kSettingUp && polls > kMaxSetUpPolls))
                break;
        }
        s = m_modem.status();
        if (s.error == 0 && m_done) {
            detail(QStringLiteral("Fax sent"));
            return Outcome::Delivered;
        }
        if (polls > kMaxSetUpPolls) {
            detail(QStringLiteral("Description: Could not connect - ") + numbers(s));
            m_modem.abort();
        } else {
            detail(QStringLiteral("Description: ") + s.description + QStringLiteral(" - ") + numbers(s));
        }
        return Outcome::NotDelivered;
    }

    // The line is hung up after every message, also when no call was made for it.
    void afterMessage(bool faxMade) override
    {
        Q_UNUSED(faxMade);
        status(QStringLiteral("Disconnecting"));
        detail(QStringLiteral("Hanging up modem"));
        const auto waitIdle = [&] {
            for (int i = 0; i < kHangUpPolls && m_modem.lineState() != 1; ++i)
                twpdial::mdlRHSched::wait_seconds(1.0f);
        };
        waitIdle();
        if (m_modem.lineState() != 1) {
            m_modem.abort();
            waitIdle();
        }
        // Whatever the modem did, nothing of this call may go on holding the line or the engine.
        m_modem.release();
        m_modem.onStatus = nullptr;
        detail(QStringLiteral("Modem hung up"));
    }

private:
    FaxModem& m_modem;
    int& m_lastStatus;
    bool m_done = false;  // the modem reported the fax done since this call was set up
};

}  // namespace

FaxModemSender::FaxModemSender(FaxModem* modem) : m_modem(modem) {}
FaxModemSender::~FaxModemSender()
{
    // The engine's own sender lives to the program's end; its modem's process and timer cannot be
    // let go once the application object is gone.
    if (!QCoreApplication::instance())
        (void)m_own.release();
}

FaxModem& FaxModemSender::modem()
{
    if (m_modem)
        return *m_modem;
    if (!m_own)
        m_own = std::make_unique<EfaxModem>();
    return *m_own;
}

QString FaxModemSender::carrierProblem(const CarrierRow& carrier, const PassContext&) const
{
    QString problem = fax_prefix_problem(
        twpdial::mdlRHSched::get_setting_text(QStringLiteral("connector"), QStringLiteral("dial_prefix")));
    if (problem.isEmpty())
        efax_init(carrier.tw_init_string, &problem);
    return problem;
}

void FaxModemSender::run(const CarrierRow& carrier, PassContext& pass)
{
    FaxModemRun(carrier, pass, modem(), m_status).run();
}

}  // namespace twpdial
