#pragma once
// A connection factory whose senders, modem port and TCP controls are the test's. Put in a pass
// context, it replaces the engine's sockets, serial ports and sender table for that pass only.
// Header-only: only test programs that link the engine include it.
#include "common/modem_port.h"
#include "twpdial/engine/connections.h"
#include "twpdial/engine/sender.h"
#include "twpdial/engine/sender_table.h"
#include "twpdial/engine/tcp_control.h"

#include <QHash>
#include <functional>
#include <memory>

namespace twtest {

class TestConnections : public twpdial::ConnectionFactory {
public:
    std::unique_ptr<common::TcpControl> tcpControl() override
    {
        return makeTcp ? makeTcp() : std::make_unique<common::SocketTcpControl>();
    }
    common::ModemPort& modemPort(int portNumber) override
    {
        if (port)
            return *port;
        m_real.setPortNumber(portNumber);
        return m_real;
    }
    twpdial::Sender* sender(const QString& code) override
    {
        if (twpdial::Sender* s = senders.value(code, nullptr))
            return s;
        return engineSenders ? twpdial::registered_sender(code) : nullptr;
    }

    // The test's senders by protocol code; with engineSenders, the engine's for the other codes.
    QHash<QString, twpdial::Sender*> senders;
    bool engineSenders = false;
    // The port the modem senders use (none: modCOMM on the pass's port number).
    common::ModemPort* port = nullptr;
    // Makes the TCP controls (none: real sockets).
    std::function<std::unique_ptr<common::TcpControl>()> makeTcp;

private:
    common::CommModemPort m_real;
};

}  // namespace twtest
