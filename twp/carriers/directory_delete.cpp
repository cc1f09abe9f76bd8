/*
 * Deletes a carrier or a recipient by name, once nothing still depends on it. Each deletion hands
 * its tests and delete statements as one step to a shared wrapper that owns the transaction. A
 * refusal from the step rolls back and is returned as it is; no refusal commits and gives a
 * default Outcome, which is Done with no text.
 */
#include "twp/carriers/directory_delete.h"

#include "platform/db/database.h"
#include "platform/seams/error_trap.h"

#include <functional>

namespace carriers {

namespace {

// Runs the tests and the deletion in one transaction; `step` answers a refusal or nothing.
Outcome inTransaction(platform::db::Database& db, const QString& procedure,
                      const std::function<std::optional<Outcome>()>& step)
{
    return platform::trapped(procedure, [&]() -> Outcome {
        // Begun inside the trapped step, so that a repeated attempt opens a transaction of its
        // own.
        db.begin();
        try {
            if (auto refusal = step()) {
                db.rollback();
                return *refusal;
            }
            db.commit();
        } catch (...) {
            // A failing commit also lands here, and the transaction may be closed by then, so it
            // is asked before rolling back.
            if (db.inTransaction())
                db.rollback();
            throw;
        }
        return {};
    });
}

// One row is enough to answer yes, so only the end of the result is tested.
bool any(platform::db::Database& db, const QString& sql, const QString& name) { return !db.query(sql, {name}).eof(); }

}  // namespace

Outcome deleteCarrier(platform::db::Database& db, const QString& name)
{
    return inTransaction(db, QStringLiteral("Procedure: list_carriers load"), [&]() -> std::optional<Outcome> {
        if (any(db, QStringLiteral("select tw_carrier from tw_recipients where (tw_carrier = ?)"), name))
            return Outcome{Outcome::Refused,
                           "A carrier can not be deleted if there are recipients using it",
                           "Unalbe to Delete",
                           {}};
        // Messages already sent do not hold the carrier back.
        if (any(db, QStringLiteral("select tw_carrier from tw_messages where (tw_carrier = ? and tw_sent = false)"),
                name))
            return Outcome{Outcome::Refused,
                           "A carrier can not be deleted if there are tw_messages pending for it",
                           "Unable to Delete",
                           {}};
        db.execute(QStringLiteral("delete from tw_carriers where (tw_name = ?)"), {name});
        return std::nullopt;
    });
}

Outcome deleteRecipient(platform::db::Database& db, const QString& name)
{
    return inTransaction(db, QStringLiteral("Procedure: list_recipients load"), [&]() -> std::optional<Outcome> {
        if (any(db, QStringLiteral("select tw_recipient from tw_messages where (tw_recipient = ? and tw_sent = false)"),
                name))
            return Outcome{Outcome::Refused,
                           "A recipient can not be deleted if there are tw_messages pending for it",
                           "Unable to Delete",
                           {}};
        db.execute(QStringLiteral("delete from tw_recipients where (tw_name = ?)"), {name});
        // Memberships go in the same transaction, so a failure here also brings the recipient
        // back.
        db.execute(QStringLiteral("delete from tw_groups where (tw_recipient = ?)"), {name});
        return std::nullopt;
    });
}

}  // namespace carriers
