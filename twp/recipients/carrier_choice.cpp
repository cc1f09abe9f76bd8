/*
 * Fills the list model that the carrier lists share and answers lookups in it by row or by name.
 * load() reads the carriers table into a local vector and passes it to set(), which replaces the
 * rows inside a model reset; data(), find() and pageOf() then read those rows. A row number is
 * good only until the next load() or set().
 */
#include "twp/recipients/carrier_choice.h"

#include "platform/db/database.h"
#include "platform/seams/error_trap.h"

namespace recipients {

void CarrierChoice::load(platform::db::Database& db)
{
    std::vector<Carrier> rows = platform::trapped(QStringLiteral("Procedure: frmAddRecipient load"), [&] {
        std::vector<Carrier> out;
        // Just the first three characters of tw_dial_type are kept as the code, and pageOf() maps
        // that shortened code.
        for (platform::db::Recordset rs =
                 db.query(QStringLiteral("select tw_name, tw_dial_type, tw_maxchars from tw_carriers "
                                         "order by tw_name"));
             !rs.eof(); rs.moveNext())
            out.push_back({rs.text(QStringLiteral("tw_name")), rs.text(QStringLiteral("tw_dial_type")).left(3),
                           rs.text(QStringLiteral("tw_maxchars"))});
        return out;
    });
    set(std::move(rows));
}

void CarrierChoice::set(std::vector<Carrier> carriers)
{
    beginResetModel();
    m_rows = std::move(carriers);
    endResetModel();
}

int CarrierChoice::find(const QString& name) const
{
    // Rows are tried from the top, so the first of two names that differ only in letter case wins.
    for (int i = 0; i < count(); ++i)
        if (m_rows[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

std::optional<carriers::Protocol> CarrierChoice::pageOf(int row) const
{
    // The -1 that find() gives for an unknown name ends here as nullopt, so its result can be
    // passed on unchecked.
    if (row < 0 || row >= count())
        return std::nullopt;
    return carriers::protocolOfCode(m_rows[size_t(row)].code);
}

// A flat list has no rows below a row, so a valid parent must give 0.
int CarrierChoice::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant CarrierChoice::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Carrier& c = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return c.name;
    case CodeRole: return c.code;
    case MaxCharsRole: return c.maxChars;
    default: return {};
    }
}

}  // namespace recipients
