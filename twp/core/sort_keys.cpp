/*
 * Turns a list of sort keys into a comparison of values in memory and into SQL text for the same
 * order. On the memory side, a value is first put in a storage class, and only two values of one
 * class are compared by content. On the SQL side, each piece of text is built from one key
 * expression, so the ORDER BY and the conditions that continue a page cannot differ in collation.
 * The functions keep no state; the paging condition also appends its bound values to the caller's
 * parameters.
 */
#include "twp/core/sort_keys.h"

#include <QDateTime>
#include <algorithm>

namespace core {

namespace {

// SQLite's storage classes, in the order it sorts them.
enum class StorageClass { Null, Numeric, Text, Blob };

StorageClass class_of(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return StorageClass::Null;
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: return StorageClass::Numeric;
    case QMetaType::QByteArray: return StorageClass::Blob;
    // Dates land here with the strings, and so does every type not listed above.
    default: return StorageClass::Text;
    }
}

// Meaningful only for a value already classed Numeric: any type but the two floating ones counts
// as integral.
bool is_integral(const QVariant& v)
{
    const int t = v.typeId();
    return t != QMetaType::Double && t != QMetaType::Float;
}

// A Boolean reads as bool but is stored -1/0, and sorts so.
qint64 integral_value(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    return v.toLongLong();
}

double real_value(const QVariant& v) { return is_integral(v) ? double(integral_value(v)) : v.toDouble(); }

template <class T> int three_way(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

// UTF-16 code units compared in code point order (as SQLite compares UTF-8): surrogates go above
// the rest of the basic plane.
int code_point_rank(char16_t u)
{
    if (u < 0xD800)
        return u;
    // The two ranges swap places without overlapping: 0xE000-0xFFFF moves down to 0xD800-0xF7FF,
    // and the surrogates 0xD800-0xDFFF move up to 0xF800-0xFFFF. So U+FFFD (rank 0xF7FD) sorts
    // before an emoji, whose first unit 0xD83D ranks 0xF83D.
    return u >= 0xE000 ? u - 0x800 : u + 0x2000;
}

int compare_text(QStringView a, QStringView b, bool fold)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (fold) {
            if (x >= u'A' && x <= u'Z')
                x = char16_t(x + 32);
            if (y >= u'A' && y <= u'Z')
                y = char16_t(y + 32);
        }
        if (x != y)
            return three_way(code_point_rank(x), code_point_rank(y));
    }
    // Equal over the common length: the shorter text comes first, "ab" before "abc".
    return three_way(a.size(), b.size());
}

QString stored_text(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return platform::db::dateToStorage(v.toDateTime());
    return v.toString();
}

QString key_sql(const SortKey& k, const ColumnSql& expr)
{
    // The brackets keep an expression with operators of its own whole when COLLATE or a comparison
    // follows it.
    const QString e = QLatin1Char('(') + expr(k.column) + QLatin1Char(')');
    return k.kind == SortKind::Text ? e + QStringLiteral(" COLLATE NOCASE") : e;
}

}  // namespace

SortKeys reversed(const SortKeys& keys)
{
    SortKeys out = keys;
    for (SortKey& k : out)
        k.order = k.order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    return out;
}

SortKeys with_tie_break(const SortKeys& keys, int unique_column, SortKind unique_kind)
{
    if (unique_column < 0)
        return keys;
    for (const SortKey& k : keys)
        if (k.column == unique_column)
            return keys;
    SortKeys out = keys;
    // Sharing the last key's direction lets one index scan serve both: column 3 descending with
    // unique column 0 becomes 3 descending, 0 descending.
    out.push_back({unique_column, keys.empty() ? Qt::AscendingOrder : keys.back().order, unique_kind});
    return out;
}

int compare_nocase(QStringView a, QStringView b) { return compare_text(a, b, true); }

int compare_values(const QVariant& a, const QVariant& b, bool case_blind)
{
    const StorageClass ca = class_of(a);
    const StorageClass cb = class_of(b);
    // The enum's order decides here, so the number 5 comes before the text "3".
    if (ca != cb)
        return three_way(int(ca), int(cb));
    switch (ca) {
    case StorageClass::Null: return 0;
    case StorageClass::Numeric:
        // Two integers stay in 64 bits, since a double cannot tell neighbours above 2^53 apart;
        // only a mixed or floating pair goes through double.
        if (is_integral(a) && is_integral(b))
            return three_way(integral_value(a), integral_value(b));
        return three_way(real_value(a), real_value(b));
    case StorageClass::Blob: {
        const QByteArray x = a.toByteArray();
        const QByteArray y = b.toByteArray();
        return three_way(x, y);
    }
    case StorageClass::Text: break;
    }
    // Dates read as QDateTime; their stored text sorts as they do, so two dates compare directly.
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime)
        return three_way(a.toDateTime(), b.toDateTime());
    // The strings are read in place, without a copy for each comparison; the casts hold only
    // because both type ids were just checked.
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
        return compare_text(*static_cast<const QString*>(a.constData()), *static_cast<const QString*>(b.constData()),
                            case_blind);
    return compare_text(stored_text(a), stored_text(b), case_blind);
}

