#pragma once
// Starting programs, and whether a process lives. The heartbeat of the main program starts the
// engine when its lock shows none runs; tests install a scripted table.
#include <QString>
#include <QStringList>

namespace platform::proc {

class Processes {
public:
    virtual ~Processes() = default;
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
    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDir,
                       qint64* pid = nullptr) override;
    bool isAlive(qint64 pid) override;
};

Processes& processes();
void setProcesses(Processes* p);  // nullptr restores the /proc table

}  // namespace platform::proc
