#pragma once
// SQLite's result codes and messages turned into the conditions the error handlers decide on.
#include "platform/db/db_error.h"

struct sqlite3;

namespace twdb {

// The error for a failed call on db (its message is read from the connection). path names the
// file in the texts that mention one.
DbError sqliteError(sqlite3* db, int rc, const QString& path = {});
// The same for a result code and message already in hand.
DbError sqliteError(int rc, const QString& message, const QString& path = {});

// Constraint names the layout gives its checks, so a violation names the field it concerns.
QString sizeCheckName(const QString& field);
QString rangeCheckName(const QString& field);

}  // namespace twdb
