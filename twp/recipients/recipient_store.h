#pragma once
// Checking and storing the recipient that one page of the editor shows. The checks run in the
// order the user is told of them; the duplicate test and the write run in one immediate
// transaction, so two editors cannot both add the same short name.
#include "twp/carriers/carrier_store.h"
#include "twp/recipients/recipient_record.h"

#include <optional>

namespace platform::db {
class Database;
}

namespace recipients {

using carriers::Outcome;

struct ApplyResult {
    Outcome outcome;
    // The names as the check left them (quotes before any refused character become backquotes):
    // the window shows them whatever the outcome.
    QString shortName, fullName;
};

class RecipientStore {
public:
    explicit RecipientStore(platform::db::Database& db) : m_db(db) {}

    // The row of that short name (letter case ignored), or nullopt.
    std::optional<RecipientRow> find(const QString& name);

    // Stores the page: in add mode a new row, in edit mode the row named `editName` changed in
    // place (never renamed, never re-added when gone).
    ApplyResult apply(Protocol page, const RecipientValues& values, bool editMode, const QString& editName = {});

private:
    platform::db::Database& m_db;
};

// The checks that need no database, in their order; nullopt when all pass. `v` holds the names
// after the scans.
std::optional<Outcome> checkPage(Protocol page, RecipientValues& v, bool editMode);

}  // namespace recipients
