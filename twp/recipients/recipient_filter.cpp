/*
 * Reads the recipient tables for the information and filter window: a filtered list, the details
 * of one entry, and the names in a group. The three functions share no state; each runs its
 * queries inside platform::trapped under a procedure name of its own and copies what it needs out
 * of the recordset before returning. User text and names reach the SQL as bound parameters, and
 * the only text spliced into a statement is a column name from a fixed table.
 */
#include "twp/recipients/recipient_filter.h"

#include "platform/db/database.h"
#include "platform/seams/error_trap.h"

namespace recipients {

// The statement starts with a condition that is true for all rows, so each filled box can simply
// append another "and" term. The terms narrow the result together: a row must match all filled
// boxes.
std::vector<core::RecipientListItem> filterRecipients(platform::db::Database& db, const FilterTexts& texts,
                                                      bool groupLabelAfter)
{
    // Bound texts found with instr() instead of a pattern: nothing the user types is a wildcard.
    QString sql = QStringLiteral("select tw_name, tw_full_name, tw_group, tw_ad_hoc, tw_priority from tw_recipients "
                                 "where 1 = 1");
    platform::db::Params params;
    // The column names are constants of this table, which is why they can be put into the SQL as
    // text below.
    const std::pair<const QString*, const char*> boxes[] = {{&texts.fullName, "tw_full_name"},
                                                            {&texts.shortName, "tw_name"},
                                                            {&texts.extra1, "tw_extra1"},
                                                            {&texts.extra2, "tw_extra2"}};
    // With fullName " Ann ", extra1 "x" and the other two blank, two conditions are added and
    // "Ann" and "x" are bound in that order. With four blank boxes no condition is added and the
    // whole table is listed.
    for (const auto& [text, column] : boxes) {
        const QString t = text->trimmed();
        if (t.isEmpty())
            continue;
        // The condition and its parameter must be added together, since the question marks are
        // matched to params by position.
        sql += QStringLiteral(" and instr(lower(%1), lower(?)) > 0").arg(QLatin1String(column));
        params.push_back(t);
    }
    return platform::trapped(QStringLiteral("Procedure: frmInfo filter"), [&] {
        std::vector<core::RecipientListItem> items;
        for (platform::db::Recordset rs = db.query(sql, params); !rs.eof(); rs.moveNext()) {
            // A null priority is passed on as nullopt, because toInt() would turn it into 0 and
            // make it look like a stored number.
            const QVariant priority = rs.value(QStringLiteral("tw_priority"));
            items.push_back(core::make_recipient_item(
                rs.text(QStringLiteral("tw_name")), rs.text(QStringLiteral("tw_full_name")),
                rs.flag(QStringLiteral("tw_group")), rs.flag(QStringLiteral("tw_ad_hoc")),
                priority.isNull() ? std::nullopt : std::optional<std::int32_t>(priority.toInt()), groupLabelAfter));
        }
        return items;
    });
}

std::optional<InfoRow> readInfo(platform::db::Database& db, const QString& shortName)
{
    return platform::trapped(QStringLiteral("Procedure: frmInfo load"), [&]() -> std::optional<InfoRow> {
        const platform::db::Recordset rs = db.query(
            QStringLiteral("select tw_full_name, tw_extra1, tw_extra2 from tw_recipients where (tw_name = ?)"),
            {shortName});
        if (rs.eof())
            return std::nullopt;
        return InfoRow{rs.text(QStringLiteral("tw_full_name")), rs.text(QStringLiteral("tw_extra1")),
                       rs.text(QStringLiteral("tw_extra2"))};
    });
}

QStringList groupMembers(platform::db::Database& db, const QString& group)
{
    return platform::trapped(QStringLiteral("Procedure: frmGroupMembers load"), [&] {
        QStringList names;
        // The short names are collected first and looked up afterwards, so the membership
        // recordset is finished before the queries for the single members start.
        std::vector<QString> shortNames;
        for (platform::db::Recordset rs =
                 db.query(QStringLiteral("select tw_recipient from tw_groups where (tw_group = ?)"), {group});
             !rs.eof(); rs.moveNext())
            shortNames.push_back(rs.text(QStringLiteral("tw_recipient")));
        for (const QString& member : shortNames) {
            // One query runs for each membership row, so a name that is listed twice in the group
            // also appears twice in the result.
            const platform::db::Recordset rs = db.query(
                QStringLiteral("select tw_full_name from tw_recipients where (tw_name = ?)"), {member});
            if (!rs.eof())
                names << rs.text(QStringLiteral("tw_full_name"));
        }
        return names;
    });
}

}  // namespace recipients
