#pragma once
// What "Connection Settings" edits: the modem's COM port, the dialling prefix, the attempts and
// the pause between them. apply refuses a port that is not a whole number the serial layer knows
// (0, no modem, to 64) and then stores nothing; otherwise it holds the boxes to their rules and
// puts the four settings (the window saves).
#include "twp/settings/field_rules.h"

#include <QStringList>
#include <optional>

namespace settings {

extern const TextRule kDialPrefixRule;  // 40 characters
extern const TextRule kRetriesRule;  // 0 to 32000
extern const TextRule kRetryIntervalRule;  // 1 to 32000

// "0" to "16": the entries of the port box.
QStringList port_entries();
// The port of the box's text (blanks around it allowed); nullopt when it is not a whole number
// from 0 to 64.
std::optional<int> port_of(const QString& text);
// The device a port number opens ("/dev/ttyS2", or what the Ports key names); empty for 0 or a
// text that is no port.
QString port_device(const QString& text);

extern const QString kBadPortText;  // the message for a refused port
extern const QString kBadPortTitle;

struct ConnectionSetup {
    QString port;
    QString dial_prefix;
    QString retries;
    QString retry_interval;

    static ConnectionSetup load();
    // False (nothing stored, the message shown) for a port that is no port; true once stored.
    bool apply();
};

}  // namespace settings
