#pragma once
// The processes a test's programs leave behind, and how a test ends them: only as its own children.
//
// The main program starts its engine detached (a double fork: the engine's parent is gone at once),
// so the engine would be nobody's child, and a test could find it again only by a process id read
// back later, which by then may name another test's program (tests run in parallel, process ids are
// reused). So the test process is a child subreaper: whatever a program it started starts detached,
// or leaves behind when it ends, becomes the test process's own child. A child stays the test's
// until the test reaps it, so its process id cannot pass to another process before then; the
// processes here are signalled through a pidfd taken while they are such a child, and reaped here.
#include <QString>
#include <functional>
#include <sys/types.h>
#include <vector>

namespace twtest {

// Makes this process the subreaper of what the programs it starts leave (idempotent). The test
// mains do it first thing; ProgramRun does it again for the benches.
void adoptOrphans();

// A child of this process that it did not start itself: one in a session other than its own (a
// detached start makes a session of its own; what a test starts itself stays in the test's).
struct AdoptedProcess {
    pid_t pid = 0;
    pid_t session = 0;
    uid_t uid = 0;
    QString exe;  // the executable's path; empty once the process has ended
    bool ended = false;  // it has ended and waits to be reaped
};

std::vector<AdoptedProcess> adoptedProcesses();

// Ends the live adopted processes `which` picks, then whatever else ran in their sessions and fell
// to this process as they ended (an engine's efax), and reaps them. With graceMs above 0 each is
// asked first (SIGTERM) and killed only when it has not ended by then. Every adopted process that
// has ended is reaped too. The number of processes ended.
int endAdopted(const std::function<bool(const AdoptedProcess&)>& which, int graceMs = 0);

// Ends every adopted process.
void endAllAdopted();

// For the test mains: adopts orphans from the start, and after each test ends whatever that test's
// programs left (an engine that outlived its main program), so none runs into the next test.
void installOrphanKeeper();

}  // namespace twtest
