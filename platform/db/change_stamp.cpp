/*
 * Reads two counters kept per connection, so only stamps taken from the same Database can be
 * compared.
 */
#include "platform/db/change_stamp.h"

#include "platform/db/database.h"
#include "platform/db/statement.h"

#include <sqlite3.h>

namespace platform::db {

ChangeStamp change_stamp(const Database& db)
{
    Statement st(db.handle(), QStringLiteral("PRAGMA data_version"), db.path());
    ChangeStamp s;
    s.others = st.step() ? sqlite3_column_int64(st.get(), 0) : 0;
    // Counted since the connection opened; a rollback does not lower it.
    s.own = sqlite3_total_changes64(db.handle());
    return s;
}

}  // namespace platform::db
