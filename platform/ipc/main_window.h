#pragma once
// Where the main window of the main program can be found: a named lock it holds while it lives
// (so a crashed program leaves nothing that looks alive) and the socket it serves, both in the
// runtime folder of the data folder set in use (platform/process/runtime_dir.h).
#include <QString>

namespace platform::ipc {

inline constexpr char kMainWindowLock[] = "mainwindow";

// The socket's path; empty when the runtime folder cannot be used.
QString mainWindowSocketPath();

}  // namespace platform::ipc
