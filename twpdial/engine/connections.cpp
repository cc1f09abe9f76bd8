#include "twpdial/engine/connections.h"

#include "common/modem_port.h"
#include "twpdial/engine/sender_table.h"
#include "twpdial/engine/tcp_control.h"

namespace twpdial {

namespace {

class SystemConnections final : public ConnectionFactory {
public:
    std::unique_ptr<common::TcpControl> tcpControl() override { return std::make_unique<common::SocketTcpControl>(); }
    common::ModemPort& modemPort(int portNumber) override
    {
        m_port.setPortNumber(portNumber);
        return m_port;
    }
    Sender* sender(const QString& code) override { return registered_sender(code); }

private:
    common::CommModemPort m_port;
};

}  // namespace

ConnectionFactory& system_connections()
{
    // Never destroyed: a socket made through it must not outlive the application object.
    static auto* factory = new SystemConnections;
    return *factory;
}

}  // namespace twpdial
