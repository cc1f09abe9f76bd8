/*
 * Adds or edits one directory row by name in a single transaction: an optional precheck, the
 * look-up, then the write through the found recordset.
 */
#include "twp/carriers/named_row.h"

namespace carriers {

Outcome saveNamedRow(platform::db::Database& db, const NamedRowSave& save)
{
    return platform::trapped(save.procedure, [&]() -> Outcome {
        db.begin();
        try {
            // Each early exit goes through here, so none returns with the transaction still open.
            const auto cancel = [&](const Outcome& o) {
                db.rollback();
                return o;
            };
            if (save.precheck) {
                if (auto refusal = save.precheck())
                    return cancel(*refusal);
            }
            platform::db::Recordset rs = db.query(save.select, {save.name});
            // The same look-up serves both modes: adding needs an empty result, editing needs a
            // row to change.
            if (!save.editMode && !rs.eof())
                return cancel(save.answers.taken);
            if (save.editMode && rs.eof())
                return cancel(save.answers.gone);
            if (save.editMode) {
                rs.moveFirst();
                rs.edit();
            } else {
                rs.addNew();
            }
            save.write(rs, !save.editMode);
            rs.update();
            db.commit();
        } catch (...) {
            if (db.inTransaction())
                db.rollback();
            throw;
        }
        return save.answers.done;
    });
}

}  // namespace carriers
