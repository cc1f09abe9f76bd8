#pragma once
// Indexes beyond the layout that serve the queries both programs run every few seconds over
// tw_messages, whose history grows to millions of rows while the queue stays small:
//   - the engine's due rows and its next row per carrier, in the order it sends them, and the
//     counters' unsent rows: an index of the unsent rows only (sent rows leave it);
//   - the scheduler's due rows: an index of the rows not yet scheduled only;
//   - the counters of this run's traffic: rows by transaction number (the run's numbers lie above
//     its start-up mark, the history's below);
//   - the daily purge of old rows: rows by the date requested.
// The layout's one-field indexes on the Boolean fields cannot serve these: each value matches about
// half the table or, for sent rows, nearly all of it.
//
// They change no result. New databases get them; an existing one gets the missing ones when a
// program opens it. The layout checks accept them beside the layout's own.
#include "platform/db/table_def.h"

#include <vector>

namespace platform::db {
class Database;
}

namespace common {

// The extra indexes, all on tw_messages.
const std::vector<platform::db::IndexDef>& queue_indexes();

// Adds to an open global database those of the extra indexes it lacks. A database without
// tw_messages (the user database) or of an older layout that lacks one of their fields gets none
// of those; a failure (the file busy with the other program) leaves them to the next open: they
// speed queries up and nothing depends on them.
void add_queue_indexes(platform::db::Database& db);

}  // namespace common
