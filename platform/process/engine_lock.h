#pragma once
// Whether the delivery engine of a global database runs: the engine holds a flock on the file
// "twpdial.lock" beside that database while it lives, and the kernel drops it when the engine ends
// in any way. The lock belongs to the database, not to a user: in a folder a group shares, every
// member's main program sees the engine another member started, so one database never gets two
// engines (each would deliver every message).
//
// The file is made with the mode of a new file in its folder (0660 and the folder's group in a
// prepared shared folder, whatever the umask) and is never removed or replaced: a lock on a file
// that was unlinked or renamed guards nothing, and the next engine would lock a new file while the
// old one still runs. A flock needs only read access, so whoever may read the file may lock it.
#include "platform/process/named_lock.h"

#include <QString>

namespace platform::proc {

inline constexpr char kEngineLockFile[] = "twpdial.lock";

// The lock file of the global database in that folder (with or without a trailing separator).
QString engineLockPath(const QString& globalDbFolder);

struct EngineProbe {
    enum class State { NotRunning, Running, CannotTell };
    State state = State::NotRunning;
    // CannotTell: why, as a sentence for the user that names the file.
    QString problem;
};

// Whether an engine (this process included) holds the lock of that database now. A missing file
// means no engine has run there yet; a file that cannot be opened leaves it open (CannotTell).
EngineProbe probeEngine(const QString& globalDbFolder);

class EngineLock {
public:
    explicit EngineLock(QString globalDbFolder) : m_path(engineLockPath(globalDbFolder)) {}
    ~EngineLock() { release(); }
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

    // Takes the lock without waiting for a holder, making the file when it is missing. Busy:
    // another engine of this database (or another EngineLock of this process); Failed: the file
    // cannot be made or opened (see problem()). Acquired when this object holds it already.
    LockResult acquire();
    // Gives the lock up; the file stays.
    void release();
    // Whether the lock is held on the file the path names now. A clean-up that deleted the file,
    // or put another in its place, leaves the lock guarding nothing: the next main program's look
    // finds no engine and starts a second one.
    bool stillNamed() const;
    // Keeps the lock on the file the path names: Acquired when it is held there already or was
    // taken again on the new file (made anew when missing); Busy when another engine holds the
    // new file, Failed when it cannot be used. Any answer but Acquired leaves it released.
    LockResult retake();
    bool held() const { return m_fd >= 0; }
    const QString& path() const { return m_path; }
    // Why the last acquire() answered Failed, as a sentence for the user; empty otherwise.
    const QString& problem() const { return m_problem; }

private:
    QString m_path;
    QString m_problem;
    int m_fd = -1;
};

}  // namespace platform::proc
