#pragma once
// The desktop-database functions the programs' SQL calls (Chr, UCase, Left, Mid, IIf, Nz, InStr,
// Now, DateAdd, DateDiff, CLng, Format...), registered on every connection.
struct sqlite3;

namespace platform::db {

void registerJetFunctions(sqlite3* db);

}  // namespace platform::db
