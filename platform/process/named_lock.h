#pragma once
// A named lock that a process holds while it lives: a flock on <runtime folder>/<name>-<tag>.lock
// (see runtime_dir.h). The kernel drops it when the process ends in any way, so a crash leaves no
// stale lock behind. It serves as the markers other programs of the same user look at
// ("CorvaneIsRunning", the main window). (The delivery engine's lock belongs to its database, not
// to a user: see engine_lock.h.)
#include <QString>

namespace platform::proc {

// The marker that tells other programs the main program runs (held while its integration key
// says Running = 1).
inline constexpr char kRunningMarker[] = "CorvaneIsRunning";
enum class LockResult { Acquired, Busy, Failed };

class NamedLock {
public:
    explicit NamedLock(QString name) : m_name(std::move(name)) {}
    ~NamedLock() { release(); }
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Takes the lock without waiting for a holder. Busy: another holder (this process included,
    // through another NamedLock); Failed: the runtime folder or the file cannot be used.
    // Acquired when this object holds it already.
    LockResult acquire();
    // Gives the lock up and removes its file; nothing happens when it is not held.
    void release();
    bool held() const { return m_fd >= 0; }
    // Why the last acquire() answered Failed, as a sentence for the user; empty otherwise.
    const QString& problem() const { return m_problem; }
    const QString& name() const { return m_name; }

    // Whether any process holds the lock of that name now (this one included).
    static bool heldByAnyone(const QString& name);
    // The lock file of that name for the data folder set in use now.
    static QString pathFor(const QString& name);

private:
    QString m_name;
    QString m_path;
    QString m_problem;
    int m_fd = -1;
};

}  // namespace platform::proc
