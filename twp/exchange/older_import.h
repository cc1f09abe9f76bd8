#pragma once
// The directory of the older single-carrier product taken over: its one carrier becomes a new
// carrier under the name the user gives (trimmed, lower case, at most 40 characters), its
// recipients become recipients of that carrier, kept or replaced where the name exists. The old
// database is one of tidewell.mdb, twdb.mdb (layouts 25 and 20) or tdw.mdb (layout 301) in the
// folder, read through a private copy. All is written in one transaction; values are bound.
#include <QString>

namespace platform::db {
class Database;
struct JetTools;
}

namespace exchange {

struct OlderImportOutcome {
    QString title;
    QString message;
    int recipients = 0;
    bool changed = false;
};

OlderImportOutcome import_older_product(platform::db::Database& global, const QString& folder, const QString& carrier,
                                        bool overwrite, const platform::db::JetTools& tools);

// The older product's program folder ("/" at its end), where its database is looked for first.
QString older_product_folder();

// A folder as the import joins file names to it: with a "/" at its end.
QString with_slash(const QString& folder);

}  // namespace exchange
