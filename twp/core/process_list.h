#pragma once
// The running-process test by which the heartbeat decides whether the delivery engine runs.
#include <QString>
#include <QStringList>

namespace TWNet {

// Refreshes the list of our own user's running programs (at most 500 names).
void list_processes();
const QStringList& process_names();
// True when a listed program's file name is exactly `name` (without regard to case). Only our
// own user's processes are listed, and a name must match whole, so an unrelated program whose
// name merely contains the text never passes for the engine.
bool is_running(const QString& name);

}  // namespace TWNet
