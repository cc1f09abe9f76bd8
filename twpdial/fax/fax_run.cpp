#include "twpdial/fax/fax_run.h"

#include "common/modem_port.h"
#include "platform/ipc/main_window_client.h"
#include "platform/ipc/record.h"
#include "platform/seams/clock.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/engine_text.h"
#include "twpdial/engine/error_policy.h"
#include "twpdial/engine/message_end.h"
#include "twpdial/engine/run_report.h"
#include "twpdial/engine/status_lines.h"
#include "twpdial/fax/fax_document.h"
#include "twpdial/fax/fax_work_files.h"

namespace twpdial {

FaxRun::FaxRun(const CarrierRow& carrier, PassContext& pass, const QString& procedure, QString protocolLine)
    : m_carrier(carrier), m_pass(pass), m_queue(pass, procedure), m_protocolLine(std::move(protocolLine))
{
}

void FaxRun::detail(const QString& line) { report::detail(line); }

void FaxRun::general(const QString& line)
{
    twpdial::frmRHSched::LogIt(QStringLiteral("general"), QStringLiteral("monitor/disk/message"),
                               QStringLiteral("general"), line);
}

void FaxRun::status(const QString& text) { report::status(m_queue.procedure(), text); }

bool FaxRun::mainWindowExists() { return report::mainWindowExists(m_queue.procedure()); }

void FaxRun::run()
{
    detail(QString(40, u'='));
    detail(QStringLiteral("Start connection to carrier: ") + m_pass.carrier_name);
    detail(m_protocolLine);

    // The fax programs open the modem themselves; the engine's own hold on the port must go.
    if (m_pass.port_open) {
        m_pass.connections().modemPort(m_pass.port_number).CommClose();
        m_pass.port_open = false;
        platform::do_events();
    }

    m_init = m_carrier.tw_init_string;
    if (m_init == QLatin1String("(auto)")) {
        m_init = QStringLiteral("ATZ");
        m_queue.storeInitString(m_init);
    }

    std::optional<QueuedMessage> message = m_queue.nextDue();
    while (message) {
        if (!takeUp(*message))
            return;
        if (!mainWindowExists())
            return;
        message = m_queue.nextDue();
        platform::do_events();
    }
}

bool FaxRun::takeUp(const QueuedMessage& m)
{
    const std::optional<RecipientRow> found = m_queue.recipient(m.recipient);
    if (!found) {
        m_queue.recordNoRecipient(m);
        afterMessage(false);
        return true;
    }
    const RecipientRow& r = *found;
    status(QStringLiteral("Sending fax to\r\n") + r.full_name);
    m_queue.storeSender(m.id, m_pass.sender_name);
    const QString from = m_pass.sender_name.left(kFromFieldSize);
    detail(QString(40, u'-'));
    detail(QStringLiteral("Working on message to: ") + r.full_name + QStringLiteral(" from: ") + from);
    detail(QStringLiteral("Formatting message"));

    FaxDocumentInput in;
    const QString file = template_file(twpdial::mdlRHSched::state().global_db_folder, r.name, r.carrier);
    in.layout = file.isEmpty() ? QString() : twpdial::frmRHSched::GetTemplate(file);
    in.sendSubject = r.send_subject;
    in.dropControl = r.drop_control;
    in.subjectDelimiter = twpdial::mdlRHSched::get_setting_text(QStringLiteral("connector"),
                                                                QStringLiteral("subject_delimiter"));
    in.subjectSearch = DeliveryQueue::connectorLong(QStringLiteral("subject_search_length"));
    in.carrierMax = m_carrier.tw_maxchars;
    in.recipientMax = r.maxchars;
    const QString pin = r.ad_hoc ? m.pin : r.id;
    in.macros.message = m.message;
    in.macros.sender = m_pass.sender_name;
    in.macros.recipient = r.name;
    in.macros.pin = pin;
    in.macros.fullName = r.full_name;
    in.macros.comment1 = r.extra1;
    in.macros.comment2 = r.extra2;
    in.macros.now = platform::clock().now();
    in.macros.requested = m.requested;
    const QString text = compose_fax_text(in);

    // A number that is not a number fails at once: nothing is dialled or submitted.
    const QString number = fax_number(
        twpdial::mdlRHSched::get_setting_text(QStringLiteral("connector"), QStringLiteral("dial_prefix")), pin);
    const QString numberProblem = fax_number_problem(number);
    if (!numberProblem.isEmpty()) {
        detail(numberProblem);
        m_queue.recordFinal(m, r.full_name, from);
        afterMessage(true);
        return true;
    }

    FaxWorkFiles files;
    QString problem;
    Outcome outcome = Outcome::NotDelivered;
    if (files.create(twpdial::mdlRHSched::state().user_db_folder, fax_file_bytes(text), needsPageFolder(), &problem)) {
        platform::do_events();
        outcome = deliver(m, r, number, files);
    } else {
        detail(problem);
    }
    // Removed before the outcome is written, whatever it is. A fax that went out stays sent
    // when its files cannot be removed: sending it again would give the recipient two.
    if (!files.remove(&problem))
        detail(problem);

    switch (outcome) {
    case Outcome::Stop: return false;
    case Outcome::Delivered: m_queue.recordDelivered(m, r.full_name, from, r.maxchars); break;
    case Outcome::NotDelivered:
        detail(QStringLiteral("Message not accepted"));
        endUndelivered(m_queue, m, r.full_name, from, false);
        break;
    }
    afterMessage(true);
    return true;
}

}  // namespace twpdial
