#include "twpdial/modem/tone_sender.h"

#include "common/modem_dialogue.h"
#include "platform/ipc/main_window_client.h"
#include "platform/ipc/record.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/error_policy.h"
#include "twpdial/engine/message_end.h"
#include "twpdial/engine/run_report.h"
#include "twpdial/engine/status_lines.h"
#include "twpdial/engine/wire_id.h"
#include "twpdial/modem/modem_connection.h"

#include <utility>

namespace twpdial {

namespace {

const QString kLineSettings = QStringLiteral("1200,n,8,1");

void detail(const QString& line) { ModemConnection::logDetail(line); }

bool isToneCharacter(QChar c) { return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == u'#' || c == u'*'; }

class ToneRun {
public:
    ToneRun(const CarrierRow& carrier, PassContext& pass)
        : m_carrier(carrier), m_pass(pass), m_queue(pass, QStringLiteral("SendTone")), m_modem(pass, m_queue),
          m_carrierRetries(carrier.tw_retries), m_initString(carrier.tw_init_string)
    {
    }

    void run();

private:
    enum class End { Done, PortUnavailable };
    End oneMessage(const QueuedMessage& m);
    // The dial command but its line end, or why it cannot carry the prefix, number or wait string.
    WireId dialText(const QString& number, const QString& tones) const;
    // One dial; true when the modem answered "OK", false on an early end (logged).
    bool dial(const WireId& command, const QString& fullName);
    bool mainWindowExists() { return report::mainWindowExists(m_queue.procedure()); }
    void status(const QString& text) { report::status(m_queue.procedure(), text); }

