#pragma once
// Sort orders as data. A list of keys orders rows two ways that must agree: in SQL, as the ORDER BY
// of the query that reads a table page by page, and in memory, where a sort proxy orders the rows
// already read. Both follow SQLite's rules, so a view gives one order whichever of them sorted:
// Null first, then numbers by value, then texts (dates are stored as 'YYYY-MM-DD HH:MM:SS' text,
// which sorts chronologically), then blobs. A text key compares case-blind as COLLATE NOCASE does
// (only A-Z fold), a number or date key as stored, so an index on the field serves the ORDER BY.
#include "platform/db/database.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <vector>

namespace core {

enum class SortKind {
    Text,  // case-blind
    Number,  // as stored (also Booleans: True is -1)
    Date,  // as stored, chronological
};

struct SortKey {
    int column = 0;  // a column of the model, shown or hidden
    Qt::SortOrder order = Qt::AscendingOrder;
    SortKind kind = SortKind::Text;

    friend bool operator==(const SortKey&, const SortKey&) = default;
};

using SortKeys = std::vector<SortKey>;

// The same keys in the opposite direction each: the exact reverse order.
SortKeys reversed(const SortKeys& keys);

// The keys as a complete order: the unique column (when there is one and no key uses it) follows
// as the last key, in the direction of the key before it, so rows that tie on every key still come
// in one order and a page can continue after a row.
SortKeys with_tie_break(const SortKeys& keys, int unique_column, SortKind unique_kind);

// SQLite's comparison of two stored values, text case-blind or not.
int compare_values(const QVariant& a, const QVariant& b, bool case_blind);
// Case-blind text comparison as COLLATE NOCASE makes it: A-Z fold to a-z, the rest by code point.
int compare_nocase(QStringView a, QStringView b);

// Rows compared by the keys; value(row, column) reads a cell.
template <class CellReader> int compare_rows(const SortKeys& keys, const CellReader& value, int a, int b)
{
    for (const SortKey& k : keys) {
        const int c = compare_values(value(a, k.column), value(b, k.column), k.kind == SortKind::Text);
        if (c != 0)
            return k.order == Qt::AscendingOrder ? c : -c;
    }
    return 0;
}

// One key's expression as the ORDER BY writes it; expr(column) gives a column's SQL.
using ColumnSql = std::function<QString(int column)>;
QString order_by_sql(const SortKeys& keys, const ColumnSql& expr);

// The condition for the rows after the row whose key values are given, in the order of the keys
// (which must end in a unique key): appended to the WHERE of a page query, it continues the order
// where the last page ended. The values come back as bound parameters, in the order of the ?s.
//
// When the first key is descending and the row has a value for it, the condition leaves out the
// rows with none (they sort last): SQLite can then start its index scan at the row, which an OR
// with "IS NULL" would prevent. The caller reads those rows next, when the others run out
// (nulls_follow_apart() tells when).
QString after_row_sql(const SortKeys& keys, const ColumnSql& expr, const std::vector<QVariant>& values,
                      platform::db::Params& params);
bool nulls_follow_apart(const SortKeys& keys, const std::vector<QVariant>& values);
// The condition for the rows without a value for the first key.
QString first_key_null_sql(const SortKeys& keys, const ColumnSql& expr);

// The keys to use for each column of a view. A column without an entry sorts by itself; a
// descending sort reverses every key of the entry.
class SortKeyTable {
public:
    SortKeyTable() = default;
    void set(int column, SortKeys ascending) { m_keys[column] = std::move(ascending); }
    // kind: how the column compares when it has no entry.
    SortKeys keys_for(int column, Qt::SortOrder order, SortKind kind = SortKind::Text) const;

private:
    std::map<int, SortKeys> m_keys;
};

}  // namespace core
