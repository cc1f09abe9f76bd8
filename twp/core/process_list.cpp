/*
 * Keeps a snapshot of process names that list_processes() takes and is_running() searches, so a
 * program started after the last refresh is not found until the next one.
 */
#include "twp/core/process_list.h"

#include "platform/process/processes.h"
#include "platform/seams/wait.h"

namespace core {

namespace {
constexpr int kMaxProcesses = 500;
QStringList g_names;
}

void list_processes()
{
    g_names.clear();
    platform::do_events();
    for (const auto& p : platform::proc::processes().list()) {
        if (g_names.size() >= kMaxProcesses)
            break;
        g_names << p.name;
    }
    platform::do_events();
}

const QStringList& process_names() { return g_names; }

bool is_running(const QString& name)
{
    bool found = false;
    for (const QString& n : g_names) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            found = true;
            break;
        }
    }
    // The answer is settled before this call, outside the loop over g_names.
    platform::do_events();
    return found;
}

}  // namespace core
