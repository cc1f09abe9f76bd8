#pragma once
// Salted PBKDF2-HMAC-SHA256, the one key derivation behind every stored password hash (the
// database file's password and the access passwords). Each store keeps the iteration count beside
// the hash, so a hash made with an older count still verifies after the count for new ones changes.
#include <QByteArray>
#include <QString>

namespace platform {

constexpr int kPbkdf2SaltBytes = 16;
constexpr int kPbkdf2KeyBytes = 32;

// A fresh random salt of kPbkdf2SaltBytes; empty when the system has no random numbers to give.
QByteArray pbkdf2_salt();

// The derived key of the password's UTF-8 bytes; empty when the derivation fails.
QByteArray pbkdf2_sha256(const QString& password, const QByteArray& salt, int iterations,
                         int keyBytes = kPbkdf2KeyBytes);

// True when both keys are equal and not empty; takes the same time wherever they differ.
bool pbkdf2_keys_equal(const QByteArray& a, const QByteArray& b);

}  // namespace platform
