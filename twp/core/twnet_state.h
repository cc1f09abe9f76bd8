#pragma once
// The main program's module state: what the start-up sets once and every window reads (folders,
// open databases, mode flags). One object for the program's life; tests reset it.
#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace core {

struct State {
    // Folders, each ending with "/".
    QString app_folder;
    QString user_db_folder;
    QString global_db_folder;

    bool local_db_mode = false;
    bool local_db_registry = false;
    bool start_minimized = false;
    bool first_tick = false;
    // The databases are closed for their compaction, which lets events run meanwhile: a heartbeat
    // falling due then does nothing (it would reopen the file being replaced).
    bool compacting = false;

    QString db_password;  // from the registry or the database-password prompt; both files share it
    bool password_cancelled = false;

    std::unique_ptr<platform::db::Database> global_db;
    std::unique_ptr<platform::db::Database> user_db;
    // Set once the start has found the global database at the current layout (settle_databases).
    bool layout_current = false;

    long startup_mark = 0;
    QString version_text = QStringLiteral("5.1");
};

State& state();
// Drops every open database and clears the state (tests, and the end of the program).
void reset_state();

inline bool global_db_open() { return state().global_db != nullptr; }
inline bool user_db_open() { return state().user_db != nullptr; }
inline platform::db::Database& global_db() { return *state().global_db; }
inline platform::db::Database& user_db() { return *state().user_db; }

// The database-password prompt: asks the user for the password after a file refused the one in
// hand; nullopt when cancelled. The main window installs the real dialog; tests script it.
using DbPasswordPrompt = std::function<std::optional<QString>()>;
void set_db_password_prompt(DbPasswordPrompt prompt);
std::optional<QString> ask_db_password();

}  // namespace core
