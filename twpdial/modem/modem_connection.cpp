/*
 * Drives the serial modem for a delivery run: it opens or retunes the COM port, resets the modem,
 * sends the init string, dials and later hangs up. connectCarrier runs those steps in that order
 * and stops at the first connection. The port's state (port_open, port_settings) lives in the pass
 * context, so a later run can reuse an open port, while the init string is the caller's copy,
 * passed by reference and replaced when detection finds one. The reset, init and hang-up commands
 * share one pattern: send a line, clear the old triggers, set the new ones, wait with a time
 * limit.
 */
#include "twpdial/modem/modem_connection.h"

#include "common/modem_dialogue.h"
#include "common/modcomm.h"
#include "common/modem_port.h"
#include "platform/ipc/main_window_client.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/error_policy.h"
#include "twpdial/engine/init_string_fallback.h"
#include "twpdial/engine/run_report.h"
#include "twpdial/engine/wait_seconds.h"

namespace twpdial {

// The dialogue is given the port and the address of m_host, so both must stay declared before it
// in the class. The pass and the queue are held by reference and must outlive this object.
ModemConnection::ModemConnection(PassContext& pass, DeliveryQueue& queue)
    : m_pass(pass), m_queue(queue), m_port(pass.connections().modemPort(pass.port_number)), m_dialogue(m_port, &m_host)
{
}

void ModemConnection::logDetail(const QString& line) { report::detail(line); }

QString ModemConnection::settings_text(const QString& modemSettings)
{
    QString text = QStringLiteral("baud=") + modemSettings;
    // Each round replaces the first comma still left, so the parts must stay in this order.
    // "9600,n" becomes "baud=9600 parity=n" and the loop then stops for want of a comma.
    for (const char* part : {" parity=", " data=", " stop="}) {
        const qsizetype comma = text.indexOf(QLatin1Char(','));
        if (comma < 0)
            break;
        text.replace(comma, 1, QLatin1String(part));
    }
    return text;
}

// Windows needs the "\\.\" prefix to open ports from COM10 upwards; it works for the lower numbers
// too.
QString ModemConnection::device_name(int port) { return QStringLiteral("\\\\.\\COM") + QString::number(port); }

bool ModemConnection::preparePort(const QString& modemSettings)
{
    bool openedNow = false;
    if (!m_pass.port_open) {
        const int result = m_port.CommOpen(device_name(m_pass.port_number), settings_text(modemSettings));
        platform::do_events();
        m_pass.port_open = result == 0;
        if (m_pass.port_open) {
            openedNow = true;
            m_port.CommSetLine(common::modCOMM::LineRTS, true);
            platform::do_events();
            m_port.CommSetLine(common::modCOMM::LineDTR, true);
            platform::do_events();
            m_pass.port_settings = modemSettings;
        } else {
            // An open that failed after the device was opened leaves it held; let it go, so the
            // next run can open it again.
            m_port.CommClose();
        }
    }
    if (!m_pass.port_open) {
        logDetail(QStringLiteral("Unable to open COM") + QString::number(m_pass.port_number)
                  + QStringLiteral(" - port in use or doesn't exist"));
        return false;
    }
    // A port left open by an earlier call still has that call's settings, so a carrier with
    // different ones gets them applied here; equal settings leave the port alone.
    if (!openedNow && modemSettings != m_pass.port_settings) {
        m_pass.port_settings = modemSettings;
        m_port.CommSet(settings_text(modemSettings));
        platform::do_events();
    }
    return true;
}

bool ModemConnection::resetModem(bool dropDtr)
{
    logDetail(QStringLiteral("Attempting to reset modem"));
    if (dropDtr) {
        m_port.CommSetLine(common::modCOMM::LineDTR, false);
        twpdial::mdlRHSched::wait_seconds(0.1f);
        m_port.CommSetLine(common::modCOMM::LineDTR, true);
        platform::do_events();
    }
    m_dialogue.SendToModem("AT\r", true);
    m_dialogue.ClearWaitTriggers();
    m_dialogue.SetWaitTrigger("OK");
    // "0" is the numeric form of "OK", which a modem gives when its verbose answers are switched
    // off. Either one ends the wait with a result above 0.
    m_dialogue.SetWaitTrigger("0");
    return m_dialogue.WaitForData(3, true, false) > 0;
}

bool ModemConnection::sendInitString(QString& initString, const QString& modemSettings, bool pauseFirst)
{
    const QString init = trim_blanks(initString);
    if (init.isEmpty())
        return false;
    if (init == QLatin1String("(auto)")) {
        logDetail(QStringLiteral("Auto detecting modem init string"));
        const QString found = GetValidInitString(m_dialogue, modemSettings);
        if (!found.isEmpty() || m_storeEmptyInit) {
            // The caller's string is replaced along with the stored one, so a second try in the
            // same run sends the found string instead of detecting again. If an empty result was
            // stored, later calls leave at the empty check above.
            m_queue.storeInitString(found);
            initString = found;
        }
        return !found.isEmpty();
    }
    logDetail(QStringLiteral("Attempting to send carrier init string"));
    // A modem command cannot carry the string as it stands: it is never sent altered (a TAB or a
    // byte beyond ASCII would reach the modem as something else), and the call goes on without
    // it, as it does after an init string the modem refused.
    const WireId command = initCommand(init);
    if (!command.ok()) {
        logDetail(command.problem());
        logDetail(QStringLiteral("Unable to send carrier init string"));
        return false;
    }
    if (pauseFirst)
        twpdial::mdlRHSched::wait_seconds(0.5f);
    m_dialogue.SendToModem(command.bytes() + '\r', true);
    m_dialogue.ClearWaitTriggers();
    m_dialogue.SetWaitTrigger("OK");
    m_dialogue.SetWaitTrigger("ERROR");
    // Only 1, the result for the first trigger set, counts as "OK", so the order of the two
    // triggers matters. "ERROR" or silence changes just the log line: the string did go out, and
    // the function still returns true.
    if (m_dialogue.WaitForData(5, true, false) == 1)
        logDetail(QStringLiteral("Carrier init string sent"));
    else
        logDetail(QStringLiteral("Unable to send carrier init string"));
    return true;
}

WireId ModemConnection::initCommand(const QString& initString)
{
    const QString init = trim_blanks(initString);
    if (init == QLatin1String("(auto)"))
        return WireId::encode(QString(), QString(), QString());
    return WireId::encode(QStringLiteral("init string"), init, QStringLiteral("a modem command"));
}

QString ModemConnection::dialledCarrierProblem(const CarrierRow& carrier)
{
    return dialText(carrier.tw_phone_number).problem();
}

WireId ModemConnection::dialText(const QString& phoneNumber)
{
    const QString prefix = twpdial::mdlRHSched::get_setting_text(QStringLiteral("connector"),
                                                                 QStringLiteral("dial_prefix"));
    const QString carrier = QStringLiteral("a dial command");
    // The prefix and the number are encoded separately first, only so that a failure can name the
    // part at fault. With both unusable, the prefix is the one reported.
    const WireId wirePrefix = WireId::encode(QStringLiteral("dial prefix"), prefix, carrier);
    if (!wirePrefix.ok())
        return wirePrefix;
    const WireId number = WireId::encode(QStringLiteral("number"), phoneNumber, carrier);
    if (!number.ok())
        return number;
    return WireId::encode(QString(), QStringLiteral("ATDT") + prefix + phoneNumber, carrier);
}

bool ModemConnection::dialCarrier(const WireId& dialText)
{
    logDetail(QStringLiteral("Dialing carrier"));
    twpdial::mdlRHSched::wait_seconds(0.5f);
    m_dialogue.SendToModem(dialText.bytes() + '\r', true);
    // These 8 seconds pass before the 60-second wait begins, so one unanswered dial takes about 68
    // seconds.
    twpdial::mdlRHSched::wait_seconds(8);
    logDetail(QStringLiteral("Waiting for connection"));
    return m_dialogue.WaitForConnect(60);
}

ModemConnection::Result ModemConnection::connectCarrier(const CarrierRow& carrier, QString& initString)
{
    logDetail(QStringLiteral("Setting communication parameters"));
    if (!preparePort(carrier.tw_modem_settings))
        return Result::PortUnavailable;
    // The dispatcher calls no carrier whose number the modem cannot dial as it stands
    // (dialledCarrierProblem); should one get here, it is never dialled altered.
    const WireId dial = dialText(carrier.tw_phone_number);
    if (!dial.ok()) {
        logDetail(dial.problem());
        logDetail(QStringLiteral("Unable to connect to carrier"));
        return Result::Failed;
    }

    // A try is used up whether the reset went unanswered or the dial failed, and a new try starts
    // again from the reset. With a limit of 3, three failed dials end the loop just as three
    // silent resets do; a limit of 0 sends nothing and returns Failed.
    const long resets = m_pass.limits.reset_attempts;
    long attempts = 0;
    bool connected = false;
    while (!connected && attempts < resets) {
        if (resetModem()) {
            logDetail(m_resetLine);
            sendInitString(initString, carrier.tw_modem_settings, true);
            connected = dialCarrier(dial);
        }
        ++attempts;
        // Checked after the dial too, so a connection made while the main window has gone is
        // reported as Failed. It is not hung up here.
        if (!report::mainWindowExists(m_queue.procedure())) {
            connected = false;
            break;
        }
    }
    if (connected) {
        logDetail(QStringLiteral("Connected to carrier"));
        return Result::Connected;
    }
    if (attempts >= resets) {
        logDetail(QStringLiteral("Tidewell Pro was unable to to talk to your modem"));
        logDetail(QStringLiteral("Please check your modem port setting (Tools->Setup->Modem)"));
    }
    logDetail(QStringLiteral("Unable to connect to carrier"));
    return Result::Failed;
}

void ModemConnection::hangUp(bool pauses)
{
    logDetail(QStringLiteral("Hanging up modem"));
    hangUpTries(pauses);
}

void ModemConnection::hangUpTries(bool pauses)
{
    bool hungUp = false;
    // The second try runs only when "ATH0" got no answer. At worst a try takes 3 s of polling, 1 s
    // of pauses and 3 s of waiting, so about 14 s for both with pauses on.
    for (int tries = 0; tries < 2 && !hungUp; ++tries) {
        m_port.CommSetLine(common::modCOMM::LineDTR, false);
        platform::do_events();
        // The carrier is assumed present until a successful read says otherwise. A failed read
        // keeps the last known state, so the polling goes on, up to 30 polls of 0.1 s.
        bool carrier = true;
        for (int polls = 0; polls < 30 && carrier; ++polls) {
            twpdial::mdlRHSched::wait_seconds(0.1f);
            bool state = carrier;
            if (m_port.CommReadCD(common::modCOMM::CarrierDetect, state) == 0)
                carrier = state;
        }
        if (pauses)
            twpdial::mdlRHSched::wait_seconds(0.5f);
        m_port.CommSetLine(common::modCOMM::LineDTR, true);
        if (pauses)
            twpdial::mdlRHSched::wait_seconds(0.5f);
        else
            platform::do_events();
        m_dialogue.SendToModem("ATH0\r", true);
        m_dialogue.ClearWaitTriggers();
        m_dialogue.SetWaitTrigger("OK");
        m_dialogue.SetWaitTrigger("ERROR");
        // "ERROR" counts as well as "OK": either answer shows that the modem is listening for
        // commands again.
        hungUp = m_dialogue.WaitForData(3, true, false) > 0;
    }
    endHangUp(hungUp);
}

void ModemConnection::endHangUp(bool hungUp)
{
    if (hungUp) {
        logDetail(QStringLiteral("Modem hung up"));
        if (twpdial::mdlRHSched::get_setting_flag(QStringLiteral("connector"), QStringLiteral("close_com_on_hangup"))
            == 0)
            return;
    }
    // The flag must be cleared together with the close, or the next preparePort would take the
    // port for open and skip opening it.
    m_port.CommClose();
    m_pass.port_open = false;
}

}  // namespace twpdial
