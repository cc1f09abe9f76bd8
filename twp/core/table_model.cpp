#include "twp/core/table_model.h"

#include "platform/db/jet_sql.h"
#include "platform/db/sql_values.h"
#include "platform/db/statement.h"
#include "platform/db/step_budget.h"
#include "platform/seams/error_trap.h"
#include "twp/core/ordered_ids.h"
#include "twp/core/slice_pace.h"
#include "twp/core/stored_value.h"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>
#include <memory>
#include <sqlite3.h>

namespace core {

namespace {

// A Boolean field as the database layer reads it: -1/0 as true/false, Null as false.
QVariant boolean_value(sqlite3_stmt* s, int c)
{
    if (sqlite3_column_type(s, c) == SQLITE_INTEGER)
        return sqlite3_column_int64(s, c) != 0;
    return platform::db::columnValue(s, c);
}

constexpr int kFirstWalkSlice = 256;

// A unique value as a key: a whole number as itself, any other value by its text (a row's value
// and the order's are read alike from the same column).
struct IdKey {
    explicit IdKey(const QVariant& v)
    {
        if (v.typeId() == QMetaType::LongLong)
            number = v.toLongLong();
        else
            text = v.toString();
    }
    bool operator==(const IdKey&) const = default;
    std::optional<qint64> number;
    QString text;
};
struct IdKeyHash {
    size_t operator()(const IdKey& k) const { return k.number ? std::hash<qint64>{}(*k.number) : qHash(k.text); }
};
// The most values one statement binds (a slice read by its unique values; a power of two, as
// the number of its marks is).
constexpr qint64 kMostValuesPerStatement = 8192;
}  // namespace

class TableModel::Signalling {
public:
    explicit Signalling(TableModel& m) : m_model(m) { ++m_model.m_signalling; }
    ~Signalling() { --m_model.m_signalling; }
    Signalling(const Signalling&) = delete;
    Signalling& operator=(const Signalling&) = delete;

private:
    TableModel& m_model;
};

TableModel::TableModel(std::function<platform::db::Database&()> db, TableQuery query, QObject* parent)
    : QAbstractTableModel(parent), m_db(std::move(db)), m_query(std::move(query))
{
}

TableModel::TableModel(TableQuery query, QObject* parent) : QAbstractTableModel(parent), m_query(std::move(query)) {}

void TableModel::set_page_size(int first, int largest)
{
    m_first_page = std::max(1, first);
    m_largest_page = std::max(m_first_page, largest);
    m_next_page = m_first_page;
}

SortKeys TableModel::complete_order(const SortKeys& keys) const
{
    const int u = m_query.unique_column;
    return with_tie_break(keys, u, u >= 0 ? column(u).kind : SortKind::Number);
}

TableModel::Page TableModel::read(const SortKeys& keys, int limit, const Row* after, int offset) const
{
    Page page;
    page.rows.reserve(size_t(std::max(limit, 0)));
    const auto fill = [&](platform::db::Database* on) {
        page.at_end = walk(
            keys, limit, after, offset,
            [&page](Row&& row) {
                page.rows.push_back(std::move(row));
                return true;
            },
            nullptr, nullptr, on);
    };
    if (!m_aside || order_from_index(keys)) {
        fill(nullptr);
        return page;
    }
    platform::db::Database& db = m_db();
    ++m_reading_aside;
    struct Ended {
        int& reading;
        ~Ended() { --reading; }
    } const ended{m_reading_aside};
    m_aside([&] {
        const std::unique_ptr<platform::db::Database> reader = db.reader();
        fill(reader.get());
    });
    return page;
}

// The statements of one long walk (a copy or a print of a whole list, a slice at a time), each
// translated and prepared once and run again for every slice with that slice's values: the
// translation and planning of a statement of a few kilobytes, once per slice, took a good part of
// a slice's time on a busy machine. Each statement is reset as soon as its slice is read, so none
// holds the file open between slices. A database opened again meanwhile (after a compaction)
// gets its statements prepared anew.
class TableModel::Prepared {
public:
    struct Entry {
        platform::db::Translation tr;
        std::unique_ptr<platform::db::Statement> st;
    };
    Entry& statement(platform::db::Database& db, const QString& sql)
    {
        if (db.handle() != m_handle) {
            m_entries.clear();
            m_handle = db.handle();
        }
        auto it = m_entries.find(sql);
        if (it == m_entries.end()) {
            Entry e;
            e.tr = platform::db::translateJet(sql);
            e.st = std::make_unique<platform::db::Statement>(db.handle(), e.tr.sql, db.path());
            it = m_entries.emplace(sql, std::move(e)).first;
        }
        return it->second;
    }

private:
    sqlite3* m_handle = nullptr;
    std::map<QString, Entry> m_entries;
};

bool TableModel::walk(const SortKeys& keys, int limit, const Row* after, int offset, const Sink& sink,
                      const Condition* extra, Prepared* prepared, platform::db::Database* on) const
{
    const SortKeys order = complete_order(keys);
    const ColumnSql expr = [this](int c) { return column(c).sql; };
    QStringList conditions;
    platform::db::Params params = m_query.params;
    if (!m_query.where.trimmed().isEmpty())
        conditions << QLatin1Char('(') + m_query.where + QLatin1Char(')');
    // The extra condition (a search's) before the one that continues after a row: SQLite tests
    // them in that order, and the search's rejects most rows at once.
    if (extra) {
        conditions << QLatin1Char('(') + extra->sql + QLatin1Char(')');
        params += extra->params;
    }
    if (m_query.unique_column < 0 || !after)
        return run(order, conditions, params, limit, m_query.unique_column < 0 ? offset : 0, sink, prepared, on);

    std::vector<QVariant> values;
    for (const SortKey& k : order)
        values.push_back((*after)[size_t(k.column)]);
    const bool nulls_apart = nulls_follow_apart(order, values);
    QStringList rest = conditions;
    platform::db::Params rest_params = params;
    rest << after_row_sql(order, expr, values, rest_params);
    int given = 0;
    const Sink counted = [&](Row&& row) {
        ++given;
        return sink(std::move(row));
    };
    bool at_end = run(order, rest, rest_params, limit, 0, counted, prepared, on);
    if (nulls_apart && at_end) {
        // The rows with no value for the first key come last.
        conditions << first_key_null_sql(order, expr);
        at_end = run(order, conditions, params, limit < 0 ? -1 : limit - given, 0, sink, prepared, on);
    }
    return at_end;
}

QString TableModel::select_sql(const SortKeys& order, const QStringList& conditions, int limit, int offset,
                               bool bound_limit) const
{
    const ColumnSql expr = [this](int c) { return column(c).sql; };
    QStringList select;
    for (const TableColumn& c : m_query.columns)
        select << c.sql;
    QString sql = QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
        + m_query.from;
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    if (!order.empty())
        sql += QStringLiteral(" ORDER BY ") + order_by_sql(order, expr);
    // One row more than asked tells whether the page is the last.
    if (limit >= 0 && bound_limit)
        sql += QStringLiteral(" LIMIT ?");
    else if (limit >= 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit + 1);
    else if (offset > 0)
        sql += QStringLiteral(" LIMIT -1");
    if (offset > 0)
        sql += QStringLiteral(" OFFSET %1").arg(offset);
    return sql;
}

bool TableModel::run(const SortKeys& order, const QStringList& conditions, const platform::db::Params& params,
                     int limit, int offset, const Sink& sink, Prepared* prepared, platform::db::Database* on) const
{
    // A walk's statement is the same for every slice but for its values, the limit among them.
    const bool bound_limit = prepared && limit >= 0;
    const QString sql = select_sql(order, conditions, limit, offset, bound_limit);
    // The page is read here rather than into a record set first: a view's first screen should cost
    // about what SQLite takes to produce it, and dates are kept as stored (see the header).
    platform::db::Database& db = on ? *on : m_db();
    std::optional<platform::db::Translation> own_tr;
    std::optional<platform::db::Statement> own_st;
    const platform::db::Translation* tr = nullptr;
    platform::db::Statement* st = nullptr;
    if (prepared) {
        Prepared::Entry& e = prepared->statement(db, sql);
        tr = &e.tr;
        st = e.st.get();
    } else {
        tr = &own_tr.emplace(platform::db::translateJet(sql));
        st = &own_st.emplace(db.handle(), tr->sql, db.path());
    }
    // A statement kept for the next slice ends its read here, however this one ends.
    struct ResetAfter {
        platform::db::Statement* st;
        ~ResetAfter()
        {
            if (st)
                st->reset();
        }
    } const reset{prepared ? st : nullptr};
    if (bound_limit) {
        platform::db::Params values = params;
        values.push_back(limit + 1);
        st->bind(*tr, values);
    } else {
        st->bind(*tr, params);
    }
    sqlite3_stmt* s = st->get();
    const int columns = int(m_query.columns.size());
    std::vector<bool> boolean(size_t(columns), false);
    for (int c = 0; c < columns; ++c) {
        const char* decl = sqlite3_column_decltype(s, c);
        boolean[size_t(c)] = decl && qstrnicmp(decl, "BOOLEAN", 7) == 0;
    }
    int got = 0;
    while (st->step()) {
        if (limit >= 0 && ++got > limit)
            return false;
        Row row;
        row.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c)
            row.push_back(boolean[size_t(c)] ? boolean_value(s, c) : stored_value(s, c));
        if (!sink(std::move(row)))
            return false;
    }
    return true;
}

