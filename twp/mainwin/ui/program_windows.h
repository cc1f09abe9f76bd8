#pragma once
// The program's windows: the factory of every window of the window table that is built. They live
// with the main window, which may use every area's windows; the window frame below them
// (twp/core/ui/window_factories.h) is handed the table.
#include "twp/core/ui/window_factories.h"

namespace mainwin {

const core::WindowFactories& program_windows();

}  // namespace mainwin
