#include "twp/mainwin/heartbeat.h"

#include "platform/process/processes.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/wait.h"
#include "twp/core/twnet_state.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

namespace mainwin {

namespace {

const QString kProcedure = QStringLiteral("Procedure: send_form repeat_timer");

// Errors a tick passes over: a file that is not there, a data exchange nobody answered.
bool passed_over(int number) { return number == platform::err::FileNotFound || number == 282; }

}  // namespace

template <class F> void Heartbeat::step(F&& f)
{
    platform::RetryState state;
    for (;;) {
        try {
            f();
            return;
        } catch (const platform::TwError& e) {
            if (passed_over(e.number()))
                return;
            platform::errorPolicy().report(kProcedure, e, state);
        } catch (const platform::ProgramExit&) {
            throw;
        } catch (const std::exception& e) {
            platform::errorPolicy().report(kProcedure, platform::asTwError(e), state);
        }
    }
}

void Heartbeat::tick()
{
    if (core::state().compacting)
        return;  // the timer runs on: a later tick does the work
    if (m_ticking) {
        m_timer.stop();  // the running tick switches it on again at its end
        return;
    }
    m_ticking = true;
    const auto done = qScopeGuard([this] { m_ticking = false; });
    // The tick lets events run between its steps; a key or click taken then could open a modal
    // window inside it, and no tick would follow (no intake, no engine started) until that window
    // closed. Input waits for the end of the tick instead.
    const platform::UserInputHold hold;

    m_timer.stop();
    m_timer.setInterval(kHeartbeatMs);
    step([] { platform::do_events(); });
    step([this] { m_host.set_running(); });
    scheduler::ScheduleResult scheduled;
    step([&] { scheduled = m_host.queue_work(); });
    step([this] { m_host.update_counters(); });
    step([this] { supervise(); });
    bool stop = false;
    step([&] { stop = m_host.stop_requested(); });
    if (stop) {
        m_host.stop_program();
        return;  // the window is gone (or going): no further tick
    }
    m_timer.setInterval(scheduled.shorten_heartbeat() ? kHeartbeatSoonMs : kHeartbeatMs);
    m_timer.start();
}

void Heartbeat::supervise()
{
    const bool running = m_host.engine_running();
    core::State& st = core::state();
    if (st.first_tick) {
        st.first_tick = false;
        if (!running) {
            m_host.start_engine();
            platform::do_events();
        }
        return;
    }
    if (!running) {
        m_host.set_dialer_status(kEngineNotRunning);
        m_host.start_engine();
        platform::do_events();
    } else if (m_host.dialer_status() == kEngineNotRunning) {
        m_host.set_dialer_status(QString());
    }
}

bool start_engine()
{
    const core::State& st = core::state();
    // Only ever the engine of our own program folder: never a program of that name found elsewhere.
    if (st.app_folder.isEmpty())
        return false;
    const QString folder = QDir(st.app_folder).absolutePath();
    const QString program = folder + QLatin1Char('/') + kEngineProgram;
    if (!QFileInfo(program).isFile())
        return false;
    QStringList arguments;
    if (st.local_db_mode)
        arguments << QStringLiteral("/localdb");
    return platform::proc::processes().startDetached(program, arguments, folder);
}

}  // namespace mainwin
