/*
 * Turns SIGTERM, SIGINT and SIGHUP into calls of a function from the Qt event loop. The signal
 * handler only writes the signal's number into a pipe; a socket notifier wakes on the other end,
 * reads the numbers and runs the function there, outside signal context.
 */
#include "platform/process/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform::proc {

namespace {

int g_pipe[2] = {-1, -1};
std::function<void(int)> g_onRequest;

void onSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a request to end: dropping this one loses nothing.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &number, 1);
    // The interrupted code may be about to read errno, which write() can change.
    errno = saved;
}

void readRequests()
{
    unsigned char numbers[16];
    const ssize_t n = ::read(g_pipe[0], numbers, sizeof numbers);
    for (ssize_t i = 0; i < n; ++i)
        if (g_onRequest)
            g_onRequest(numbers[i]);
}

}  // namespace

void handleTerminationSignals(std::function<void(int)> onRequest)
{
    g_onRequest = std::move(onRequest);
    // A later call only swaps the function; pipe, notifier and handlers stay.
    if (g_pipe[0] >= 0)
        return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { readRequests(); });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &sa, nullptr);
}

}  // namespace platform::proc
