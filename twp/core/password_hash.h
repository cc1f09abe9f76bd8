#pragma once
// Access passwords are kept only as salted PBKDF2-SHA256 hashes, in one text that fits a setting
// value (well under 255 characters) and holds no backslash (the text getter would decode it):
//   pbkdf2-sha256$<iterations>$<salt, base64>$<derived key, base64>
// A hash cannot be turned back into the password; a password is checked by hashing it again with
// the stored salt and iteration count.
#include <QString>

namespace core {

// True for a text in the form above (whether or not its parts are well formed).
bool is_password_hash(const QString& stored);

// A new hash of the password with a fresh random salt.
QString hash_password(const QString& clear);

// True when the password hashes to the stored value. A malformed stored value matches nothing.
// The comparison takes the same time wherever the keys differ.
bool verify_password(const QString& clear, const QString& stored);

// Tests: the iteration count of new hashes (0 restores the default). Stored hashes keep theirs.
void set_password_hash_iterations(int iterations);

}  // namespace core
