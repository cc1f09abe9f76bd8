#pragma once
// Whether a serial device may be tried by the modem scan, decided without opening it: a device
// another program uses must never be opened or written to.
//
//   missing, or not a character device      passed over
//   a UUCP lock file (LCK..<name>) naming a live process    in use
//   an flock() on the device (/proc/locks)   in use: the delivery engine holds its port so
//
// While the scan tests a device it takes the UUCP lock file itself, where the lock folder lets it.
#include <QString>

namespace settings {

struct PortLockPlaces {
    QString lock_folder = QStringLiteral("/var/lock");
    QString proc_locks = QStringLiteral("/proc/locks");
};

enum class PortUse { Free, Missing, NotADevice, Locked, Held };

PortUse port_use(const QString& device, const PortLockPlaces& places = {});

// The lock file's name for a device: "LCK.." and the path below /dev with "/" as "_"
// (/dev/ttyS0: LCK..ttyS0; /dev/pts/3: LCK..pts_3).
QString uucp_lock_name(const QString& device);

// The process a lock file names (ASCII, or the older 4-byte binary form); 0 when it names none.
long uucp_lock_pid(const QByteArray& content);

// Takes the UUCP lock file of a device for as long as it lives. A lock of a process that has
// ended is replaced. busy() when a live process holds it; not taken (and not busy) where the
// folder cannot be written.
class UucpLock {
public:
    UucpLock(const QString& device, const QString& lockFolder);
    ~UucpLock();
    UucpLock(const UucpLock&) = delete;
    UucpLock& operator=(const UucpLock&) = delete;

    bool busy() const { return m_busy; }
    bool taken() const { return m_taken; }

private:
    QString m_path;
    bool m_busy = false;
    bool m_taken = false;
};

}  // namespace settings
