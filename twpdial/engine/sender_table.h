#pragma once
// The one table of the engine's senders by protocol code. A new protocol adds one line to it.
#include <QString>

namespace twpdial {

class Sender;

// The sender built for the protocol code ("tap", "ton"), or nullptr.
Sender* registered_sender(const QString& code);

}  // namespace twpdial
