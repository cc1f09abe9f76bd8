#pragma once
// The three access passwords of the main program and the checks that guard its actions.
//
//   user password         asked at the start of the program
//   super-user password   carrier, recipient and group maintenance, import, export to text
//   administrator         the setup screens; it also passes every other check
//
// The passwords live in the settings security.admin_password, security.super_password and
// security.user_password, as salted hashes (password_hash.h); empty means not set. A value in the
// older reversible form (three decimal digits per character) is accepted when the passwords are
// loaded and rewritten at once as a hash.
//
// The last password typed into the prompt counts for later checks: once the administrator
// password has been entered no check asks again, and the super-user password, once entered,
// passes every level-0 check. Only whether the entry matched is kept, not the entry itself. Each
// prompt replaces that outcome, so a wrong or cancelled entry discards an earlier accepted one.
#include "twp/core/open_databases.h"

#include <QString>
#include <functional>
#include <optional>

namespace core {

class SettingsStore;

enum class AccessPassword { Admin, Super, User };

// The setting name in category security ("admin_password", "super_password", "user_password").
QString password_setting_name(AccessPassword which);

// Access levels of check_password_level: 1 the setup screens, any other value level 0.
constexpr int kSetupLevel = 1;
constexpr int kMaintenanceLevel = 0;

extern const QString kStartPasswordPrompt;  // "A Password is required to start Tidewell Pro"

struct PasswordState {
    QString admin_hash;  // the stored forms; empty = not set
    QString super_hash;
    QString user_hash;
    bool entered_admin = false;  // the last entry in the prompt was the administrator password
    bool entered_super = false;  // ... the super-user password
    QString password_prompt;  // what the prompt shows; each caller sets it before a check
};

// Asks for a password with the prompt text; nullopt when the user cancelled (or closed the window
// without Apply). The prompt window installs the real one; tests script it.
using PasswordAsker = std::function<std::optional<QString>(const QString& prompt)>;

// Reads the three passwords from the store. Values in the older form are replaced by hashes in
// the store, which is then saved at once so the reversible form leaves the database.
void load_passwords(SettingsStore& store, PasswordState& state, const OpenDatabases& dbs);

// The start-up question, when the user password is set: up to three entries; the administrator,
// the super-user (each when set) or the user password is accepted. False after a Cancel or the
// third wrong entry (the caller ends the program).
bool check_start_password(PasswordState& state, const PasswordAsker& ask);

// True when the guarded action may go on; asks at most once.
// Level 1: passes when no administrator password is set or it was entered; otherwise asks and
// accepts only the administrator password.
// Level 0: passes when neither the administrator nor the super-user password is set, or one that
// is set was entered; otherwise asks and accepts either (each when set). The user password plays
// no part.
bool check_password_level(PasswordState& state, int level, const PasswordAsker& ask);

// Sets (or, with an empty text, clears) one password: its hash goes into the store (the caller
// saves the settings). A password equal to the one in force is left as it is, so applying the
// setup window unchanged does not forget an entered password.
void set_access_password(SettingsStore& store, PasswordState& state, AccessPassword which, const QString& clear);

bool is_password_set(const PasswordState& state, AccessPassword which);

// The clear text of a password stored in the older reversible form: groups of three decimal
// digits, each the code of one character with its eight bits in reverse order, the characters in
// reverse order. Used only to move such values to hashes.
QString decode_password(const QString& stored);

// The program-wide state and asker.
PasswordState& password_state();
void set_password_asker(PasswordAsker ask);
// check_password_level on the program-wide state, with its password_prompt.
bool check_password_level(int level);

}  // namespace core
