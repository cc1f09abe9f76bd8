/*
 * Starts an Xvfb process, reads from its standard output the display number it chose, and waits
 * until a socket connection to that display succeeds. Only then is the display name set, which is
 * what makes the object valid. A failed start is stopped and tried again, up to three times, and
 * the error kept is that of the last attempt.
 */
#include "tests/support/lib/xvfb.h"

#include "tests/support/lib/program_run.h"
#include "tests/support/lib/system_tools.h"

#include <QDeadlineTimer>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace twtest {

namespace {

// Whether the server of display number n takes a connection on its local socket (the one the X
// libraries try first on Linux: the abstract name, then the file).
bool takesConnections(const QByteArray& n)
{
    const QByteArray path = "/tmp/.X11-unix/X" + n;
    for (const bool abstract : {true, false}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // An abstract name begins with a zero byte, so the path is copied one byte further on. The
        // length must be exact, because trailing zeros would count as part of such a name: for
        // display 99 the path has 18 characters, and the abstract name takes 19 bytes of sun_path.
        const size_t offset = abstract ? 1 : 0;
        std::memcpy(addr.sun_path + offset, path.constData(), size_t(path.size()));
        const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + offset + size_t(path.size()));
        const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0;
        ::close(fd);
        if (ok)
            return true;
    }
    return false;
}

}  // namespace

Xvfb::Xvfb(const QString& geometry)
{
    const QString tool = systemTool(QStringLiteral("Xvfb"));
    if (tool.isEmpty()) {
        m_error = QStringLiteral("Xvfb is not installed");
        return;
    }
    // A server that came up on a display no client can reach is stopped and another started.
    for (int attempt = 0; attempt < 3 && !start(tool, geometry); ++attempt)
        stop();
}

Xvfb::~Xvfb() { stop(); }

bool Xvfb::start(const QString& tool, const QString& geometry)
{
    m_display.clear();
    m_server.setChildProcessModifier(detachFromTest);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(tool,
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
                    geometry});
    if (!m_server.waitForStarted(10000)) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        return false;
    }
    QByteArray number;
    const QDeadlineTimer deadline(30000);
    // The number may arrive in pieces, and only the newline shows it is whole: "1" could be the
    // start of "12". Short reads let the loop notice a server that has ended.
    while (!number.contains('\n') && !deadline.hasExpired() && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(200);
        number += m_server.readAllStandardOutput();
    }
    number = number.trimmed();
    if (number.isEmpty()) {
        m_error = m_server.state() == QProcess::Running ? QStringLiteral("Xvfb gave no display number")
                                                        : QStringLiteral("Xvfb ended before it gave a display number");
        return false;
    }
    // Uses what is left of the same 30 seconds, and gives up early if the server ends.
    waitFor([&] { return takesConnections(number) || m_server.state() != QProcess::Running; },
            int(std::max<qint64>(1, deadline.remainingTime())));
    if (m_server.state() != QProcess::Running || !takesConnections(number)) {
        m_error = QStringLiteral("Xvfb's display :%1 takes no connection").arg(QString::fromLatin1(number));
        return false;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number);
    // An earlier attempt may have left its message here.
    m_error.clear();
    return true;
}

// Asks the server to end, and kills it if it has not done so within 5 seconds; does nothing when
// no process runs.
void Xvfb::stop()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}

}  // namespace twtest
