#pragma once
// The main window's channel for other programs (the engine's status and monitor lines, "sendpage "
// requests): while hooked, the main program holds the "main window exists" lock and serves the
// socket of platform/ipc. Each record reaches the receiver on the main thread, and its sender gets
// the answer once the receiver has returned. Records from other users, oversized and malformed ones
// never reach the receiver: the server drops them with a log line.
#include <QString>
#include <functional>

namespace core {

using WindowMessageReceiver = std::function<void(quint32 kind, const QString& text)>;

// Starts serving (once per life of the main window); a channel that cannot be served is logged and
// otherwise passed over, as the engine then finds no main window and ends by itself.
void hook_window(WindowMessageReceiver receiver);
// Stops serving and gives the lock up; nothing happens when not hooked.
void unhook_window();
bool window_hooked();

}  // namespace core
