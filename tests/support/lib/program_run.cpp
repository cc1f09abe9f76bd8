#include "tests/support/lib/program_run.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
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
    QDir().mkpath(programDir());
}

ProgramRun::~ProgramRun() { stop(); }

QString ProgramRun::builtProgram(const QString& name)
{
    return QStringLiteral(TW_BUILD_DIR "/%1/%1").arg(name);
}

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
    m_proc.reset();
}

void ProgramRun::kill()
{
    if (m_proc && m_proc->state() != QProcess::NotRunning) {
        m_proc->kill();
        m_proc->waitForFinished(10000);
    }
}

bool ProgramRun::installEngine(const QString& engine) const
{
    const QString file = programDir() + QStringLiteral("/twpdial");
    return QFile::copy(engine, file)
           && QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

std::vector<qint64> ProgramRun::enginePids() const
{
    std::vector<qint64> out;
    const QString file = QFileInfo(programDir() + QStringLiteral("/twpdial")).canonicalFilePath();
    if (file.isEmpty())
        return out;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).symLinkTarget() == file)
            out.push_back(pid);
    }
    return out;
}

namespace {

// The parent of a process from /proc/<pid>/stat; 0 when it is gone.
qint64 parentOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const qsizetype close = stat.lastIndexOf(')');
    const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
    return rest.size() > 1 ? rest[1].toLongLong() : 0;
}

}  // namespace

void ProgramRun::killEngines() const
{
    // The whole tree is gathered before anything is killed: a child whose parent is gone is
    // handed to another parent and could no longer be told apart.
    std::vector<qint64> tree = enginePids();
    for (bool grew = !tree.empty(); grew;) {
        grew = false;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number || std::find(tree.begin(), tree.end(), pid) != tree.end())
                continue;
            if (std::find(tree.begin(), tree.end(), parentOf(pid)) != tree.end()) {
                tree.push_back(pid);
                grew = true;
            }
        }
    }
    for (qint64 pid : tree)
        ::kill(pid_t(pid), SIGKILL);
}

QStringList ProgramRun::prompts() const
{
    QFile f(m_folders.path(QStringLiteral("prompts.log")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void detachFromTest()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const long top = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (top > 0 && top < 65536 ? top : 4096); ++fd)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

bool waitFor(const std::function<bool()>& cond, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

}  // namespace twtest