std::vector<QVariant> TableModel::probe() const
{
    if (m_query.probe.isEmpty())
        return {};
    platform::db::Recordset rs = m_db().query(m_query.probe, m_query.params);
    std::vector<QVariant> out;
    if (!rs.eof())
        for (int c = 0; c < rs.fieldNames().size(); ++c)
            out.push_back(rs.value(c));
    return out;
}

bool TableModel::open(const Tick& tick)
{
    if (!m_db) {
        set_rows({});
        return true;
    }
    // The stamp is taken before the rows: a write in between shows at the next refresh. It is
    // kept only once the rows are: a read ended half way leaves the model as it was.
    struct Opened {
        platform::db::ChangeStamp stamp;
        std::vector<QVariant> probe;
        std::optional<First> first;
    };
    Opened o = platform::trapped(m_query.procedure, [&] {
        Opened out;
        out.stamp = change_stamp(m_db());
        out.probe = probe();
        out.first = read_first(m_keys, m_first_page, tick);
        return out;
    });
    if (!o.first)
        return false;
    m_stamp = o.stamp;
    m_probe = std::move(o.probe);
    const Signalling signalling(*this);
    beginResetModel();
    ++m_generation;
    m_rows = std::move(o.first->page.rows);
    m_before.reset();
    take_ids(std::move(o.first->ids), 0, o.first->ids_to, o.first->ids_stamp);
    m_open = true;
    m_at_end = o.first->page.at_end;
    m_read_keys = m_keys;
    m_pages = 1;
    m_next_page = std::min(m_first_page * 2, m_largest_page);
    endResetModel();
    return true;
}

