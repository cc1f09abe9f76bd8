// The main window's side of the heartbeat: the calls a tick makes on the window, the records other
// programs send it, the counters in its status bar and the cancel-all of pending work.
#include "twp/mainwin/ui/send_form.h"

#include "platform/process/engine_lock.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/db_access.h"
#include "twp/core/twnet_state.h"
#include "twp/mainwin/ui/counter_bar.h"
#include "twp/mainwin/heartbeat.h"
#include "twp/mainwin/heartbeat_work.h"
#include "twp/views/monitor_lines.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QtDebug>

namespace mainwin {

namespace {

// Records kept while the queue work is not made yet (during the start-up).
constexpr size_t kMaxEarlyRecords = 1000;

const QString kFailureWarningText = QStringLiteral("One or more messages have failed");
const QString kFailureWarningTitle = QStringLiteral("Tidewell Pro Warning");

// An engine lock that cannot be looked at: said once, in the activity monitor and as a warning box,
// with what it means.
void report_engine_lock_problem(const QString& problem)
{
    tell_problem(QStringLiteral("Procedure: send_form repeat_timer"),
                 problem
                     + QStringLiteral(" No delivery engine is started while Tidewell Pro cannot tell whether one "
                                      "runs for this database."));
}

class WindowHeartbeat : public HeartbeatHost {
public:
    explicit WindowHeartbeat(send_form& w) : m_w(w) {}

    void set_running() override
    {
        if (m_w.hooks().update_integration_running)
            m_w.hooks().update_integration_running(1);
    }
    scheduler::ScheduleResult queue_work() override { return m_w.work().run(); }
    void update_counters() override { m_w.update_counters(); }
    // The engine of our global database holds its lock while it lives, whichever user started it.
    // When the lock cannot be looked at, another member's engine may be running: no engine is
    // started (it could deliver every message a second time), and the user is told once.
    bool engine_running() override
    {
        const platform::proc::EngineProbe probe = platform::proc::probeEngine(core::state().global_db_folder);
        if (probe.state != platform::proc::EngineProbe::State::CannotTell) {
            m_toldLockProblem.clear();
            return probe.state == platform::proc::EngineProbe::State::Running;
        }
        if (probe.problem != m_toldLockProblem) {
            m_toldLockProblem = probe.problem;
            report_engine_lock_problem(probe.problem);
        }
        return true;
    }
    void start_engine() override { mainwin::start_engine(); }
    QString dialer_status() const override { return m_w.dialer_status(); }
    void set_dialer_status(const QString& text) override { m_w.set_dialer_status(text); }
    bool stop_requested() override { return m_w.hooks().stop_request && m_w.hooks().stop_request(); }
    void stop_program() override { m_w.stop_program(); }

private:
    send_form& m_w;
    QString m_toldLockProblem;
};

// The status bar as the counters see it.
class WindowCounterPanels : public CounterPanels {
public:
    explicit WindowCounterPanels(send_form& w) : m_w(w) {}

    std::optional<long> shown_count(int panel) const override { return m_w.sbrCounters->count(panel); }
    void show_count(int panel, long count) override { m_w.sbrCounters->setCount(panel, count); }

    void refresh_open_views() override
    {
        // Each open queue view rereads its rows when its Refresh button is pressed.
        for (const char* view : {"bad_form", "pending_form", "sched_form", "sent_form"}) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (!top->isVisible() || top->objectName().compare(QLatin1String(view), Qt::CaseInsensitive) != 0)
                    continue;
                if (auto* refresh = top->findChild<QAbstractButton*>(QStringLiteral("refresh_button")))
                    refresh->click();
            }
        }
    }

    void show_failure_warning() override
    {
        m_w.restore_from_systray();
        if (m_w.hooks().windows.built(core::WindowId::frmFailureWarning)) {
            m_w.open_window("failure_warning");  // its closing counts again without a second warning
            return;
        }
        platform::msgbox(kFailureWarningText, platform::Buttons::Ok, kFailureWarningTitle, platform::Icon::Warning);
        HeartbeatWork& work = m_w.work();
        work.counters.suppress_failure_warning = true;
        m_w.update_counters();
        work.counters.suppress_failure_warning = false;
    }

private:
    send_form& m_w;
};

}  // namespace

std::unique_ptr<HeartbeatHost> make_heartbeat_host(send_form& window)
{
    return std::make_unique<WindowHeartbeat>(window);
}

HeartbeatWork& send_form::work()
{
    if (!m_work) {
        core::open_database();
        const core::State& st = core::state();
        m_work = std::make_unique<HeartbeatWork>(core::global_db(), QStringList{st.app_folder, st.global_db_folder});
        const auto early = std::exchange(m_earlyRecords, {});
        for (const auto& [kind, text] : early)
            act_on_record(m_work->windows.ReceiveWM(kind, text));
    }
    return *m_work;
}

void send_form::ReceiveWM(quint32 kind, const QString& text)
{
    if (!m_work) {
        // The start-up is not through yet (it may still compact the databases): the record waits
        // until the work is made, at the latest at the first heartbeat.
        if (m_earlyRecords.size() < kMaxEarlyRecords)
            m_earlyRecords.emplace_back(kind, text);
        else
            qWarning("main window: a record received during the start-up dropped (too many waiting)");
        return;
    }
    act_on_record(m_work->windows.ReceiveWM(kind, text));
}

void send_form::act_on_record(const intake::ReceivedRecord& r)
{
    switch (r.action) {
    case intake::ReceivedRecord::Action::MonitorLine: views::monitor_lines().append(r.text); break;
    case intake::ReceivedRecord::Action::StatusText: set_dialer_status(r.text); break;
    case intake::ReceivedRecord::Action::Stored:
    case intake::ReceivedRecord::Action::Ignored: break;
    }
}

void send_form::set_dialer_status(const QString& text)
{
    m_dialerStatus = text;
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    fDialerStatus->setText(shown);
}

void send_form::stop_program() { closing_sequence(false); }

void send_form::schedule_messages()
{
    if (m_hooks.schedule_messages) {
        m_hooks.schedule_messages();
        return;
    }
    // Member rows of a group were written: the next heartbeat takes them up at once.
    if (work().scheduler.schedule_messages().shorten_heartbeat())
        repeat_timer->setInterval(kHeartbeatSoonMs);
}

void send_form::update_counters()
{
    if (m_hooks.update_counters) {
        m_hooks.update_counters();
        return;
    }
    WindowCounterPanels panels(*this);
    work().counters.update_counters(panels, core::state().startup_mark);
}

void send_form::suppress_failure_warning()
{
    if (!m_hooks.update_counters)
        work().counters.suppress_failure_warning = true;
}

void send_form::cancel_all_messages()
{
    if (m_hooks.cancel_all_messages) {
        m_hooks.cancel_all_messages();
        return;
    }
    if (!core::user_write_possible())
        return;
    // Cancelled messages cannot be brought back: No answers Enter and whatever is typed on.
    if (platform::msgbox(kCancelAllQuestion, platform::Buttons::YesNo, kCancelAllTitle, platform::Icon::None,
                         platform::Answer::No)
        != platform::Answer::Yes)
        return;
    work().counters.cancel_all_messages();
    sbrCounters->setCount(3, 0);
}

}  // namespace mainwin
