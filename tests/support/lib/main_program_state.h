#pragma once
// The main program's process-wide state for one test, as a fresh program has it: message boxes
// answered by a scripted prompter, the end of the program thrown instead of taken, no database
// open and no setting held; put back the same way at the end, so one test's databases and
// settings never leak into the next. Header-only: only test programs that link the main program's
// library include it.
#include "platform/db/database.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"
#include "twp/schema/create_database.h"

#include <QString>

namespace twtest {

class MainProgramState {
public:
    MainProgramState()
    {
        platform::setEndProgramThrows(true);
        platform::setPrompter(&prompts);
        core::reset_state();
        core::settings_store().clear();
    }
    ~MainProgramState()
    {
        core::settings_store().clear();
        core::reset_state();
        platform::setPrompter(nullptr);
        platform::setEndProgramThrows(false);
    }
    MainProgramState(const MainProgramState&) = delete;
    MainProgramState& operator=(const MainProgramState&) = delete;

    // A new global database at path, open as the program's own global connection.
    static platform::db::Database& openNewGlobalDatabase(const QString& path)
    {
        schema::CreateNewGlobalDatabase(path);
        core::state().global_db = platform::db::Database::open(path);
        return core::global_db();
    }

    platform::ScriptedPrompter prompts;
};

}  // namespace twtest
