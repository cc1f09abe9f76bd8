#pragma once
// The requests to end that a desktop program gets on Linux: SIGTERM (logout, shutdown, kill),
// SIGINT (Ctrl+C in the starting terminal) and SIGHUP (the terminal went away). The handler only
// writes the signal's number into a pipe; the event loop reads it and calls the program's own
// ending, so the ending runs as ordinary code and never inside a signal handler.
#include <functional>

namespace platform::proc {

// Calls `onRequest` with the signal's number on the thread running the event loop, once per
// signal received. A later call replaces the function. Needs a QCoreApplication.
void handleTerminationSignals(std::function<void(int)> onRequest);

}  // namespace platform::proc
