#include "twpdial/modem/engine_modem.h"

#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/error_policy.h"

namespace twpdial {

bool EngineModemHost::logDetail() const { return engineLog().logDetail(); }

void EngineModemHost::logIt(const QString& messageType, const QString& targetLog, const QString& message)
{
    twpdial::frmRHSched::LogIt(messageType, targetLog, QStringLiteral("general"), message);
}

void EngineModemHost::errorsub(const platform::TwError& error, const QString& callingsub)
{
    twpdial::frmRHSched::errorsub(callingsub, error, m_state);
}

}  // namespace twpdial
