#pragma once
// The table layouts of both databases, as data. Creation builds exactly these; the start-up's layout
// check and the upgrade compare an existing file against them.
#include "platform/db/table_def.h"

#include <QString>
#include <vector>

namespace schema {

// The layout version a database built from these tables carries in `database.version`.
inline constexpr int kLayoutVersion = 502;

// The eight tables of the global database, in creation order, each with its fields in column order
// and its indexes.
const std::vector<platform::db::TableDef>& globalTables();

// The two tables of a user database (`tw_settings`, `tw_presets`), identical to the global ones.
const std::vector<platform::db::TableDef>& userTables();

}  // namespace schema
