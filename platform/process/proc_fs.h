#pragma once
// Small readers of /proc for one process.
#include <QString>

namespace platform::proc {

// The executable's full path (the target of /proc/<pid>/exe, without the " (deleted)" mark a
// replaced file gets); empty when it cannot be read (another user's process, a kernel thread).
QString exePath(qint64 pid);

// The one-letter state of /proc/<pid>/stat ('R', 'S', 'Z'...); 0 when the process is gone.
char processState(qint64 pid);

}  // namespace platform::proc