bool TableModel::set_sort_keys(const SortKeys& keys, const Tick& tick)
{
    const SortKeys was = m_keys;
    m_keys = keys;
    if (m_open && (!m_at_end || rows_before()) && !open(tick)) {
        m_keys = was;
        return false;
    }
    return true;
}

bool TableModel::reads_by_ids(const SortKeys& keys) const
{
    return m_aside && m_query.unique_column >= 0 && !order_from_index(keys);
}

std::optional<OrderedIds> TableModel::read_ids(const SortKeys& keys, const Tick& tick) const
{
    const int u = m_query.unique_column;
    const SortKeys order = complete_order(keys);
    const ColumnSql expr = [this](int c) { return column(c).sql; };
    QString sql = QStringLiteral("SELECT ") + column(u).sql + QStringLiteral(" FROM ") + m_query.from;
    if (!m_query.where.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + m_query.where;
    if (!order.empty())
        sql += QStringLiteral(" ORDER BY ") + order_by_sql(order, expr);
    const platform::db::Database& db = m_db();
    ++m_orders_read;
    ++m_reading_aside;
    struct Ended {
        int& reading;
        ~Ended() { --reading; }
    } const ended{m_reading_aside};
    if (tick || !m_aside)
        return read_ordered_ids(db, sql, m_query.params, tick);
    std::optional<OrderedIds> ids;
    m_aside([&] { ids = read_ordered_ids_here(db, sql, m_query.params); });
    return ids;
}

std::optional<TableModel::First> TableModel::read_first(const SortKeys& keys, int limit, const Tick& tick) const
{
    First f;
    if (!reads_by_ids(keys)) {
        f.page = read(keys, limit, nullptr, 0);
        return f;
    }
    f.ids_stamp = change_stamp(m_db());
    std::optional<OrderedIds> ids = read_ids(keys, tick);
    if (!ids)
        return std::nullopt;
    f.ids = std::make_shared<const OrderedIds>(std::move(*ids));
    ByIds got = read_by_ids(*f.ids, 0, limit);
    f.page.rows = std::move(got.rows);
    f.ids_to = got.next;
    f.page.at_end = got.next >= f.ids->size();
    return f;
}

void TableModel::take_ids(std::shared_ptr<const OrderedIds> ids, size_t from, size_t to,
                          platform::db::ChangeStamp stamp)
{
    m_ids = std::move(ids);
    m_ids_from = m_ids ? from : 0;
    m_ids_to = m_ids ? to : 0;
    m_ids_stamp = stamp;
}

std::vector<std::optional<TableModel::Row>> TableModel::rows_of(const OrderedIds& ids, size_t at, size_t end,
                                                                Prepared* prepared) const
{
    const int u = m_query.unique_column;
    // Each row read goes to the place of its value among them.
    std::unordered_map<IdKey, size_t, IdKeyHash> place;
    place.reserve(end - at);
    for (size_t i = at; i < end; ++i)
        place.emplace(IdKey(ids.at(i)), i - at);
    // The values, their marks made up to a power of two with Nulls (which match no row): a walk
    // prepares a statement for each of a few sizes, not one for every slice.
    Condition these;
    size_t marks = 1;
    while (marks < end - at)
        marks *= 2;
    for (size_t i = at; i < end; ++i)
        these.params.push_back(ids.at(i));
    while (size_t(these.params.size()) < marks)
        these.params.push_back(QVariant());
    these.sql = column(u).sql + QStringLiteral(" IN (?") + QStringLiteral(",?").repeated(qsizetype(marks) - 1)
        + QLatin1Char(')');
    std::vector<std::optional<Row>> placed(end - at);
    walk(
        SortKeys{}, -1, nullptr, 0,
        [&](Row&& row) {
            const auto it = place.find(IdKey(row[size_t(u)]));
            if (it != place.end())
                placed[it->second] = std::move(row);
            return true;
        },
        &these, prepared);
    return placed;
}

TableModel::ByIds TableModel::read_by_ids(const OrderedIds& ids, size_t from, int limit, bool back) const
{
    ByIds out;
    size_t at = from;
    while (int(out.rows.size()) < limit && (back ? at > 0 : at < ids.size())) {
        const size_t want = std::min<size_t>(size_t(limit) - out.rows.size(), size_t(kMostValuesPerStatement));
        const size_t first = back ? at - std::min(at, want) : at;
        const size_t end = back ? at : std::min(ids.size(), at + want);
        std::vector<std::optional<Row>> placed = rows_of(ids, first, end, nullptr);
        if (back)
            std::reverse(placed.begin(), placed.end());
        for (std::optional<Row>& row : placed)
            if (row)
                out.rows.push_back(std::move(*row));
        at = back ? first : end;
    }
    out.next = at;
    return out;
}

bool TableModel::follow_changes()
{
    if (!m_ids)
        return true;
    const platform::db::ChangeStamp stamp = change_stamp(m_db());
    if (stamp == m_ids_stamp)
        return true;
    std::optional<OrderedIds> read = read_ids(m_read_keys, {});
    if (!read)
        return false;
    auto fresh = std::make_shared<const OrderedIds>(std::move(*read));
    // The rows held keep their places: the first of them still there begins them, the last ends.
    const int u = m_query.unique_column;
    std::optional<size_t> first;
    std::optional<size_t> last;
    for (auto it = m_rows.begin(); it != m_rows.end() && !first; ++it)
        first = fresh->find((*it)[size_t(u)]);
    for (auto it = m_rows.rbegin(); it != m_rows.rend() && !last; ++it)
        last = fresh->find((*it)[size_t(u)]);
    if (!first || !last)
        return false;
    take_ids(std::move(fresh), *first, std::max(*first, *last) + 1, stamp);
    return true;
}

void TableModel::fetch_all()
{
    while (canFetchMore({}) && m_signalling == 0)
        fetchMore({});
}

bool TableModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_open && !m_at_end && m_reading_aside == 0;
}

void TableModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    if (m_signalling > 0) {
        if (!m_fetch_queued) {
            m_fetch_queued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_fetch_queued = false;
                    fetchMore({});
                },
                Qt::QueuedConnection);
        }
        return;
    }
    Page page;
    if (m_ids) {
        // A page by the order read before; rows written since go into their places first.
        const int generation = m_generation;
        const bool followed = platform::trapped(m_query.procedure, [this] { return follow_changes(); });
        if (m_generation != generation || !m_ids)
            return;
        if (!followed) {
            m_at_end = true;  // none of the rows held is left: the next refresh reads them again
            return;
        }
        ByIds got = platform::trapped(m_query.procedure, [this] { return read_by_ids(*m_ids, m_ids_to, m_next_page); });
        m_ids_to = got.next;
        page.rows = std::move(got.rows);
        page.at_end = got.next >= m_ids->size();
    } else {
        page = platform::trapped(m_query.procedure, [this] {
            return read(m_read_keys, m_next_page, m_rows.empty() ? nullptr : &m_rows.back(), count());
        });
    }
    ++m_pages;
    m_next_page = std::min(m_next_page * 2, m_largest_page);
    m_at_end = page.at_end;
    append_rows(std::move(page.rows));
}

void TableModel::append_rows(std::vector<Row> rows)
{
    if (rows.empty())
        return;
    const int first = count();
    const Signalling signalling(*this);
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    std::move(rows.begin(), rows.end(), std::back_inserter(m_rows));
    endInsertRows();
}

std::optional<std::pair<qint64, qint64>> TableModel::slice_range() const
{
    // The ends of the slice column over the whole table: an index (the rowid's own) answers them
    // without reading the rows, each end asked on its own (SQLite reads every row for a MIN and a
    // MAX asked together). Only a plain FROM without values of its own can be sliced.
    if (m_query.slice.isEmpty() || m_query.from.contains(QLatin1Char('?')))
        return std::nullopt;
    platform::db::Recordset rs = m_db().query(
        QStringLiteral("SELECT (SELECT MIN(%1) FROM %2), (SELECT MAX(%1) FROM %2)").arg(m_query.slice, m_query.from));
    if (rs.eof() || rs.value(0).isNull())
        return std::make_pair(qint64(1), qint64(0));  // no rows at all
    return std::make_pair(rs.value(0).toLongLong(), rs.value(1).toLongLong());
}

TableModel::Condition TableModel::in_slice(const Condition& c, qint64 from, qint64 to) const
{
    Condition out = c;
    out.sql = QLatin1Char('(') + c.sql + QStringLiteral(") AND ") + m_query.slice + QStringLiteral(" >= ?");
    out.params.push_back(from);
    if (to >= from) {
        out.sql += QStringLiteral(" AND ") + m_query.slice + QStringLiteral(" <= ?");
        out.params.push_back(to);
    }
    return out;
}

