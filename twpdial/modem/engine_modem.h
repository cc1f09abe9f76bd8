#pragma once
// The engine's one modem conversation: the serial port the modem senders share (the configured
// COM port, kept open from run to run in the pass context) and the dialogue on it, whose byte
// traces go to the engine log at log level 2 and whose failures go to the engine window's error
// routine.
#include "common/modem_dialogue.h"
#include "common/modem_port.h"

namespace frmRHSched {

// The port of the modem senders: modCOMM on pass().port_number, or the port a test put in its
// place.
ModemPort& modem_port();
// Tests: the port to use instead (nullptr: the real one again).
void set_modem_port(ModemPort* port);

// The dialogue on modem_port(): SendToModem, the wait triggers, WaitForData, WaitForConnect and
// the receive buffer of every modem sender.
ModemDialogue& modem_dialogue();

}  // namespace frmRHSched
