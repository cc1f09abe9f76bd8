/*
 * Holds the one state object and the password prompt, reached only through these functions.
 */
#include "twp/core/twnet_state.h"

namespace core {

namespace {
State g_state;
DbPasswordPrompt g_prompt;
}

State& state() { return g_state; }

// Assigning a fresh State destroys the old databases; the installed prompt stays.
void reset_state() { g_state = State(); }

void set_db_password_prompt(DbPasswordPrompt prompt) { g_prompt = std::move(prompt); }

std::optional<QString> ask_db_password()
{
    if (!g_prompt)
        return std::nullopt;  // nobody can answer: treated as Cancel
    return g_prompt();
}

}  // namespace core