int TableModel::fetch_to_match(const std::function<bool(const Row&)>& matches, const Condition& condition,
                               const std::function<bool(double)>& tick, bool earlier)
{
    if (m_signalling > 0 || !(earlier ? can_fetch_earlier() : canFetchMore({})))
        return -1;
    const int u = m_query.unique_column;
    const SortKeys order = complete_order(m_read_keys);
    // The order the search goes in: on from the last row held, or back from the first.
    const SortKeys way = earlier ? reversed(order) : order;
    // The row the search continues from, kept by value: the rows held may change while tick runs.
    const std::optional<Row> after = m_rows.empty() ? std::nullopt
                                                    : std::optional<Row>(earlier ? m_rows.front() : m_rows.back());
    const int held = count();
    const int generation = m_generation;
    const auto changed = [&] {
        if (m_generation != generation || !m_open || count() < held)
            return kStopped;
        if (earlier)
            return 0;  // rows added at the end lie behind a search going back
        return count() > held || m_at_end ? kMoreHeld : 0;
    };
    const auto before = [&](const Row& a, const Row& b) {
        for (const SortKey& k : way) {
            const int c = compare_values(a[size_t(k.column)], b[size_t(k.column)], k.kind == SortKind::Text);
            if (c != 0)
                return k.order == Qt::AscendingOrder ? c < 0 : c > 0;
        }
        return false;
    };

    // Each slice gives its first accepted row going the search's way; the first of those wins.
    const std::optional<std::pair<qint64, qint64>> range = platform::trapped(m_query.procedure,
                                                                             [&] { return slice_range(); });
    std::optional<Row> best;
    qint64 from = range ? range->first : 0;
    SlicePace pace(m_slice_rows, std::numeric_limits<qint64>::max() / 8, m_slice_budget_ms);
    for (;;) {
        const qint64 rows = pace.rows();
        const bool last = !range || from + rows > range->second;
        // The last slice is bounded too: with one end only, SQLite may prefer to read the index of
        // the order from the row held to the end of the table, all in one step.
        const Condition slice = range
            ? in_slice(condition, from, last ? std::numeric_limits<qint64>::max() : from + rows - 1)
            : condition;
        pace.begin();
        bool cut = false;
        std::optional<Row> found = platform::trapped(m_query.procedure, [&] {
            std::optional<Row> f;
            cut = false;
            std::optional<platform::db::StepBudget> budget;
            if (range)
                pace.limit(budget, database().handle());
            try {
                walk(
                    way, -1, after ? &*after : nullptr, 0,
                    [&](Row&& row) {
                        if (!matches(row))
                            return true;
                        f = std::move(row);
                        return false;
                    },
                    &slice);
            } catch (const platform::db::DbError&) {
                if (!budget || !budget->spent())
                    throw;
                cut = true;
                f.reset();
            }
            return f;
        });
        if (cut) {
            pace.cut();
        } else {
            if (found && (!best || before(*found, *best)))
                best = std::move(found);
            if (last)
                break;
            from += rows;
            pace.end(rows);
        }
        const double share = range->second > range->first
            ? double(from - range->first) / double(range->second - range->first + 1)
            : 1.0;
        if (tick && !tick(std::min(share, 1.0)))
            return kStopped;
        if (const int c = changed())
            return c;
    }
    if (!best)
        return -1;

    if (!earlier && platform::trapped(m_query.procedure, [&] { return order_from_index(); })) {
        // Within the next page: read as the list reads on, up to the row found, after the rows held.
        // (A page read as the list pages costs what a page costs; a condition that stops at the
        // row found can lead SQLite away from the index that gives the order.)
        Page page = platform::trapped(m_query.procedure,
                                      [&] { return read(m_read_keys, m_largest_page, after ? &*after : nullptr, 0); });
        const auto it = std::find_if(page.rows.begin(), page.rows.end(),
                                     [&](const Row& r) { return r[size_t(u)] == (*best)[size_t(u)]; });
        if (it != page.rows.end()) {
            const bool to_the_end = it + 1 == page.rows.end() && page.at_end;
            page.rows.erase(it + 1, page.rows.end());
            m_at_end = to_the_end;
            const int r = count() + int(page.rows.size()) - 1;
            ++m_pages;
            append_rows(std::move(page.rows));
            // Rows written meanwhile may have changed it.
            return matches(m_rows[size_t(r)]) ? r : -1;
        }
    }
    return hold_around(*best, matches, tick);
}

int TableModel::hold_around(const Row& target, const std::function<bool(const Row&)>& matches, const Tick& tick)
{
    const int u = m_query.unique_column;
    const SortKeys order = complete_order(m_read_keys);
    // Half a first page above it, so that it shows with the rows that lead to it.
    const size_t lead = size_t(std::max(1, m_first_page / 2));
    struct Around {
        std::optional<Row> before;
        Page page;
        std::shared_ptr<const OrderedIds> ids;  // read again: the row came after the order was read
        size_t from = 0;
        size_t to = 0;
        platform::db::ChangeStamp stamp;
        bool stopped = false;
    };
    const int generation = m_generation;
    Around a = platform::trapped(m_query.procedure, [&] {
        Around out;
        if (m_ids) {
            // Its place in the order read, the rows around it read by their values.
            std::optional<size_t> at = m_ids->find(target[size_t(u)]);
            const OrderedIds* ids = m_ids.get();
            if (!at) {
                out.stamp = change_stamp(m_db());
                std::optional<OrderedIds> read = read_ids(m_read_keys, tick);
                if (!read) {
                    out.stopped = true;
                    return out;
                }
                out.ids = std::make_shared<const OrderedIds>(std::move(*read));
                ids = out.ids.get();
                at = ids->find(target[size_t(u)]);
                if (!at)
                    return out;
            }
            out.from = *at > lead ? *at - lead : 0;
            ByIds got = read_by_ids(*ids, out.from, int(lead) + m_first_page);
            out.page.rows = std::move(got.rows);
            out.page.at_end = got.next >= ids->size();
            out.to = got.next;
            return out;
        }
        std::vector<Row> back;
        walk(reversed(order), int(lead) + 1, &target, 0, [&](Row&& row) {
            back.push_back(std::move(row));
            return true;
        });
        if (back.size() > lead)
            out.before = std::move(back[lead]);
        out.page = read(m_read_keys, int(lead) + m_first_page, out.before ? &*out.before : nullptr, 0);
        return out;
    });
    if (a.stopped || m_generation != generation)
        return kStopped;
    if (m_ids && a.page.rows.empty())
        return -1;
    const Signalling signalling(*this);
    beginResetModel();
    ++m_generation;
    m_rows = std::move(a.page.rows);
    m_at_end = a.page.at_end;
    m_before = std::move(a.before);
    if (m_ids)
        take_ids(a.ids ? a.ids : m_ids, a.from, a.to, a.ids ? a.stamp : m_ids_stamp);
    ++m_pages;
    m_next_page = std::min(m_first_page * 2, m_largest_page);
    endResetModel();
    for (int r = 0; r < count(); ++r)
        if (value(r, u) == target[size_t(u)])
            return matches(m_rows[size_t(r)]) ? r : -1;
    return -1;
}

