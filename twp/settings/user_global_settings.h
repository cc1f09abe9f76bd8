#pragma once
// The fourteen settings whose home (the global database for everyone, or each user's own
// database) the user chooses in "User/Global Settings": one level flag "user_<setting>" each.
#include <QString>
#include <array>
#include <span>

namespace settings {

struct UserGlobalRow {
    const char* caption;  // "Sender", "Sender email", ...
    const char* stem;  // the option buttons are opt<stem>Global and opt<stem>User
    const char* flag;  // the level flag ("user_sender", ...)
};

// Top to bottom; the third row is Presets.
std::span<const UserGlobalRow> user_global_rows();
constexpr int kUserGlobalRows = 14;
constexpr int kPresetsRow = 2;

// true: User.
using UserGlobalChoice = std::array<bool, kUserGlobalRows>;

UserGlobalChoice load_user_global();

// Puts the flags: Presets first, and only when the choice differs from the stored flag as a
// number (User counting -1), in which case the preset table is loaded again from the database it
// now names and true is answered (the caller captions the quick buttons). Then the other
// thirteen. The caller saves the store.
bool apply_user_global(const UserGlobalChoice& choice);

}  // namespace settings
