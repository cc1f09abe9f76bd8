#pragma once
// Replaces Nulls by fixed defaults in the fields the programs read as texts, numbers and dates:
// unsent messages and every row of the directory, settings and preset tables. Fields not listed
// are never touched, and a stored value (an empty text or 0 included) is kept.
#include <QString>
#include <QVariant>
#include <vector>

namespace platform::db {
class Database;
}

namespace schema {

enum class NullFill {
    Value,  // the fixed value (text or number)
    Now,  // the current date and time, read when the field is repaired
    TimeOfDay,  // a time of day without a date (the value holds the QTime)
};

struct NullDefault {
    QString field;
    NullFill fill;
    QVariant value;
};

// One table of one database: which rows are visited (filter, empty for all) and its defaults in
// the order they are applied.
struct RepairStep {
    QString table;
    QString filter;
    std::vector<NullDefault> fields;
};

// The steps on the global database (messages, recipients, carriers, groups, on-call, settings,
// presets) and on a user database (settings, presets).
const std::vector<RepairStep>& globalRepairSteps();
const std::vector<RepairStep>& userRepairSteps();

// Runs the steps on db in one transaction. Never raises: a missing table or field, or a statement
// that fails, is passed over and the repair goes on. Inside a transaction already open on db it
// writes nothing.
void repairNulls(platform::db::Database& db, const std::vector<RepairStep>& steps);

}  // namespace schema

namespace schema {

// The repair of both open databases, the global one first.
void repair_nulls(platform::db::Database& globalDb, platform::db::Database& userDb);

}  // namespace schema