int TableModel::fetch_earlier(int rows)
{
    if (!can_fetch_earlier() || m_signalling > 0 || rows < 1)
        return 0;
    if (m_ids) {
        // By the order read before: rows written since go into their places first.
        const int generation = m_generation;
        const bool followed = platform::trapped(m_query.procedure, [this] { return follow_changes(); });
        if (m_generation != generation || !m_ids || !followed)
            return 0;
        ByIds got = platform::trapped(m_query.procedure, [&] { return read_by_ids(*m_ids, m_ids_from, rows, true); });
        m_ids_from = got.next;
        if (got.rows.empty())
            return 0;
        const int n = int(got.rows.size());
        const Signalling signalling(*this);
        beginInsertRows({}, 0, n - 1);
        ++m_generation;
        m_rows.insert(m_rows.begin(), std::make_move_iterator(got.rows.rbegin()),
                      std::make_move_iterator(got.rows.rend()));
        endInsertRows();
        return n;
    }
    const Row first = m_rows.front();
    // One row more than asked: the row before the new first one, or none at the start.
    std::vector<Row> back = platform::trapped(m_query.procedure, [&] {
        std::vector<Row> b;
        walk(reversed(complete_order(m_read_keys)), rows + 1, &first, 0, [&](Row&& row) {
            b.push_back(std::move(row));
            return true;
        });
        return b;
    });
    if (back.size() > size_t(rows)) {
        m_before = std::move(back.back());
        back.pop_back();
    } else {
        m_before.reset();
    }
    if (back.empty())
        return 0;
    const int n = int(back.size());
    const Signalling signalling(*this);
    beginInsertRows({}, 0, n - 1);
    ++m_generation;
    m_rows.insert(m_rows.begin(), std::make_move_iterator(back.rbegin()), std::make_move_iterator(back.rend()));
    endInsertRows();
    return n;
}

bool TableModel::walk_sliced(const std::function<bool(Row&&)>& sink, const std::function<bool(double)>& tick) const
{
    if (!m_db)
        return true;
    const int u = m_query.unique_column;
    if (u < 0) {
        walk_all([] {}, sink);
        return true;
    }
    if (platform::trapped(m_query.procedure, [&] { return order_from_index(); }))
        return walk_keyset(sink, tick);
    // The order first, as the unique values alone: one statement, the rows' cells not read, run
    // aside while the window answers (see ordered_ids.h); the model's own when it pages by them in
    // this order and nothing was written since.
    std::shared_ptr<const OrderedIds> held;
    if (m_ids && m_read_keys == m_keys
        && platform::trapped(m_query.procedure, [&] { return change_stamp(m_db()) == m_ids_stamp; }))
        held = m_ids;
    if (!held) {
        std::optional<OrderedIds> read = platform::trapped(m_query.procedure, [&] { return read_ids(m_keys, tick); });
        if (!read)
            return false;
        held = std::make_shared<const OrderedIds>(std::move(*read));
    }
    const OrderedIds& ids = *held;
    // Then the rows of each slice of that order, by their unique values, handed on in the order.
    // A first slice small enough for a slow sink (a printer draws each row it is handed); the
    // slices then grow or shrink to their time, sink included, and end at the cap within the sink.
    size_t at = 0;
    SlicePace pace(std::min(m_slice_rows, kFirstWalkSlice), kMostValuesPerStatement, m_slice_budget_ms);
    Prepared prepared;
    while (at < ids.size()) {
        const size_t end = std::min(ids.size(), at + size_t(pace.rows()));
        pace.begin();
        bool cut = false;
        std::vector<std::optional<Row>> read = platform::trapped(m_query.procedure, [&] {
            cut = false;
            std::optional<platform::db::StepBudget> budget;
            pace.limit(budget, database().handle());
            try {
                return rows_of(ids, at, end, &prepared);
            } catch (const platform::db::DbError&) {
                if (!budget || !budget->spent())
                    throw;
                cut = true;
                return std::vector<std::optional<Row>>{};
            }
        });
        if (cut) {
            pace.cut();
            if (tick && !tick(double(at) / double(ids.size())))
                return false;
            continue;
        }
        size_t i = at;
        while (i < end) {
            // A row deleted since the order was read is passed over.
            std::optional<Row>& row = read[i - at];
            ++i;
            if (!row)
                continue;
            if (!sink(std::move(*row)))
                return true;
            if (pace.due())
                break;
        }
        pace.end(qint64(i - at));
        at = i;
        if (at < ids.size() && tick && !tick(double(at) / double(ids.size())))
            return false;
    }
    return true;
}

