#pragma once
// The GSM sender: text messages to phones through a GSM modem on the engine's serial port, in
// AT-command text mode. Its run is the common delivery run; this file gives the GSM steps: no
// dialling, the reset loop ("AT", no DTR drop), the init string ("(auto)" stored as empty, none
// tried), the status-report flag of "+cnmi", "AT+CMGF=1" unless the modem once refused it, one
// "AT+CMGS=" per packet with its prompt, the text ended by Ctrl-Z and the modem's answer (and
// "+CDS" with the flag), ESC after a failed packet, and the "AT" hang-up. A submit the modem
// refuses ("ERROR", "+CMS ERROR") fails the packet: its text is never written in command mode.
// A modem that shows no prompt may yet refuse late, after the text went: a text written with no
// prompt seen holds no line end, an "ERROR" after it fails the packet, and the cancel rubs the
// text out of the command line (backspaces) before it ends that line.
//
// Safety: a number reaches the AT command only as an optional "+" and 1 to 20 digits (blanks and
// hyphens dropped), so a quote or CR in a stored number can never become part of a command; the
// text's control characters other than CR and LF go as blanks (a Ctrl-Z would submit early and
// the rest would run as commands, an ESC would cancel); and only the modem's own answer after the
// echo of the text counts, so a text holding a line "OK" is never taken for a success.
#include "twpdial/engine/delivery_run.h"
#include "twpdial/modem/modem_connection.h"

#include <QByteArray>
#include <optional>

namespace twpdial {

// The number as it goes into "AT+CMGS=", none when it is not a phone number.
std::optional<QString> gsm_number(const QString& raw);
// Why it is not (an empty text when it is): the first character refused, or the count of digits.
QString gsm_number_problem(const QString& raw);
// The numeric pager's text: every character but the digits and "-" becomes a blank, then the
// ends are trimmed; blanks inside stay. None when nothing is left.
std::optional<QString> gsm_numeric_text(const QString& text);
// Control characters other than CR and LF (and DEL) as blanks.
QString gsm_safe_text(const QString& text);
// A text written with no prompt seen: every control character as a blank, CR and LF too, so that
// a modem still in command mode never gets a line end from it.
QString gsm_unprompted_text(const QString& text);

// What the modem said after the text: received is everything since the text was sent, text the
// bytes sent (without the Ctrl-Z).
enum class GsmAnswer { Pending, Sent, Refused };
GsmAnswer gsm_submit_answer(const QByteArray& received, const QByteArray& text);

class GsmProtocol final : public DeliveryProtocol {
public:
    GsmProtocol(const CarrierRow& carrier, PassContext& pass);

    QString procedureName() const override { return QStringLiteral("SendGSM"); }
    QString protocolLine() const override { return QStringLiteral("Connect using GSMAT protocol"); }
    QString delaySetting() const override { return QStringLiteral("gsm_message_delay"); }
    std::optional<QString> numericText(const QString& text) const override { return gsm_numeric_text(text); }
    QString packetProblem(const QString& pagerId, const QString& packet) const override;
    bool noneDeliveredCounts() const override { return true; }

    Connect connect() override;
    Packet deliverPacket(const QString& pagerId, const QString& text, UnitGate& gate) override;
    void disconnect() override;

private:
    void prepareModem();
    bool submit(const QString& number, const QString& text);
    void cancelTextEntry();

    const CarrierRow& m_carrier;
    PassContext& m_pass;
    DeliveryQueue m_queue;
    ModemConnection m_modem;
    QString m_initString;
    bool m_statusReports = false;
    qsizetype m_unprompted = 0;  // bytes of the last text written with no prompt seen, its Ctrl-Z too
};

class GsmSender final : public Sender {
public:
    // A GSM modem dials nothing, and an init string it cannot take is left out of the run: no
    // field of the carrier stops it.
    void run(const CarrierRow& carrier, PassContext& pass) override;
};

}  // namespace twpdial

namespace twpdial::frmRHSched {

// One GSM delivery run for the carrier.
void SendGSM(const twpdial::CarrierRow& carrier, twpdial::PassContext& pass);

}  // namespace twpdial::frmRHSched
