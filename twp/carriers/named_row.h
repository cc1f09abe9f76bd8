#pragma once
// A directory row (a carrier, a recipient) found and saved by its name. The name reaches the
// database only as a bound parameter, so a stored name with an apostrophe is found like any
// other. A row is never renamed: an edit changes the row of that name in place.
#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "twp/carriers/carrier_store.h"

#include <functional>
#include <optional>

namespace carriers {

// The first row `select` (the name its one parameter) finds, read by `rowOf`, or nullopt.
// Database errors go to the program's error policy under `procedure` and the read is retried.
template <class Row, class RowOf>
std::optional<Row> findNamedRow(platform::db::Database& db, const QString& procedure, const QString& select,
                                const QString& name, RowOf rowOf)
{
    return platform::trapped(procedure, [&]() -> std::optional<Row> {
        const platform::db::Recordset rs = db.query(select, {name});
        if (rs.eof())
            return std::nullopt;
        return rowOf(rs);
    });
}

// How a save ends, told to the user.
struct SaveAnswers {
    Outcome taken;  // add mode: a row of that name exists already
    Outcome gone;  // edit mode: the row is no longer there
    Outcome done;  // the row was written
};

struct NamedRowSave {
    QString procedure;  // what the error policy names
    QString select;  // finds the row, the name its one parameter
    QString name;
    bool editMode = false;
    SaveAnswers answers;
    // Runs first inside the transaction; a refusal rolls back and ends the save.
    std::function<std::optional<Outcome>()> precheck;
    // Sets the fields of the new or edited row; `withName` in add mode only.
    std::function<void(platform::db::Recordset&, bool withName)> write;
};

// Checks and writes in one immediate transaction, so two editors cannot both add the same name.
// Database errors go to the program's error policy and the whole step is retried.
Outcome saveNamedRow(platform::db::Database& db, const NamedRowSave& save);

}  // namespace carriers
