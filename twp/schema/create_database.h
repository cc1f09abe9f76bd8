#pragma once
// Creation of the two databases. Each is built complete in a temporary file beside the target and
// renamed into place at the end, so a failure never leaves a partial database behind for the next
// start to open. Errors propagate as platform::db::DbError / platform::TwError for the caller's error handler.
#include "platform/db/table_def.h"
#include "twp/schema/default_rows.h"

#include <QString>
#include <vector>

namespace schema {

// Builds a database of the given tables at path and writes the rows into it. Refuses when path
// exists already: creation never replaces a database.
void createDatabase(const QString& path, const std::vector<platform::db::TableDef>& tables, const DefaultRows& rows);

}  // namespace schema

namespace schema {

// A new global database at path (the global database folder's "twp.mdb"): the eight tables with
// their indexes and the default rows of a new installation. No password.
void CreateNewGlobalDatabase(const QString& path);

// A new user database at path (the user database folder's "twp.mdb"): `tw_settings` and
// `tw_presets` with 100 empty presets and the nine window-placement rows. No password.
void CreateNewUserDatabase(const QString& path);

}  // namespace schema
