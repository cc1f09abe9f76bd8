/*
 * Runs built programs as child processes inside a test's own folders and finds the engines they
 * leave behind. start() ends any earlier run, builds the environment and launches; run() adds a
 * bounded wait for the end. Engines are not held in m_proc: they are found among the adopted
 * processes by the path of their executable in programDir(). The free functions at the end serve
 * the children's setup, signals and waiting on conditions.
 */
#include "tests/support/lib/program_run.h"

#include "tests/support/lib/adopted_processes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <unistd.h>

#ifndef TW_BUILD_DIR
#error "twtestsupport needs TW_BUILD_DIR"
#endif

namespace twtest {

ProgramRun::ProgramRun(const TempFolders& folders) : m_folders(folders)
{
    // The engines the main program starts detached become this process's children.
    adoptOrphans();
    QDir().mkpath(programDir());
}

ProgramRun::~ProgramRun() { stop(); }

QString ProgramRun::builtProgram(const QString& name) { return QStringLiteral(TW_BUILD_DIR "/%1/%1").arg(name); }

QString ProgramRun::programDir() const { return m_folders.path(QStringLiteral("prog")); }

QProcessEnvironment ProgramRun::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (m_display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
    }
    env.insert(QStringLiteral("TWP_USER_APPDATA"), m_folders.userAppData());
    env.insert(QStringLiteral("TWP_COMMON_APPDATA"), m_folders.commonAppData());
    env.insert(QStringLiteral("TWP_REGISTRY"), m_folders.registry());
    env.insert(QStringLiteral("TWP_PROGRAM_DIR"), programDir());
    env.insert(QStringLiteral("TWP_PROMPT_LOG"), m_folders.path(QStringLiteral("prompts.log")));
    // Comes last, so a value set by the test wins over the inherited ones and those above.
    for (const QString& name : m_env.keys())
        env.insert(name, m_env.value(name));
    return env;
}

void ProgramRun::start(const QString& program, const QStringList& args)
{
    stop();
    m_proc = std::make_unique<QProcess>();
    m_proc->setProcessEnvironment(environment());
    m_proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const bool noOverride = m_noFileAccessOverride;
    m_proc->setChildProcessModifier([noOverride] {
        // Runs in the child before its exec, so the changes touch the child alone and not the test
        // process.
        detachFromTest();
        if (noOverride) {
            // Out of the bounding set, the program does not get them at its exec.
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
        }
    });
    m_proc->start(builtProgram(program), args);
    m_proc->waitForStarted(10000);
}

int ProgramRun::run(const QString& program, const QStringList& args, int timeoutMs)
{
    start(program, args);
    // After a timeout the program is left running, until stop() or the next start(). An end by a
    // crash gives -2, to tell it from the -1 here.
    if (!m_proc->waitForFinished(timeoutMs))
        return -1;
    return m_proc->exitStatus() == QProcess::NormalExit ? m_proc->exitCode() : -2;
}

void ProgramRun::stop()
{
    if (m_proc && m_proc->state() != QProcess::NotRunning) {
        m_proc->terminate();
        if (!m_proc->waitForFinished(5000)) {
            m_proc->kill();
            m_proc->waitForFinished(5000);
        }
    }
    // From here until the next start() there is no process, and process() must not be called.
    m_proc.reset();
}

void ProgramRun::kill()
{
    // Unlike stop(), this keeps m_proc, so the test can still ask process() how the program ended.
    if (m_proc && m_proc->state() != QProcess::NotRunning) {
        m_proc->kill();
        m_proc->waitForFinished(10000);
    }
}

bool ProgramRun::installEngine(const QString& engine) const
{
    const QString file = programDir() + QStringLiteral("/twpdial");
    // QFile::copy() does not overwrite, so this gives false when an engine is already in place.
    // The mode is set so that the copy can be run whatever the source's mode was.
    return QFile::copy(engine, file)
        && QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

std::vector<qint64> ProgramRun::enginePids() const
{
    std::vector<qint64> out;
    const QString file = engineFile();
    if (file.isEmpty())
        return out;
    for (const AdoptedProcess& p : adoptedProcesses())
        if (!p.ended && p.exe == file)
            out.push_back(p.pid);
    return out;
}

void ProgramRun::killEngines() const
{
    const QString file = engineFile();
    if (!file.isEmpty())
        endAdopted([&](const AdoptedProcess& p) { return p.exe == file; });
}

QString ProgramRun::engineFile() const
{
    // Empty when the file does not exist, which both callers check before they compare paths.
    return QFileInfo(programDir() + QStringLiteral("/twpdial")).canonicalFilePath();
}

QStringList ProgramRun::prompts() const
{
    QFile f(m_folders.path(QStringLiteral("prompts.log")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool signalChild(QProcess& process, int signal)
{
    // QProcess reaps its child only when it handles the child's end on this thread, so the child
    // it still counts as running keeps its id up to the kill.
    const qint64 pid = process.processId();
    return process.state() != QProcess::NotRunning && pid > 0 && ::kill(pid_t(pid), signal) == 0;
}

void detachFromTest()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // No limit (-1), or one of 65536 and more, falls back to 4096 to keep the loop short; a limit
    // of 1024 covers 3 to 1023. Descriptors are marked rather than closed, because QProcess still
    // needs its own pipe to report a failed exec.
    const long top = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (top > 0 && top < 65536 ? top : 4096); ++fd)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

bool waitFor(const std::function<bool()>& cond, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tried before the deadline, so it is tested at least once even with a
    // timeout of 0.
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        // Lets this thread's Qt events through, as the condition may depend on them.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

}  // namespace twtest
