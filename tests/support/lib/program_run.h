#pragma once
// Starting our real programs in tests: each run gets its own data folders, registry and program
// folder through the environment overrides, no display (offscreen) and a prompt log instead of
// message boxes, so a test reads what a user would have been shown.
#include "tests/support/lib/temp_folders.h"

#include <QProcess>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace twtest {

class ProgramRun {
public:
    explicit ProgramRun(const TempFolders& folders);
    ~ProgramRun();

    // The built program (twp, twpdial, stampview) by name.
    static QString builtProgram(const QString& name);

    // Starts the program; the caller waits for what it expects.
    void start(const QString& program, const QStringList& args = {});
    // Runs it to its end (bounded); the exit code, or -1 when it did not end in time.
    int run(const QString& program, const QStringList& args = {}, int timeoutMs = 20000);
    QProcess& process() { return *m_proc; }
    // Later starts show real windows on this X display instead of offscreen.
    void setDisplay(const QString& display) { m_display = display; }
    // Later starts get this variable (PATH, for one) instead of the test's own.
    void setEnvironmentValue(const QString& name, const QString& value) { m_env.insert(name, value); }
    // Later starts, when this test runs as root, run without root's right to pass over file
    // modes: another user's private file is closed to them as to a normal user.
    void setWithoutFileAccessOverride() { m_noFileAccessOverride = true; }
    void stop();
    // Ends the program at once, as a crash would: none of its own ending runs.
    void kill();

    // A copy of the engine in programDir(), where the main program starts it from: the built one,
    // or a stand-in program of the test's.
    bool installEngine(const QString& engine = builtProgram(QStringLiteral("twpdial"))) const;
    // The engines started from programDir() (the main program starts them detached; they are
    // this process's adopted children, see adopted_processes.h).
    std::vector<qint64> enginePids() const;
    // Ends those engines and every process they started (efax, a fax client), however far a call
    // had got: an engine outlives the main program until its current call ends.
    void killEngines() const;

    // Lines of the prompt log: "title<TAB>text".
    QStringList prompts() const;
    QString programDir() const;
    QProcessEnvironment environment() const;

private:
    QString engineFile() const;

    const TempFolders& m_folders;
    std::unique_ptr<QProcess> m_proc;
    QString m_display;
    QProcessEnvironment m_env;
    bool m_noFileAccessOverride = false;
};

// Sends a signal to the program a QProcess runs, only while it is still this process's unreaped
// child (once it has ended, its process id may be another program's, and QProcess gives 0, which
// kill() reads as this whole process group); whether it was sent.
bool signalChild(QProcess& process, int signal);

// Run in a child before it starts (QProcess::setChildProcessModifier): none of the test's
// descriptors stays open in it (a lock held by the test's runner would live on in a lingering
// child), and it ends with the test process, however that ends.
void detachFromTest();

// Polls cond on the real clock until it holds or timeoutMs passed (for conditions that another
// process makes true); true when it held.
bool waitFor(const std::function<bool()>& cond, int timeoutMs = 20000);

}  // namespace twtest
