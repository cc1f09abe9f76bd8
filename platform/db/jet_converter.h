#pragma once
// Jet files (the Windows programs' .mdb databases) are never opened by the layer: this converter
// reads one through Debian's mdbtools (mdb-tables, mdb-schema, mdb-json) and writes a SQLite file
// in the layer's own forms: Text(n), Memo, Boolean -1/0, Byte, Integer, Long, Double, dates as
// text, auto numbers. Each tool runs with a time-out and a bound on its output; the new file is
// built beside the target and renamed into place only when complete. Nothing ever writes Jet.
#include "platform/db/db_error.h"
#include "platform/db/table_def.h"

#include <QSet>
#include <QString>
#include <vector>

namespace platform::db {

// The Debian package that holds the tools.
inline constexpr const char* kJetToolsPackage = "mdbtools";

// True for a file whose header names a Jet or ACE database ("Standard Jet DB" or
// "Standard ACE DB" at byte 4).
bool isJetFile(const QString& path);

struct JetTools {
    QString folder;  // where the tools lie; empty: found on the PATH
    int timeoutMs = 300000;  // each run of a tool
    qint64 maxOutputBytes = qint64(1) << 30;  // each run's standard output
    // Fields made auto numbers, as "table.field" in lower case: the schema text does not say
    // which Long fields count up by themselves, the caller's layouts do.
    QSet<QString> autoNumbers;
};

// The tools cannot be found or started.
class JetToolsMissing : public DbError {
public:
    explicit JetToolsMissing(const QString& description) : DbError(Condition::Other, description) {}
};

bool jetToolsAvailable(const JetTools& tools = {});

// The tables and indexes of mdb-schema's text (its "access" form).
std::vector<TableDef> parseJetSchema(const QString& schema, const QSet<QString>& autoNumbers = {});

// Converts the Jet file into a new SQLite file at target (which must not exist). Raises
// JetToolsMissing, or DbError with the reason (a tool failed, ran too long, wrote too much, or
// wrote what cannot be read); target is then not created.
void convertJetFile(const QString& jetPath, const QString& target, const JetTools& tools = {});

}  // namespace platform::db
