#pragma once
// The modem side of the dial-up senders: the serial port with the carrier's line settings, the
// modem reset, the carrier's init string (found and stored when it is "(auto)"), the dial with
// its wait for the connection, and the hang-up. The port stays open from one run to the next in
// the pass context; a failed hang-up closes it so the next run opens it afresh.
//
// Every line goes to the log as a detail line for the monitor and the file; the results of the
// port's line and settings calls are not looked at (only the opening's is).
#include "common/modem_dialogue.h"
#include "twpdial/engine/delivery_queue.h"
#include "twpdial/engine/sender.h"
#include "twpdial/engine/wire_id.h"
#include "twpdial/modem/engine_modem.h"

#include <QString>

namespace common {
class ModemPort;
}

namespace twpdial {

class ModemConnection {
public:
    enum class Result { Connected, Failed, PortUnavailable };

    // queue: the run's queue (the carrier whose init string is stored, the procedure that reports
    // a failing statement). The port is the pass's COM port from the pass's connection factory.
    ModemConnection(PassContext& pass, DeliveryQueue& queue);
    ModemConnection(const ModemConnection&) = delete;
    ModemConnection& operator=(const ModemConnection&) = delete;

    // "1200,e,7,1" -> "baud=1200 parity=e data=7 stop=1"; missing parts stay missing.
    static QString settings_text(const QString& modemSettings);
    // "\\.\COM" and the number.
    static QString device_name(int port);

    // Opens the port when it is closed (RTS, then DTR raised) or applies the settings when the
    // open port has others. False, after the line "Unable to open COM<n> - port in use or doesn't
    // exist", when the port cannot be opened.
    bool preparePort(const QString& modemSettings);

    // One reset try: DTR dropped for 0.1 s (with dropDtr), then "AT"; true when "OK" or "0" came
    // within 3 s.
    bool resetModem(bool dropDtr = true);

    // The init string step. initString is the run's copy of the carrier's tw_init_string: empty
    // sends nothing; "(auto)" is detected, stored in the carrier and, when one was found, kept in
    // initString for the run's later connections (when none was, the carrier keeps "(auto)");
    // anything else is sent (after 0.5 s with pauseFirst) and its "OK" awaited for 5 s. A string
    // a modem command cannot carry is not sent: its reason and "Unable to send carrier init
    // string" are logged, and the run goes on as after a refused one. True when a string reached
    // the modem (whatever it answered), so what it asks for may be counted on; false when none
    // did (empty, left out, or "(auto)" with no candidate accepted).
    bool sendInitString(QString& initString, const QString& modemSettings, bool pauseFirst);

    // The init string as the modem gets it (blanks trimmed), or why a modem command cannot carry
    // it as it stands. Empty and "(auto)" are no command and always pass.
    static WireId initCommand(const QString& initString);
    // Why a modem sender that dials cannot use the carrier as it stands (an empty text when it
    // can): its number or the dial prefix. An init string is no reason: the call goes on
    // without one the modem cannot take.
    static QString dialledCarrierProblem(const CarrierRow& carrier);

    // The dial text "ATDT", connector.dial_prefix and the carrier's number, or why a dial
    // command cannot carry it as it stands (naming the prefix or the number).
    static WireId dialText(const QString& phoneNumber);
    // Dials (dialText) and waits up to 60 s for the connection.
    bool dialCarrier(const WireId& dialText);

    // The whole modem part of a connect: "Setting communication parameters", the port, then up to
    // reset_attempts tries of reset, init string and dial, ending early when the main window is
    // gone.
    Result connectCarrier(const CarrierRow& carrier, QString& initString);

    // "Hanging up modem": up to two tries of DTR drop, carrier-detect poll (up to 3 s) and
    // "ATH0"; with pauses, 0.5 s before and after raising DTR again. Then the port is closed
    // when connector.close_com_on_hangup is set or when the modem never answered.
    void hangUp(bool pauses);
    // The hang-up after its first line.
    void hangUpTries(bool pauses);
    // The end of every hang-up: "Modem hung up" and the port closed when
    // connector.close_com_on_hangup is set; without an answer the port closed all the same.
    void endHangUp(bool hungUp);

    // The line logged when the modem answered the reset ("Modem reset").
    void setResetLine(const QString& line) { m_resetLine = line; }
    // With it, an "(auto)" init string for which no candidate was accepted is stored empty, so
    // later runs send none; without it the carrier keeps "(auto)".
    void setStoreEmptyInit(bool on) { m_storeEmptyInit = on; }

    common::ModemDialogue& dialogue() { return m_dialogue; }
    common::ModemPort& port() { return m_port; }

    static void logDetail(const QString& line);

private:
    PassContext& m_pass;
    DeliveryQueue& m_queue;
    common::ModemPort& m_port;
    EngineModemHost m_host;
    common::ModemDialogue m_dialogue;
    QString m_resetLine = QStringLiteral("Modem reset");
    bool m_storeEmptyInit = false;
};

}  // namespace twpdial
