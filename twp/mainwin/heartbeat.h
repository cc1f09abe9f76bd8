#pragma once
// The heartbeat of the main program: one tick about every five seconds, in a fixed order -
//
//    1-2  the timer off (no tick starts while this one runs), its next interval 5000 ms
//    3-4  let waiting events run (SQLite shows every new statement what other programs committed,
//         so there is no cache to refresh)
//    5    Running = 1 in the integration key
//    6-10 the queue work: drop files, registry messages, window-message send requests, aging of
//         the recent-transaction list, the scheduler (left for a later tick while other work
//         holds a transaction open on the database connection and lets events run, and after a
//         brief try while another program holds a write transaction on the file: see BriefTries)
//    11   the counters (and the open queue views)
//    12   engine supervision (below)
//    13   a stop request (Stop = 1) ends the program
//    14   the timer on again: 5000 ms, or 100 ms when the scheduler wrote member rows of a group
//
// Supervision: the first tick starts the engine unless it runs, and leaves the status label alone;
// every later tick that finds no engine shows "Delivery Engine" / "Not Running" on two lines and
// starts it again, and once it runs again clears that text (an engine status text stays). The
// engine runs when the engine lock of our global database is held, whoever started that engine:
// another database's engine, or any other program of that name, does not count. The lock answers
// with one open of its file, so no tick lists the machine's processes.
//
// User input (keys, clicks) waits while a tick runs and is handled after it, so a window that it
// opens never holds a tick up; the heartbeat keeps ticking while such a window is open.
//
// A step that fails with a file-not-found (53) or data-exchange (282) error is passed over; any
// other error goes to the error policy as "Procedure: send_form repeat_timer" and the step is run
// again when the policy returns.
#include "twp/scheduler/scheduler.h"

#include <QString>

class QTimer;

namespace mainwin {

// The engine's program file in the program folder.
inline const QString kEngineProgram = QStringLiteral("twpdial");
// The status label while no engine runs: two lines.
inline const QString kEngineNotRunning = QStringLiteral("Delivery Engine\r\nNot Running");

constexpr int kHeartbeatMs = 5000;
constexpr int kHeartbeatSoonMs = 100;

// What a tick calls, in its order; the main window provides the real one, tests a recording one.
class HeartbeatHost {
public:
    virtual ~HeartbeatHost() = default;
    virtual void set_running() = 0;  // Running = 1 and the running marker
    virtual scheduler::ScheduleResult queue_work() = 0;  // intake, aging and scheduler
    virtual void update_counters() = 0;
    virtual bool engine_running() = 0;
    virtual void start_engine() = 0;
    virtual QString dialer_status() const = 0;  // the status label's text
    virtual void set_dialer_status(const QString& text) = 0;
    virtual bool stop_requested() = 0;  // Stop = 1
    // Unloads the main window with its closing work and ends the program.
    virtual void stop_program() = 0;
};

class Heartbeat {
public:
    Heartbeat(QTimer& timer, HeartbeatHost& host) : m_timer(timer), m_host(host) {}

    // One tick (the Timer event of repeat_timer). A tick that fires while another runs (a click
    // handled inside a tick may switch the timer on again) does nothing.
    void tick();
    bool ticking() const { return m_ticking; }

private:
    template <class F> void step(F&& f);
    void supervise();

    QTimer& m_timer;
    HeartbeatHost& m_host;
    bool m_ticking = false;
};

// Starts the engine from the program folder, detached, with "/localdb" in local mode and the
// program folder as its working folder. False when it could not be started (a missing program
// file among them); the next tick tries again.
bool start_engine();

}  // namespace mainwin
