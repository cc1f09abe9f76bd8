#pragma once
// The modem protocols' senders in the dispatcher's registry.
namespace twpdial {

// Registers the TAP sender ("tap") and the touch-tone sender ("ton").
void register_modem_senders();

}  // namespace twpdial
