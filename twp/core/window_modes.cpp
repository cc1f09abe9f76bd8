/*
 * Keeps one WindowModes for the whole program, made on first use.
 */
#include "twp/core/window_modes.h"

namespace TWNet {

WindowModes& window_modes()
{
    static WindowModes modes;
    return modes;
}

void reset_window_modes() { window_modes() = {}; }

}  // namespace TWNet
