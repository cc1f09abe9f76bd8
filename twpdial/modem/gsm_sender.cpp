#include "twpdial/modem/gsm_sender.h"

#include "platform/text/ansi_text.h"
#include "common/modem_dialogue.h"
#include "platform/ipc/main_window_client.h"
#include "platform/seams/clock.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/error_policy.h"
#include "twpdial/engine/run_report.h"
#include "twpdial/engine/wait_seconds.h"

namespace twpdial {

namespace {

constexpr char kCtrlZ = 26;
constexpr char kEsc = 27;

void log(const QString& line) { ModemConnection::logDetail(line); }

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Where the modem's own answer begins in what came after the text: past the echo of the text
// (with the prompts a modem puts after each line break inside it) when the modem echoed it whole;
// at the start when it did not echo; -1 while what came so far is still the echo.
qsizetype answerStart(const QByteArray& r, const QByteArray& text)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (j < text.size() && i < r.size()) {
        // A seven-bit line loses the top bit, as the dialogue's parity strip does.
        if ((r.at(i) & 0x7f) == (text.at(j) & 0x7f)) {
            ++i;
            ++j;
        } else if (r.at(i) == '\r' || r.at(i) == '\n' || r.at(i) == '>' || r.at(i) == ' ') {
            ++i;
        } else {
            return 0;
        }
    }
    if (j < text.size())
        return -1;
    if (i < r.size() && r.at(i) == kCtrlZ)
        ++i;
    return i;
}

}  // namespace

QString gsm_number_problem(const QString& raw)
{
    const QString command = QStringLiteral("an SMS submit command");
    qsizetype digits = 0;
    bool first = true;
    for (const uint point : raw.toUcs4()) {
        const bool digit = point >= '0' && point <= '9';
        if (point == ' ' || point == '-')
            continue;
        if (!digit && !(point == '+' && first))
            return refused_identifier(QStringLiteral("number"), raw, char32_t(point), command);
        first = false;
        digits += digit ? 1 : 0;
    }
    if (digits < 1 || digits > 20)
        return QStringLiteral("The number \"%1\" holds %2 digits, where %3 takes 1 to 20")
            .arg(raw)
            .arg(digits)
            .arg(command);
    return {};
}

std::optional<QString> gsm_number(const QString& raw)
{
    if (!gsm_number_problem(raw).isEmpty())
        return std::nullopt;
    QString out = raw;
    out.remove(QLatin1Char(' '));
    out.remove(QLatin1Char('-'));
    return out;
}