QString order_by_sql(const SortKeys& keys, const ColumnSql& expr)
{
    QStringList parts;
    for (const SortKey& k : keys)
        parts << key_sql(k, expr) + (k.order == Qt::AscendingOrder ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    return parts.join(QStringLiteral(", "));
}

namespace {
bool is_null(const QVariant& v) { return !v.isValid() || v.isNull(); }
}  // namespace

bool nulls_follow_apart(const SortKeys& keys, const std::vector<QVariant>& values)
{
    // The empty test must come first, as it guards both [0] accesses; values holds one entry per
    // key, in key order.
    return !keys.empty() && keys[0].order == Qt::DescendingOrder && !is_null(values[0]);
}

QString first_key_null_sql(const SortKeys& keys, const ColumnSql& expr)
{
    return key_sql(keys.at(0), expr) + QStringLiteral(" IS NULL");
}

QString after_row_sql(const SortKeys& keys, const ColumnSql& expr, const std::vector<QVariant>& values,
                      platform::db::Params& params)
{
    const bool apart = nulls_follow_apart(keys, values);
    // Null sorts first: ascending, every value comes after a Null, and nothing comes after the
    // Nulls of a descending key.
    auto after = [&](size_t i) -> QString {
        const SortKey& k = keys[i];
        const QString e = key_sql(k, expr);
        if (is_null(values[i]))
            return k.order == Qt::AscendingOrder ? e + QStringLiteral(" IS NOT NULL") : QStringLiteral("0");
        // Each value appended must match exactly one ? in the text returned.
        params << values[i];
        if (k.order == Qt::AscendingOrder)
            return e + QStringLiteral(" > ?");
        if (i == 0 && apart)
            return e + QStringLiteral(" < ?");
        // A comparison with Null is never true in SQL, so the Nulls, last in a descending key,
        // have to be asked for by name.
        return QLatin1Char('(') + e + QStringLiteral(" < ? OR ") + e + QStringLiteral(" IS NULL)");
    };
    auto same = [&](size_t i) -> QString {
        const QString e = key_sql(keys[i], expr);
        if (is_null(values[i]))
            return e + QStringLiteral(" IS NULL");
        params << values[i];
        return e + QStringLiteral(" = ?");
    };
    // A bound on the first key alone lets SQLite start the scan of an index at the row instead of
    // walking every row before it.
    QString lead;
    // Skipped for a Null, which no >= or <= would match. Descending, this bound also drops the
    // Null rows, in just the case where nulls_follow_apart() is true.
    if (!keys.empty() && !is_null(values[0])) {
        params << values[0];
        lead = key_sql(keys[0], expr)
            + (keys[0].order == Qt::AscendingOrder ? QStringLiteral(" >= ? AND ") : QStringLiteral(" <= ? AND "));
    }
    // after(0) OR (same(0) AND (after(1) OR (same(1) AND ... after(n-1))))
    QString sql;
    QString closing;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i + 1 == keys.size()) {
            sql += after(i);
        } else {
            // Both calls bind the same values[i], so the order in which C++ evaluates them does
            // not matter. Ascending keys a and id with values 5 and 7 give "(a) >= ? AND (((a) > ?
            // OR ((a) = ? AND (id) > ?)))", bound to 5, 5, 5, 7.
            sql += QLatin1Char('(') + after(i) + QStringLiteral(" OR (") + same(i) + QStringLiteral(" AND ");
            closing += QStringLiteral("))");
        }
    }
    return lead + QLatin1Char('(') + sql + closing + QLatin1Char(')');
}

SortKeys SortKeyTable::keys_for(int column, Qt::SortOrder order, SortKind kind) const
{
    const auto it = m_keys.find(column);
    // An entry is used whole and kind is then ignored. Asked for descending, an entry of 2
    // ascending, 5 descending gives 2 descending, 5 ascending.
    const SortKeys keys = it != m_keys.end() ? it->second : SortKeys{{column, Qt::AscendingOrder, kind}};
    return order == Qt::AscendingOrder ? keys : reversed(keys);
}

}  // namespace core
