#pragma once
// Puts the engine's program-wide state back as a fresh engine has it, so one test's settings,
// log destinations and seams never leak into the next. (Senders, ports and sockets come from the
// pass context's connection factory, which reset_state() forgets.) Header-only: only test programs
// that link the engine include it.
#include "platform/seams/clock.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/engine_state.h"

namespace twtest {

inline void resetEngineState()
{
    twpdial::mdlRHSched::set_login_name_source({});
    twpdial::mdlRHSched::reset_state();
    twpdial::mdlRHSched::settings_store() = {};
    auto& log = twpdial::engineLog();
    log.setMonitor(nullptr);
    log.setFolder({});
    log.clearLevel();
    platform::setEndProgramThrows(false);
    platform::setWaiter(nullptr);
    platform::setClock(nullptr);
}

}  // namespace twtest
