#pragma once
// Reading and writing carrier rows. Names reach the database only as bound parameters, so a
// stored name with an apostrophe is found like any other.
#include "twp/carriers/carrier_record.h"

#include <QString>
#include <optional>

namespace platform::db {
class Database;
}

namespace carriers {

// What a save or a refusal tells the user.
struct Outcome {
    enum Kind { Done, Refused, Gone };
    Kind kind = Done;
    QString text;
    QString title;
    QString field;  // the role of the refused box ("Name", "MaxChars", ...), empty otherwise
};

// The refusal of a number outside its range, naming the field by its caption.
Outcome outOfRange(const QString& caption, qint64 lower, qint64 upper, const QString& field);

// The save's checks that need no database: the name of a new carrier, and the numbers the row
// can hold. A refusal names the field by its caption.
std::optional<Outcome> checkPage(Protocol p, const PageValues& v, bool editMode);

class CarrierStore {
public:
    explicit CarrierStore(platform::db::Database& db) : m_db(db) {}

    // The first row of that name (letter case ignored), or nullopt.
    std::optional<CarrierRow> find(const QString& name);

    // Saves one page: in add mode a new row, in edit mode the row named `editName` changed in place
    // (never renamed, never re-added when it is gone). Checks, look-up and write in one immediate
    // transaction. Database errors go to the program's error policy and the step is retried.
    Outcome save(Protocol p, const PageValues& v, bool editMode, const QString& editName = {});

private:
    platform::db::Database& m_db;
};

}  // namespace carriers
