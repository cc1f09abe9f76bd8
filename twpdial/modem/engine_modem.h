#pragma once
// The modem dialogue's link to the engine: byte traces at log level 2, failures to the engine's
// error routine with one series of retries per wait.
#include "common/modem_dialogue.h"
#include "platform/seams/error_trap.h"

namespace twpdial {

class EngineModemHost final : public common::ModemDialogue::Host {
public:
    bool logDetail() const override;
    void logIt(const QString& messageType, const QString& targetLog, const QString& message) override;
    void resetErrorCounters() override { m_state = {}; }
    void errorsub(const platform::TwError& error, const QString& callingsub) override;

private:
    platform::RetryState m_state;
};

}  // namespace twpdial
