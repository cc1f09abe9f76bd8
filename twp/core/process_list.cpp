#include "twp/core/process_list.h"

#include "platform/process/processes.h"
#include "platform/seams/wait.h"

namespace TWNet {

namespace {
constexpr int kMaxProcesses = 500;
QStringList g_names;
}

void list_processes()
{
    g_names.clear();
    tw::do_events();
    for (const auto& p : twproc::processes().list()) {
        if (g_names.size() >= kMaxProcesses)
            break;
        g_names << p.name;
    }
    tw::do_events();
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
    tw::do_events();
    return found;
}

}  // namespace TWNet
