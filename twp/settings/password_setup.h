#pragma once
// What "Password Setup" does with its three pairs of boxes. The store holds only salted hashes,
// so the boxes start empty: a pair nobody typed into keeps the password in force; a pair typed
// into is trimmed, compared and stored (both empty clears the password); a group's "Remove
// password" clears it whatever its boxes hold.
#include "twp/core/access_passwords.h"

#include <QString>
#include <array>
#include <optional>

namespace settings {

constexpr int kPasswordLimit = 20;

struct PasswordPair {
    QString text1;  // "Enter"
    QString text2;  // "Re-enter"
    bool typed = false;  // a key changed either box
    bool remove = false;  // "Remove password" ticked
};

// Admin, Super User, User: the order of the checks and of the storing.
using PasswordPairs = std::array<PasswordPair, 3>;

struct PasswordSetupRefusal {
    QString text;
    QString title;
};

// Trims the typed pairs (the texts are kept trimmed), then checks them in the order Admin, Super
// User, User: the first mismatch, then a password over the limit, refuses the whole Apply.
std::optional<PasswordSetupRefusal> check_password_pairs(PasswordPairs& pairs);

// Sets the passwords of the pairs that changed (hashed by the store) and saves nothing; the
// caller saves. Call only after check_password_pairs found nothing to refuse.
void store_password_pairs(const PasswordPairs& pairs);

}  // namespace settings
