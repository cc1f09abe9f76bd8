/*
 * Runs the Orca screen reader beside the program under test and turns its debug output into a list
 * of what it said. The constructor gives Orca a home folder and a pseudo-terminal of its own and
 * returns once Orca reports its startup complete or a step has failed. From then on a thread
 * copies what arrives at the terminal into one growing buffer, shared under a lock. Each query
 * parses that buffer afresh, and as it is only appended to, an utterance's index can serve as the
 * starting point of a later search.
 */
#include "screen_reader.h"

#include "tests/groups_e2e/accessible_desktop.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/system_tools.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace groups_e2e {

// A step that fails sets m_error and returns before m_ready is set, so the object may be left half
// built; the destructor therefore checks what was started or opened before ending it.
ScreenReader::ScreenReader(const AccessibleDesktop& desktop, int timeoutMs)
{
    const QString orca = twtest::systemTool(QStringLiteral("orca"));
    if (orca.isEmpty()) {
        m_error = QStringLiteral("orca is not installed (scripts/setup installs it)");
        return;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no folder for the screen reader");
        return;
    }
    const QString home = m_dir.filePath(QStringLiteral("home"));
    const QString shims = m_dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(home);
    QDir().mkpath(shims);
    // The reader will not start while another process of its name runs for the same user, which
    // it asks pgrep: the reader of the user's own desktop, or that of a test beside this one, each
    // on a desktop of its own. Here pgrep finds none.
    QFile pgrep(shims + QStringLiteral("/pgrep"));
    if (!pgrep.open(QIODevice::WriteOnly) || pgrep.write("#!/bin/sh\nexit 1\n") < 0) {
        m_error = QStringLiteral("cannot write ") + pgrep.fileName();
        return;
    }
    pgrep.close();
    pgrep.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    m_terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_terminal < 0 || ::grantpt(m_terminal) != 0 || ::unlockpt(m_terminal) != 0 || !::ptsname(m_terminal)) {
        m_error = QStringLiteral("no terminal for the screen reader's output");
        return;
    }
    ::fcntl(m_terminal, F_SETFD, FD_CLOEXEC);
    const QString terminal = QString::fromLocal8Bit(::ptsname(m_terminal));
    // This end stays open for the object's whole life: on Linux, poll and read on the other end
    // report a hang-up while nobody holds this one, and the thread below would spin before Orca
    // opens it or after Orca exits.
    m_terminal_end = ::open(::ptsname(m_terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_terminal_end < 0) {
        m_error = QStringLiteral("cannot open the screen reader's terminal ") + terminal;
        return;
    }
    // Reads without pause, as a full terminal buffer would block Orca in its writing. The 100 ms
    // limit on poll lets the loop notice m_stop when nothing arrives.
    m_reading = std::thread([this] {
        char buffer[65536];
        while (!m_stop) {
            pollfd p{m_terminal, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::read(m_terminal, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            const std::lock_guard<std::mutex> hold(m_lock);
            m_output.append(buffer, qsizetype(n));
        }
    });

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment onDesktop;
    desktop.prepare(onDesktop);
    for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
        env.insert(QString::fromLatin1(name), onDesktop.value(QString::fromLatin1(name)));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // The folder goes in front, so that its pgrep is found before the system's.
    env.insert(QStringLiteral("PATH"), shims + u':' + env.value(QStringLiteral("PATH")));
    m_orca.setProcessEnvironment(env);
    m_orca.setWorkingDirectory(home);
    m_orca.setStandardOutputFile(m_dir.filePath(QStringLiteral("orca.out")));
    m_orca.setStandardErrorFile(m_dir.filePath(QStringLiteral("orca.out")), QIODevice::Append);
    // Its own process group, so that what it starts ends with it.
    m_orca.setChildProcessModifier([] {
        twtest::detachFromTest();
        ::setpgid(0, 0);
    });
    // No speech server (what it would say is in the debug output) and no braille display.
    m_orca.start(orca,
                 {QStringLiteral("--disable"), QStringLiteral("speech"), QStringLiteral("--disable"),
                  QStringLiteral("braille"), QStringLiteral("--user-prefs"), m_dir.filePath(QStringLiteral("prefs")),
                  QStringLiteral("--debug-file"), terminal});
    if (!m_orca.waitForStarted(20000)) {
        m_error = QStringLiteral("orca did not start: ") + m_orca.errorString();
        return;
    }
    const auto started = [&] { return output().contains("ORCA: Startup complete"); };
    // An Orca that exits early ends the wait too, rather than using up the whole timeout;
    // started() is then asked again to tell the two endings apart.
    if (!twtest::waitFor([&] { return started() || m_orca.state() == QProcess::NotRunning; }, timeoutMs)
        || !started()) {
        QFile out(m_dir.filePath(QStringLiteral("orca.out")));
        out.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("orca did not come up: ") + QString::fromUtf8(out.read(2000));
        return;
    }
    m_ready = true;
}

// The order matters: Orca is ended first, while its output is still being drained, then the thread
// is joined, and only then are the descriptors it polls closed.
ScreenReader::~ScreenReader()
{
    if (m_orca.state() != QProcess::NotRunning) {
        // Still our unreaped child, so its group is still ours to end.
        const pid_t group = pid_t(m_orca.processId());
        ::kill(-group, SIGTERM);
        if (!m_orca.waitForFinished(10000)) {
            ::kill(-group, SIGKILL);
            m_orca.waitForFinished(5000);
        }
    }
    m_stop = true;
    if (m_reading.joinable())
        m_reading.join();
    if (m_terminal_end >= 0)
        ::close(m_terminal_end);
    if (m_terminal >= 0)
        ::close(m_terminal);
}

QByteArray ScreenReader::output() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_output;
}

// A last line that has only partly arrived lacks its closing brace and is left out until a later
// call. Trimming removes the carriage return the terminal adds but keeps spaces inside the quotes:
// 'space ' gives "space " with its final space, by which a test can tell a key's echo.
QStringList ScreenReader::spoken() const
{
    // "HH:MM:SS.micro - SPEECH OUTPUT: 'what it says' {voice}" (a key's echo has a space before the
    // voice); what it says may hold quotes of its own.
    static const QRegularExpression line(QStringLiteral(R"(- SPEECH OUTPUT: '(.*)'(?: voice=\S+)?\s*\{.*\}$)"));
    QStringList out;
    for (const QByteArray& l : output().split('\n'))
        if (l.contains("SPEECH OUTPUT: '"))
            if (const QRegularExpressionMatch m = line.match(QString::fromUtf8(l).trimmed()); m.hasMatch())
                out << m.captured(1);
    return out;
}

// Returns an index into everything said, not one counted from `from`: with 7 utterances and from
// 5, a match on the last gives 6. It is -1 if the time runs out, and a negative `from` searches
// from the start.
int ScreenReader::wait_for(const std::function<bool(const QString&)>& wanted, int from, int timeoutMs) const
{
    int found = -1;
    twtest::waitFor(
        [&] {
            const QStringList said = spoken();
            for (int i = std::max(from, 0); i < said.size(); ++i)
                if (wanted(said.at(i))) {
                    found = i;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

int ScreenReader::wait_for(const QString& part, int from, int timeoutMs) const
{
    return wait_for([&](const QString& said) { return said.contains(part); }, from, timeoutMs);
}

}  // namespace groups_e2e