    const CarrierRow& m_carrier;
    PassContext& m_pass;
    DeliveryQueue m_queue;
    ModemConnection m_modem;
    qint64 m_carrierRetries;
    QString m_initString;  // the carrier's, or the one found for it during this run
};

void ToneRun::run()
{
    std::optional<QueuedMessage> message = m_queue.nextDue();
    while (message && mainWindowExists()) {
        // A port that cannot be opened is nothing the messages did: the run ends with them and the
        // carrier unchanged, and the next pass tries again (the TAP run does the same). Going on
        // would only select the same untouched message again.
        if (oneMessage(*message) == End::PortUnavailable)
            return;
        if (!mainWindowExists())
            return;
        message = m_queue.nextDue();
        const qint64 delay = DeliveryQueue::connectorLong(QStringLiteral("tone_message_delay"));
        if (message && delay > 0)
            platform::sleep_ms(delay);
        platform::do_events();
    }
}

ToneRun::End ToneRun::oneMessage(const QueuedMessage& m)
{
    detail(QString(40, u'='));
    detail(QStringLiteral("Start connection to carrier: ") + m_carrier.tw_name);
    const std::optional<RecipientRow> recipient = m_queue.recipient(m.recipient);
    if (!recipient) {
        m_queue.recordNoRecipient(m);
        return End::Done;
    }
    const RecipientRow& r = *recipient;
    status(QStringLiteral("Connecting to\r\n") + m_pass.carrier_name);
    m_queue.storeSender(m.id, m_pass.sender_name);
    const QString from = m_pass.sender_name.left(kFromFieldSize);
    detail(QStringLiteral("Working on message from ") + from + QStringLiteral(" to ") + r.full_name);
    detail(QStringLiteral("Deliver using touch tones"));
    detail(QStringLiteral("Formatting message"));

    const std::optional<QString> tones = tone_text(from, m.message, r.remove_from, r.maxchars);
    if (!tones) {
        detail(QStringLiteral("Message text is empty. Nothing to dial"));
        m_queue.recordFinal(m, r.full_name, from);
        return End::Done;
    }
    const QString number = r.ad_hoc ? m.pin : r.id;
    // A number the modem cannot dial as it stands is never dialled altered: the message fails.
    const WireId command = dialText(number, *tones);
    if (!command.ok()) {
        detail(command.problem());
        m_queue.recordFinal(m, r.full_name, from);
        return End::Done;
    }

    detail(QStringLiteral("Setting communication parameters (") + kLineSettings + QLatin1Char(')'));
    if (!m_modem.preparePort(kLineSettings))
        return End::PortUnavailable;

    const long resets = m_pass.limits.reset_attempts;
    long resetCount = 0;
    bool answered = false;
    bool delivered = false;
    while (!delivered && resetCount < resets && !answered) {
        if (!m_modem.resetModem()) {
            ++resetCount;
            continue;
        }
        answered = true;
        detail(QStringLiteral("modem reset"));
        m_modem.sendInitString(m_initString, m_carrier.tw_modem_settings, false);
        if (!dial(command, r.full_name)) {
            resetCount = resets;  // an early end: no hang-up, no further reset
            continue;
        }
        delivered = true;
        detail(QStringLiteral("Hanging up modem"));
        status(QStringLiteral("Disconnecting"));
        m_modem.hangUpTries(false);
    }
    if (resetCount >= resets) {
        detail(QStringLiteral("Tidewell Pro was unable to to talk to your modem"));
        detail(QStringLiteral("Please check your modem port setting (Tools->Setup->Modem)"));
    }

    if (delivered) {
        m_queue.recordDelivered(m, r.full_name, from, r.maxchars);
        m_carrierRetries = 0;
    } else {
        endUndelivered(m_queue, m, r.full_name, from, false);
    }
    return End::Done;
}

WireId ToneRun::dialText(const QString& number, const QString& tones) const
{
    const QString prefix = twpdial::mdlRHSched::get_setting_text(QStringLiteral("connector"),
                                                                 QStringLiteral("dial_prefix"));
    const QString wait = tone_wait_string(m_carrier.tw_dial_type.toString());
    const QString carrier = QStringLiteral("a dial command");
    for (const auto& [what, text] :
         {std::pair{QStringLiteral("dial prefix"), prefix}, std::pair{QStringLiteral("number"), number},
          std::pair{QStringLiteral("wait string"), wait}}) {
        WireId piece = WireId::encode(what, text, carrier);
        if (!piece.ok())
            return piece;
    }
    return WireId::encode(QString(), tone_command(prefix, number, wait, tones).chopped(1), carrier);
}

bool ToneRun::dial(const WireId& command, const QString& fullName)
{
    common::ModemDialogue& d = m_modem.dialogue();
    detail(QStringLiteral("Sending touch tones: ") + QString::fromLatin1(command.bytes()) + QLatin1Char('\r'));
    status(QStringLiteral("Sending to\r\n") + fullName);

    d.SendToModem(command.bytes() + '\r', true);
    d.ClearWaitTriggers();
    // The echo and anything else the modem says while it dials is not the answer.
    d.WaitForData(3, false, false);
    d.receive_buffer().clear();
    d.SetWaitTrigger("OK");
    d.SetWaitTrigger("NO DIAL");
    d.SetWaitTrigger("BUSY");
    switch (d.WaitForData(60, true, false)) {
    case 1: return true;
    case 2: detail(QStringLiteral("No dialtone")); return false;
    case 3: detail(QStringLiteral("Line is busy")); return false;
    default: detail(QStringLiteral("Timed out waiting for silence")); return false;
    }
}

}  // namespace

std::optional<QString> tone_text(const QString& sender, const QString& message, bool removeFrom, qint64 maximum)
{
    const QString start = removeFrom ? message : sender + message;
    if (start.isEmpty())
        return std::nullopt;
    QString tones;
    for (const QChar c : start)
        if (isToneCharacter(c))
            tones += c;
    if (tones.size() * 100 / start.size() < 40)
        tones = QStringLiteral("999");
    return tones.left(qsizetype(qMax<qint64>(0, maximum)));
}

QString tone_wait_string(const QString& dialType) { return dialType.size() > 5 ? dialType.mid(5) : QString(); }

QString tone_command(const QString& prefix, const QString& number, const QString& wait, const QString& tones)
{
    return QStringLiteral("ATDT") + prefix + number + wait + tones + QStringLiteral(";\r");
}

QString ToneSender::carrierProblem(const CarrierRow& carrier, const PassContext&) const
{
    // The number is the recipient's and is judged with each message; the rest of the dial command
    // is the carrier's (the prefix the engine's) and goes into every call. An init string the
    // modem cannot take is left out of the call, which goes on without it.
    const QString prefix = twpdial::mdlRHSched::get_setting_text(QStringLiteral("connector"),
                                                                 QStringLiteral("dial_prefix"));
    const QString command = QStringLiteral("a dial command");
    for (const WireId& piece :
         {WireId::encode(QStringLiteral("dial prefix"), prefix, command),
          WireId::encode(QStringLiteral("wait string"), tone_wait_string(carrier.tw_dial_type.toString()), command)})
        if (!piece.ok())
            return piece.problem();
    return {};
}

void ToneSender::run(const CarrierRow& carrier, PassContext& pass) { twpdial::frmRHSched::SendTone(carrier, pass); }

}  // namespace twpdial

namespace twpdial::frmRHSched {

void SendTone(const twpdial::CarrierRow& carrier, twpdial::PassContext& pass) { twpdial::ToneRun(carrier, pass).run(); }

}  // namespace twpdial::frmRHSched
