/*
 * Builds the socket's path from the lock's name, so server and clients meet there.
 */
#include "platform/ipc/main_window.h"

#include "platform/process/runtime_dir.h"

namespace platform::ipc {

QString mainWindowSocketPath()
{
    return platform::proc::runtimePath(QString::fromLatin1(kMainWindowLock), QStringLiteral(".sock"));
}

}  // namespace platform::ipc
