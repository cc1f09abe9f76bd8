#include "twpdial/modem/engine_modem.h"

#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/error_policy.h"

namespace frmRHSched {

namespace {

// The dialogue's link to the engine: traces at log level 2, failures to the window routine with
// one series of retries per wait.
class EngineModemHost : public ModemDialogue::Host {
public:
    bool logDetail() const override { return twpdial::engineLog().logDetail(); }
    void logIt(const QString& messageType, const QString& targetLog, const QString& message) override
    {
        LogIt(messageType, targetLog, QStringLiteral("general"), message);
    }
    void resetErrorCounters() override { m_state = {}; }
    void errorsub(const tw::TwError& error, const QString& callingsub) override
    {
        frmRHSched::errorsub(callingsub, error, m_state);
    }

private:
    tw::RetryState m_state;
};

CommModemPort& realPort()
{
    static CommModemPort port;
    return port;
}

ModemPort* g_testPort = nullptr;

}  // namespace

ModemPort& modem_port()
{
    if (g_testPort)
        return *g_testPort;
    realPort().setPortNumber(pass().port_number);
    return realPort();
}

void set_modem_port(ModemPort* port) { g_testPort = port; }

ModemDialogue& modem_dialogue()
{
    static EngineModemHost host;
    static ModemDialogue dialogue(modem_port(), &host);
    dialogue.setPort(modem_port());
    return dialogue;
}

}  // namespace frmRHSched
