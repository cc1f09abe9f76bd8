#pragma once
// The running processes of this user, and starting programs. The heartbeat of the main program
// asks whether the engine runs and starts it when not; tests install a scripted table.
#include <QString>
#include <QStringList>
#include <vector>

namespace platform::proc {

struct ProcessInfo {
    qint64 pid = 0;
    // The program's file name without its folder (the executable's, or the kernel's short name
    // when the executable cannot be read), in the case the file has.
    QString name;
};

class Processes {
public:
    virtual ~Processes() = default;
    // The live processes of this user (zombies left out), in ascending process-id order.
    virtual std::vector<ProcessInfo> list() = 0;
    // Starts a program with its arguments in the folder given (empty: the current folder),
    // detached: no child of ours is left to reap or to mistake for a running program. The process
    // id goes to *pid when given. False when it could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDir,
                               qint64* pid = nullptr) = 0;
    // Whether the process lives (a zombie does not).
    virtual bool isAlive(qint64 pid) = 0;
};

// The real table, read from /proc.
class ProcFsProcesses : public Processes {
public:
    std::vector<ProcessInfo> list() override;
    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDir,
                       qint64* pid = nullptr) override;
    bool isAlive(qint64 pid) override;
};

Processes& processes();
void setProcesses(Processes* p);  // nullptr restores the /proc table

}  // namespace platform::proc
