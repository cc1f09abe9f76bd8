#pragma once
// Writing one kind of directory data from the global database into a text exchange file. The file
// is written under a temporary name and takes the target's place only when complete, so a run that
// fails leaves an earlier file of that name untouched.
#include "twp/exchange/exchange_format.h"

#include <QString>

namespace platform::db {
class Database;
}

namespace exchange {

// What the run ends with: the message box to show (none when title is empty) and what it wrote.
struct ExportOutcome {
    QString title;
    QString message;
    bool written = false;
    int count = 0;
};

// The rows of the kind, in name order (members in group order). An empty path does nothing.
ExportOutcome export_text(platform::db::Database& db, Kind kind, const QString& path);

// The query each kind is read with.
QString export_query(Kind kind);

}  // namespace exchange
