#pragma once
// The list of our own user's running programs that the heartbeat refreshes. (Whether the delivery
// engine runs is its lock's question, not this list's: see platform/process/engine_lock.h.)
#include <QString>
#include <QStringList>

namespace core {

// Refreshes the list of our own user's running programs (at most 500 names).
void list_processes();
const QStringList& process_names();
// True when a listed program's file name is exactly `name` (without regard to case). Only our
// own user's processes are listed, and a name must match whole, so an unrelated program whose
// name merely contains the text never passes for it.
bool is_running(const QString& name);

}  // namespace core
