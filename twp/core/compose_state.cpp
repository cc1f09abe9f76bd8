/*
 * Holds the one shared ComposeState; a reset assigns in place, so references stay valid.
 */
#include "twp/core/compose_state.h"

namespace TWNet {

namespace {
ComposeState g_compose;
}

ComposeState& compose() { return g_compose; }
void reset_compose() { g_compose = ComposeState(); }

}  // namespace TWNet
