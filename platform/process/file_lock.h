#pragma once
// flock on a file that others may replace (write-to-temporary and rename) or remove while we wait
// for the lock: after the lock is granted the path is checked to still name the locked file, and
// the whole step is repeated when it does not. Descriptors are close-on-exec, so a started program
// never inherits a lock. A symbolic link in place of the file is not followed (ELOOP), see
// platform::folders::openDataFile.
#include <QString>

namespace platform::proc {

enum class LockKind { Shared, Exclusive };

struct LockOptions {
    LockKind kind = LockKind::Exclusive;
    bool wait = true;  // false: fail at once with EWOULDBLOCK when another holds the lock
    bool create = false;  // create the file (mode 0600) when it is missing
    bool writable = false;  // open for writing as well
};

// The locked descriptor, or -1 with errno set (ENOENT: missing and not created; EWOULDBLOCK: busy).
int openLocked(const QString& path, const LockOptions& o);

// An exclusive lock taken without waiting on a holder, but past a look: a program that only asks
// whether the lock is held takes it shared for a moment, and a few short retries keep such a look
// from being taken for a holder. The descriptor, or -1 with errno set as openLocked() sets it.
int openExclusivePastLooks(const QString& path, const LockOptions& o);

// Closes the descriptor, which releases its lock.
void closeLocked(int fd);

}  // namespace platform::proc
