#include "tests/support/lib/adopted_processes.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace twtest {

namespace {

// (Debian 12's C library declares the pidfd calls for C only: they are made as system calls.)

// How long a killed process is waited for before it is left (one stuck in the kernel).
constexpr int kReapMs = 10000;

// pid as a child of ours that we did not start ourselves, from /proc; nothing when it is not one.
std::optional<AdoptedProcess> describe(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "pid (name) state ppid pgrp session ...": the name may hold blanks and parentheses.
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    const QList<QByteArray> rest = close < 0 ? QList<QByteArray>() : stat.mid(close + 2).split(' ');
    if (rest.size() < 4 || rest[0].isEmpty())
        return std::nullopt;
    const pid_t parent = pid_t(rest[1].toInt());
    const pid_t session = pid_t(rest[3].toInt());
    if (parent != ::getpid() || session == ::getsid(0))
        return std::nullopt;
    AdoptedProcess p;
    p.pid = pid;
    p.session = session;
    p.ended = rest[0][0] == 'Z' || rest[0][0] == 'X';
    struct stat st {};
    if (::stat(QFile::encodeName(QStringLiteral("/proc/%1").arg(pid)).constData(), &st) == 0)
        p.uid = st.st_uid;
    if (!p.ended) {
        p.exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (p.exe.endsWith(QLatin1String(" (deleted)")))
            p.exe.chop(10);
    }
    return p;
}

// An adopted child held by a pidfd. The pidfd is taken first and the process checked after, so
// both name the same process: a child of ours keeps its id until we reap it.
class Held {
public:
    explicit Held(pid_t pid)
    {
        m_fd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (m_fd < 0)
            return;
        if (std::optional<AdoptedProcess> p = describe(pid)) {
            m_process = *p;
        } else {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    Held(Held&& o) noexcept : m_fd(o.m_fd), m_process(o.m_process) { o.m_fd = -1; }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held& operator=(Held&&) = delete;
    ~Held()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool valid() const { return m_fd >= 0; }
    const AdoptedProcess& process() const { return m_process; }
    void signal(int sig) const { ::syscall(SYS_pidfd_send_signal, m_fd, sig, nullptr, 0); }
    // Whether it ended within ms (a pidfd reads as ready once its process has ended).
    bool waitEnded(int ms) const
    {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, ms < 0 ? 0 : ms) == 1;
    }
    void reap(int ms = kReapMs) const
    {
        if (!waitEnded(ms))
            return;
        siginfo_t info{};
        ::waitid(P_PIDFD, id_t(m_fd), &info, WEXITED | WNOHANG);
    }

private:
    int m_fd = -1;
    AdoptedProcess m_process;
};

}  // namespace

void adoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

std::vector<AdoptedProcess> adoptedProcesses()
{
    std::vector<AdoptedProcess> out;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (number)
            if (std::optional<AdoptedProcess> p = describe(pid))
                out.push_back(*p);
    }
    return out;
}

int endAdopted(const std::function<bool(const AdoptedProcess&)>& which, int graceMs)
{
    int ended = 0;
    std::set<pid_t> sessions;
    std::vector<Held> picked;
    for (const AdoptedProcess& p : adoptedProcesses()) {
        if (p.ended || !which(p))
            continue;
        Held h(p.pid);
        if (!h.valid() || h.process().ended)
            continue;
        sessions.insert(h.process().session);
        h.signal(graceMs > 0 ? SIGTERM : SIGKILL);
        picked.push_back(std::move(h));
    }
    const QDeadlineTimer grace(graceMs);
    for (const Held& h : picked) {
        if (graceMs > 0 && !h.waitEnded(int(grace.remainingTime())))
            h.signal(SIGKILL);
        h.reap();
        ++ended;
    }

    // What ran in their sessions is ours once its parent has ended; its own children follow it.
    // (Bounded: a process stuck in the kernel is left after a few looks.)
    bool more = !sessions.empty();
    for (int round = 0; more && round < 20; ++round) {
        more = false;
        for (const AdoptedProcess& p : adoptedProcesses()) {
            if (!sessions.count(p.session))
                continue;
            Held h(p.pid);
            if (!h.valid())
                continue;
            if (!h.process().ended) {
                h.signal(SIGKILL);
                ++ended;
            }
            h.reap();
            more = true;
        }
    }

    for (const AdoptedProcess& p : adoptedProcesses())
        if (p.ended)
            if (Held h(p.pid); h.valid() && h.process().ended)
                h.reap(0);
    return ended;
}

void endAllAdopted()
{
    endAdopted([](const AdoptedProcess&) { return true; });
}

namespace {

class OrphanKeeper : public ::testing::EmptyTestEventListener {
    // Runs after the fixture is gone.
    void OnTestEnd(const ::testing::TestInfo&) override { endAllAdopted(); }
};

}  // namespace

void installOrphanKeeper()
{
    adoptOrphans();
    ::testing::UnitTest::GetInstance()->listeners().Append(new OrphanKeeper);
}

}  // namespace twtest