bool TableModel::order_from_index(const SortKeys& keys) const
{
    // SQLite names the sort it cannot avoid: a temporary B-tree for the whole ORDER BY (one for
    // its right part only sorts each run of equal first keys, which an index hands over in order).
    QStringList conditions;
    if (!m_query.where.trimmed().isEmpty())
        conditions << QLatin1Char('(') + m_query.where + QLatin1Char(')');
    // Asked without a LIMIT: with a small one SQLite may prefer to sort every row for the first
    // few, although an index gives the order (the slices after a row then bound it by the index).
    const platform::db::Translation tr = platform::db::translateJet(
        select_sql(complete_order(keys), conditions, -1, 0));
    platform::db::Database& db = m_db();
    platform::db::Statement st(db.handle(), QStringLiteral("EXPLAIN QUERY PLAN ") + tr.sql, db.path());
    st.bind(tr, m_query.params);
    while (st.step()) {
        const char* detail = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 3));
        if (detail && qstrcmp(detail, "USE TEMP B-TREE FOR ORDER BY") == 0)
            return false;
    }
    return true;
}

std::optional<qint64> TableModel::count_rows(const std::function<bool(double)>& tick) const
{
    return platform::trapped(m_query.procedure, [&]() -> std::optional<qint64> {
        const Condition all{m_query.where.trimmed().isEmpty() ? QStringLiteral("1") : m_query.where, m_query.params};
        const auto count = [&](const Condition& c) {
            return m_db()
                .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(m_query.from, c.sql), c.params)
                .toLongLong();
        };
        // One COUNT over a history of ten million rows is a single step of a few tenths of a
        // second; counted by ranges of the slice column, each a slice's time, the window answers
        // in between. The ranges widen while they take little time, so a column with large gaps
        // is crossed in a few steps.
        const std::optional<std::pair<qint64, qint64>> range = tick ? slice_range() : std::nullopt;
        if (!range)
            return count(all);
        qint64 total = 0;
        SlicePace pace(100000, std::numeric_limits<qint64>::max() / 8, m_slice_budget_ms);
        for (qint64 from = range->first; from <= range->second;) {
            const qint64 width = pace.rows();
            const qint64 to = width > range->second - from ? range->second : from + width - 1;
            pace.begin();
            std::optional<qint64> counted;
            {
                std::optional<platform::db::StepBudget> budget;
                pace.limit(budget, m_db().handle());
                try {
                    counted = count(in_slice(all, from, to));
                } catch (const platform::db::DbError&) {
                    if (!budget || !budget->spent())
                        throw;
                }
            }
            if (!counted) {
                pace.cut();
                if (!tick(0.0))
                    return std::nullopt;
                continue;
            }
            total += *counted;
            if (to >= range->second)
                break;
            from = to + 1;
            pace.end(width);
            if (!tick(0.0))
                return std::nullopt;
        }
        return total;
    });
}

bool TableModel::walk_keyset(const Sink& sink, const std::function<bool(double)>& tick) const
{
    // How far along, for the ticks.
    const std::optional<qint64> counted = count_rows(tick);
    if (!counted)
        return false;
    const qint64 total = *counted;
    std::optional<Row> last;
    qint64 done = 0;
    // A first slice small enough for a slow sink (a printer draws each row it is handed); the
    // slices then grow or shrink to their time, sink included, and end at the cap within the sink.
    SlicePace pace(std::min(m_slice_rows, kFirstWalkSlice), std::numeric_limits<int>::max(), m_slice_budget_ms);
    Prepared prepared;
    for (;;) {
        pace.begin();
        const std::optional<Row> start = last;
        int given = 0;
        bool ended = false;
        bool due = false;
        const bool at_end = platform::trapped(m_query.procedure, [&] {
            // A slice read again after a busy database passes over the rows it already gave.
            int pass_over = given;
            std::optional<platform::db::StepBudget> budget;
            pace.limit(budget, database().handle());
            try {
                return walk(
                    m_keys, int(pace.rows()), start ? &*start : nullptr, 0,
                    [&](Row&& row) {
                        if (pass_over > 0) {
                            --pass_over;
                            return true;
                        }
                        ++given;
                        last = row;
                        if (!sink(std::move(row))) {
                            ended = true;
                            return false;
                        }
                        due = pace.due();
                        return !due;
                    },
                    nullptr, &prepared);
            } catch (const platform::db::DbError&) {
                // Cut at the cap: the next slice goes on after the last row given.
                if (!budget || !budget->spent())
                    throw;
                due = true;
                return false;
            }
        });
        if (ended || (at_end && !due))
            return true;
        done += given;
        if (given == 0 && due)
            pace.cut();
        else
            pace.end(due ? given : pace.rows());
        if (tick && !tick(total > 0 ? std::min(1.0, double(done) / double(total)) : 1.0))
            return false;
    }
}

void TableModel::walk_all(const std::function<void()>& start, const std::function<bool(Row&&)>& sink) const
{
    if (!m_db)
        return;
    platform::trapped(m_query.procedure, [&] {
        start();
        walk(m_keys, -1, nullptr, 0, sink);
    });
}

QVariant TableModel::shown(int c, const QVariant& stored) const
{
    const TableColumn& col = column(c);
    return col.display ? col.display(stored) : stored;
}