std::optional<QString> gsm_numeric_text(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (!isDigit(c) && c != u'-')
            c = u' ';
    out = trim_blanks(out);
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

QString gsm_safe_text(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if ((c.unicode() < 32 && c != u'\r' && c != u'\n') || c.unicode() == 127)
            c = u' ';
    return out;
}

QString gsm_unprompted_text(const QString& text)
{
    QString out = gsm_safe_text(text);
    for (QChar& c : out)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    return out;
}

GsmAnswer gsm_submit_answer(const QByteArray& received, const QByteArray& text)
{
    const qsizetype start = answerStart(received, text);
    if (start < 0)
        return GsmAnswer::Pending;
    // Only whole lines count: a line is ended by CR or LF.
    qsizetype from = start;
    for (qsizetype k = start; k < received.size(); ++k) {
        const char c = received.at(k);
        if (c != '\r' && c != '\n')
            continue;
        const QByteArray line = received.mid(from, k - from).trimmed().toUpper();
        from = k + 1;
        if (line.startsWith("+CMGS:") || line == "OK")
            return GsmAnswer::Sent;
        if (line == "ERROR" || line.startsWith("+CMS ERROR") || line.startsWith("+CME ERROR"))
            return GsmAnswer::Refused;
    }
    return GsmAnswer::Pending;
}

GsmProtocol::GsmProtocol(const CarrierRow& carrier, PassContext& pass)
    : m_carrier(carrier), m_pass(pass), m_queue(pass, procedureName()), m_modem(pass, m_queue),
      m_initString(carrier.tw_init_string)
{
}

QString GsmProtocol::packetProblem(const QString& pagerId, const QString& packet) const
{
    Q_UNUSED(packet);
    return gsm_number_problem(pagerId);
}

DeliveryProtocol::Connect GsmProtocol::connect()
{
    log(QStringLiteral("Setting communication parameters"));
    if (!m_modem.preparePort(m_carrier.tw_modem_settings))
        return Connect::PortUnavailable;
    const long resets = m_pass.limits.reset_attempts;
    for (long tries = 0; tries < resets; ++tries) {
        if (m_modem.resetModem(false)) {
            log(QStringLiteral("Modem reset"));
            prepareModem();
            return Connect::Connected;
        }
        if (!report::mainWindowExists(m_queue.procedure()))
            return Connect::Failed;
    }
    log(QStringLiteral("Tidewell Pro was unable to to talk to your modem"));
    log(QStringLiteral("Please check your modem port setting (Tools->Setup->Modem)"));
    return Connect::Failed;
}

void GsmProtocol::prepareModem()
{
    const QString init = trim_blanks(m_initString);
    bool sent = false;
    if (init == QLatin1String("(auto)")) {
        // A GSM modem needs no init string to be found: none is tried, and none is sent again.
        m_queue.storeInitString(QString());
        m_initString.clear();
    } else {
        sent = m_modem.sendInitString(m_initString, m_carrier.tw_modem_settings, false);
    }
    // Status reports come only from a modem that was asked for them: a string left out (one a
    // modem command cannot carry) asks for nothing, and waiting for a report after every packet
    // would hold up this carrier and every other one for nothing.
    m_statusReports = sent && init.toLower().contains(QLatin1String("+cnmi"));

    if (m_pass.gsm_text_mode)
        return;
    common::ModemDialogue& d = m_modem.dialogue();
    d.SendToModem("AT+CMGF=1\r", true);
    d.ClearWaitTriggers();
    d.SetWaitTrigger("OK");
    d.SetWaitTrigger("ERROR");
    if (d.WaitForData(5, true, false) == 1) {
        log(QStringLiteral("Text delivery mode entered"));
    } else {
        log(QStringLiteral("Command not supported... continuing"));
        m_pass.gsm_text_mode = true;
    }
}

DeliveryProtocol::Packet GsmProtocol::deliverPacket(const QString& pagerId, const QString& text, UnitGate& gate)
{
    switch (gate.beforeUnit()) {
    case UnitGate::Go::Abandon: return Packet::Abandoned;
    case UnitGate::Go::Lost: return Packet::Lost;
    case UnitGate::Go::Reconnected:
    case UnitGate::Go::Send: break;
    }
    log(QStringLiteral("Sending packet"));
    if (submit(*gsm_number(pagerId), text)) {
        log(QStringLiteral("Packet sent successfully"));
        return Packet::Delivered;
    }
    log(QStringLiteral("Error sending packet"));
    cancelTextEntry();
    return Packet::GaveUp;
}

void GsmProtocol::cancelTextEntry()
{
    // ESC leaves a text entry still open, so nothing more of ours is taken for the message; the
    // modem answers it there. In command mode (the submit or the text was refused) the modem
    // answers nothing and keeps the ESC at the start of its line, where it would spoil the next
    // command: a line end makes the modem take that line (and refuse it), and its answer is
    // waited for so the next command starts on a clean line.
    common::ModemDialogue& d = m_modem.dialogue();
    const auto answered = [&d](const QByteArray& bytes) {
        d.SendToModem(bytes, true);
        d.ClearWaitTriggers();
        d.SetWaitTrigger("OK");
        d.SetWaitTrigger("ERROR");
        return d.WaitForData(1, true, false) > 0;
    };
    if (answered(QByteArray(1, kEsc)))
        return;
    // A text written without a prompt may stand in that command line: it is rubbed out, its
    // Ctrl-Z and the ESC with it, before the line end, so none of it can run as a command. (A
    // modem that passed over the two control characters has nothing before the text for the
    // last backspaces to take.)
    answered(QByteArray(m_unprompted > 0 ? m_unprompted + 1 : 0, '\b') + "\r");
}

bool GsmProtocol::submit(const QString& number, const QString& text)
{
    common::ModemDialogue& d = m_modem.dialogue();
    m_unprompted = 0;
    d.SendToModem(QByteArray("AT+CMGS=\"") + platform::to_ansi(number) + "\"\r", true);
    d.ClearWaitTriggers();
    // The text goes only into a text entry: a refused submit leaves the modem in command mode,
    // where the text's lines would run as commands. Only a modem that stays silent (neither the
    // prompt nor a refusal) is taken for one that shows no prompt.
    d.SetWaitTrigger(">", common::ModemDialogue::AnswerEnd::Trigger);
    d.SetWaitTrigger("ERROR");
    const int seen = d.WaitForData(m_pass.gsm_no_prompt ? 0 : 3, !m_pass.gsm_no_prompt, false);
    if (seen == 2)
        return false;
    if (seen == 0)
        m_pass.gsm_no_prompt = true;

    // Without the prompt the modem may still be in command mode (its refusal can come after the
    // wait): there a line end inside the text would run the text's lines as commands.
    const bool prompted = seen == 1;
    const QByteArray body = platform::to_ansi(prompted ? gsm_safe_text(text) : gsm_unprompted_text(text));
    m_unprompted = prompted ? 0 : body.size() + 1;
    d.SendToModem(body + kCtrlZ, true);
    d.ClearWaitTriggers();
    const qint64 deadline = platform::clock().monotonicMs() + 60 * 1000;
    GsmAnswer answer = GsmAnswer::Pending;
    while (answer == GsmAnswer::Pending && platform::clock().monotonicMs() < deadline) {
        d.WaitForData(0, false, false);
        answer = gsm_submit_answer(d.receive_buffer(), body);
    }
    if (answer != GsmAnswer::Sent)
        return false;
    if (m_statusReports) {
        // The packet counts as sent whether the status report comes or not.
        d.SetWaitTrigger("+CDS");
        d.WaitForData(300, false, false);
    }
    return true;
}

void GsmProtocol::disconnect()
{
    common::ModemDialogue& d = m_modem.dialogue();
    bool hungUp = false;
    for (long tries = 0; tries < m_pass.limits.hangup_attempts && !hungUp; ++tries) {
        log(QStringLiteral("Attempting to hang up modem"));
        d.SendToModem("AT\r", true);
        d.ClearWaitTriggers();
        d.SetWaitTrigger("OK");
        hungUp = d.WaitForData(3, true, false) > 0;
        if (!hungUp)
            twpdial::mdlRHSched::wait_seconds(0.5f);
    }
    m_modem.endHangUp(hungUp);
}

void GsmSender::run(const CarrierRow& carrier, PassContext& pass) { twpdial::frmRHSched::SendGSM(carrier, pass); }

}  // namespace twpdial

namespace twpdial::frmRHSched {

void SendGSM(const twpdial::CarrierRow& carrier, twpdial::PassContext& pass)
{
    twpdial::GsmProtocol protocol(carrier, pass);
    twpdial::DeliveryRun(protocol, carrier, pass).run();
}

}  // namespace twpdial::frmRHSched
