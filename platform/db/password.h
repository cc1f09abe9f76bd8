#pragma once
// The database password: the file keeps a salted PBKDF2-SHA256 hash of it in a hidden MSys table,
// never the password itself. A file without the table has no password and opens with any.
#include <QString>

struct sqlite3;

namespace platform::db {

bool fileHasPassword(sqlite3* db);
// True when the file has no password or password matches it.
bool passwordMatches(sqlite3* db, const QString& password);
// Stores a new hash (a fresh salt each time), or removes the password when it is empty.
void storePassword(sqlite3* db, const QString& password);

}  // namespace platform::db
