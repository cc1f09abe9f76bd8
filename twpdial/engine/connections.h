#pragma once
// Where a sender gets its connections and where the dispatcher finds the sender of a protocol:
// one factory, carried in the pass context. The engine uses the system's (QSslSocket, modCOMM,
// the sender table); a test hands in its own with fakes, so no program-wide install point has to
// be set and put back.
#include <QString>
#include <memory>

namespace common {
class ModemPort;
}

namespace common {
class TcpControl;
}
namespace twpdial {

class Sender;

class ConnectionFactory {
public:
    virtual ~ConnectionFactory() = default;
    // A new, closed TCP control for one connection (plain, TLS from the start, or STARTTLS later).
    virtual std::unique_ptr<common::TcpControl> tcpControl() = 0;
    // The serial port of the modem senders as COM portNumber. It lives as long as the factory, so
    // an open port stays open from one run to the next.
    virtual common::ModemPort& modemPort(int portNumber) = 0;
    // The sender of a protocol code ("tap"), or nullptr when none is built for it.
    virtual Sender* sender(const QString& code) = 0;
};

// The engine's own factory: sockets, modCOMM and the sender table (sender_table.h).
ConnectionFactory& system_connections();

}  // namespace twpdial
