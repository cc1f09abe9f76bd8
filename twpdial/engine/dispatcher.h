#pragma once
// The delivery pass: the due messages joined with their carriers, in ascending message priority
// and then carrier priority (a message without a priority first), handed carrier by carrier to
// the sender of the carrier's protocol. Each time the carrier changes from one row to the next,
// the settings are reloaded, the sender's name and address worked out and the sender called; a
// carrier whose rows lie between another carrier's is therefore served again later in the pass.
// After every row the main window's status line is cleared; when the main window is gone the pass
// stops (the next tick ends the engine).
//
// The sender is chosen by the first three letters of the carrier's tw_dial_type, compared exactly.
// The modem kinds are called only while a serial port is configured. A carrier that cannot be
// served (no protocol code, a code of no protocol, no sender for its protocol, or a serial port
// setting out of range) is passed over with one log line per distinct reason and carrier for the
// run of the engine, never a halt.
#include "common/trim_blanks.h"
#include "twpdial/engine/sender.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <array>
#include <functional>
#include <optional>

namespace twpdial {

struct Protocol {
    const char* code;  // the first three letters of tw_dial_type
    bool needsPort;  // called only while connector.port is not 0
};

// tap, gsm, ucp, ton, fax (modem), fxs, eml, snp, wct.
const std::array<Protocol, 9>& protocols();
const Protocol* find_protocol(const QString& code);

// What the dispatcher does with a carrier.
struct Dispatch {
    enum class Kind { Call, NeedsPort, NullCode, UnknownCode, NoSender, BadPortSetting } kind;
    QString code;  // the three letters (empty for a Null code)
    Sender* sender = nullptr;  // for Call
};

// commPort: the configured port (0 none); badPortSetting: the text of a port setting out of range,
// empty when the setting is usable; the senders come from the factory.
Dispatch choose_sender(const QVariant& dialType, long commPort, const QString& badPortSetting,
                       ConnectionFactory& factory);

// The log line for a carrier passed over, or an empty text for one passed over silently (a modem
// carrier while no port is configured).
QString skip_line(const QString& carrierName, const Dispatch& d, const QString& badPortSetting);

// Every "%LoginName%" (exact case) of text replaced by login.
QString expand_login_name(const QString& text, const QString& login);

using common::trim_blanks;

// The due-message query; its one parameter is the cutoff (last try strictly before it). The text
// never changes, so the statement is prepared once.
QString due_query();

// Forgets which skip lines were logged (tests).
void reset_skip_lines();

}  // namespace twpdial

namespace twpdial::frmRHSched {

// One delivery pass.
void Send();

}  // namespace twpdial::frmRHSched

namespace twpdial::mdlRHSched {

// The login name of the user running the engine, or "NotLoggedIn" when it cannot be had.
QString get_login_name();

// Tests: where the login name comes from (nullopt: none to be had); an empty function restores
// the system's user database.
void set_login_name_source(std::function<std::optional<QString>()> source);

}  // namespace twpdial::mdlRHSched
