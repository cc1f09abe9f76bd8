#pragma once
// Deleting a carrier or a recipient picked from a list. The in-use tests and the deletion run in
// one immediate transaction, so a recipient or message added in between is never left pointing at
// a row that is gone.
#include "twp/carriers/carrier_store.h"

namespace carriers {

// Refused while recipients use the carrier or unsent messages name it; Done (no text) otherwise.
Outcome deleteCarrier(platform::db::Database& db, const QString& name);
// Refused while unsent messages are addressed to the recipient; otherwise the recipient goes with
// its group memberships.
Outcome deleteRecipient(platform::db::Database& db, const QString& name);

}  // namespace carriers
