#include "platform/ipc/main_window.h"

#include "platform/process/runtime_dir.h"

namespace twipc {

QString mainWindowSocketPath()
{
    return twproc::runtimePath(QString::fromLatin1(kMainWindowLock), QStringLiteral(".sock"));
}

}  // namespace twipc