bool TableModel::refresh()
{
    if (!m_open || !m_db || m_reading_aside > 0)
        return false;
    const int held = std::max(count(), m_first_page);
    struct Reread {
        bool changed = false;
        platform::db::ChangeStamp stamp;
        std::vector<QVariant> probe;
        Page page;
        bool from_start = false;  // the rows held begin at the first row again
        // Paging by the order's values: the order read again, where the rows held lie in it.
        std::shared_ptr<const OrderedIds> ids;
        size_t from = 0;
        size_t to = 0;
    };
    const int generation = m_generation;
    Reread r = platform::trapped(m_query.procedure, [&] {
        Reread out;
        out.stamp = change_stamp(m_db());
        if (out.stamp == m_stamp)
            return out;
        out.probe = probe();
        if (!m_query.probe.isEmpty() && out.probe == m_probe)
            return out;
        out.changed = true;
        if (m_ids) {
            std::optional<OrderedIds> read = read_ids(m_read_keys, {});
            if (!read) {
                out.changed = false;
                return out;
            }
            out.ids = std::make_shared<const OrderedIds>(std::move(*read));
            // From just after the row before those held, else from the first of them still there,
            // else from the start.
            const int u = m_query.unique_column;
            std::optional<size_t> at;
            if (m_ids_from > 0) {
                if (const std::optional<size_t> b = out.ids->find(m_ids->at(m_ids_from - 1)))
                    at = *b + 1;
                for (auto it = m_rows.begin(); it != m_rows.end() && !at; ++it)
                    at = out.ids->find((*it)[size_t(u)]);
            }
            out.from = at.value_or(0);
            out.from_start = m_ids_from > 0 && !at;
            ByIds got = read_by_ids(*out.ids, out.from, held);
            if (out.from > 0 && got.rows.empty()) {
                out.from = 0;
                out.from_start = true;
                got = read_by_ids(*out.ids, 0, held);
            }
            out.page.rows = std::move(got.rows);
            out.page.at_end = got.next >= out.ids->size();
            out.to = got.next;
            return out;
        }
        // From where the rows held begin; when none are left there, from the start.
        out.page = read(m_read_keys, held, m_before ? &*m_before : nullptr, 0);
        if (m_before && out.page.rows.empty()) {
            out.page = read(m_read_keys, held, nullptr, 0);
            out.from_start = true;
        }
        return out;
    });
    if (m_generation != generation)
        return false;  // read again meanwhile (while the order was read aside)
    m_stamp = r.stamp;
    if (!r.changed)
        return false;
    m_probe = std::move(r.probe);
    if (r.from_start)
        m_before.reset();
    if (r.ids)
        take_ids(r.ids, r.from, r.to, r.stamp);

    Page& page = r.page;
    if (page.rows == m_rows) {
        // The rows held read the same; only what lies beyond them may differ.
        if (page.at_end || m_read_keys == m_keys) {
            m_at_end = page.at_end;
            return false;
        }
    }
    if (!page.at_end && m_read_keys != m_keys) {
        // Rows were held in an order kept for a proxy that sorted them all in memory; now that not
        // every row is held, the rows held must be the first ones in the order asked for.
        First first = *platform::trapped(m_query.procedure, [&] { return read_first(m_keys, held, {}); });
        page = std::move(first.page);
        take_ids(std::move(first.ids), 0, first.ids_to, first.ids_stamp);
        m_read_keys = m_keys;
        m_before.reset();
    }

    // Same rows, some values changed: update them in place, so views keep selection and scroll.
    const int u = m_query.unique_column;
    const bool same_rows = u >= 0 && page.rows.size() == m_rows.size()
        && std::equal(page.rows.begin(), page.rows.end(), m_rows.begin(),
                      [u](const Row& a, const Row& b) { return a[size_t(u)] == b[size_t(u)]; });
    const Signalling signalling(*this);
    ++m_generation;
    if (same_rows) {
        m_at_end = page.at_end;
        const int n = count();
        for (int i = 0; i < n;) {
            if (page.rows[size_t(i)] == m_rows[size_t(i)]) {
                ++i;
                continue;
            }
            int j = i;
            while (j < n && page.rows[size_t(j)] != m_rows[size_t(j)]) {
                m_rows[size_t(j)] = std::move(page.rows[size_t(j)]);
                ++j;
            }
            emit dataChanged(index(i, 0), index(j - 1, columnCount() - 1));
            i = j;
        }
        return true;
    }
    beginResetModel();
    m_rows = std::move(page.rows);
    m_at_end = page.at_end;
    endResetModel();
    return true;
}

void TableModel::set_rows(std::vector<Row> rows)
{
    const Signalling signalling(*this);
    beginResetModel();
    ++m_generation;
    m_rows = std::move(rows);
    m_before.reset();
    take_ids(nullptr, 0, 0, {});
    for (Row& r : m_rows)
        r.resize(m_query.columns.size());
    m_open = true;
    m_at_end = true;
    endResetModel();
}

int TableModel::append_row(Row row)
{
    row.resize(m_query.columns.size());
    if (!m_open) {
        m_open = true;
        m_at_end = true;
    }
    const int at = count();
    const Signalling signalling(*this);
    beginInsertRows({}, at, at);
    m_rows.push_back(std::move(row));
    endInsertRows();
    return at;
}

void TableModel::remove_row(int row)
{
    if (row < 0 || row >= count())
        return;
    const Signalling signalling(*this);
    ++m_generation;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

int TableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

int TableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_query.columns.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count() || index.column() >= columnCount())
        return {};
    const QVariant& v = value(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole: return shown(index.column(), v);
    case ValueRole: return v;
    default: return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return column(section).title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace core
