#pragma once
// SQLite's result codes and messages turned into the conditions the error handlers decide on.
#include "platform/db/db_error.h"

struct sqlite3;

namespace platform::db {

// The error for a failed call on db (its message is read from the connection). path names the
// file in the texts that mention one. A failed write names its cause when the database's folder
// shows it: "no space left on the device of <folder>", "the folder <folder> cannot be written".
DbError sqliteError(sqlite3* db, int rc, const QString& path = {});
// The same for a result code and message already in hand (systemErrno: the system's error of the
// failed call, 0 when not known).
DbError sqliteError(int rc, const QString& message, const QString& path = {}, int systemErrno = 0);

// Constraint names the layout gives its checks, so a violation names the field it concerns.
QString sizeCheckName(const QString& field);
QString rangeCheckName(const QString& field);

}  // namespace platform::db
