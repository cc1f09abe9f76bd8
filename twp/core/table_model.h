#pragma once
// One table model for every list of rows from the database: the queue and history views, the
// directory lists, the reports and the pick lists.
//
// The model reads its query a page at a time: the first page when it opens, one more each time a
// view asks (canFetchMore/fetchMore), so a million-row history opens as fast as a ten-row one.
// Each page is one query read to its end and closed: no statement stays open between pages, so none
// pins an old snapshot of the file while the view waits for the user.
// Pages follow the ORDER BY of the model's sort keys and continue after the last row read (a
// keyset on the keys and a unique column), so rows written meanwhile neither repeat nor shift a
// page; a query without a unique column pages by LIMIT/OFFSET.
//
// Cells hold what the database layer reads (Booleans as bool, numbers, texts), except that dates
// stay in their stored text 'YYYY-MM-DD HH:MM:SS': it sorts as the query sorts, binds back as it
// was, and costs nothing to read; a column's display turns it into what the view shows.
//
// Every column of the query stays in the model, shown or hidden: ids, day numbers and flags that
// views sort by or act on but do not show are hidden columns, which views hide.
//
// Find can move the rows held down the list: to a row found far past those held, it holds that row
// and a page around it instead of every row before it (a million rows read into the model, and a
// view and a screen reader told of each). The rows before them are then read a page at a time
// again, backwards from the first row held, as a view scrolls up to them (fetch_earlier).
//
// In an order no index gives (the message text of a long history) a model that reads aside (see
// set_aside) reads the order once, as the unique values alone (ordered_ids.h), and then every page
// by them: a page further down, the rows before those held and the rows around a row Find went to
// each cost their own rows rather than a sort of the whole table. The order is read again when the
// file changed since (rows added, changed or deleted meanwhile take their places in it).
//
// refresh() first compares the file's change stamp (no query at all when nothing was written),
// then the query's probe when it has one, and rereads the rows only when one of them moved; rows
// that read the same give no signal.
#include "platform/db/change_stamp.h"
#include "platform/db/database.h"
#include "twp/core/ordered_ids.h"
#include "twp/core/slice_pace.h"
#include "twp/core/sort_keys.h"

#include <QAbstractTableModel>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace core {

struct TableColumn {
    QString title;  // header text
    QString sql;  // its expression in the select list
    SortKind kind = SortKind::Text;  // how it compares as a sort key
    bool hidden = false;  // kept in the model, not shown
    // What the view shows for a stored value (default: the value itself).
    std::function<QVariant(const QVariant&)> display = {};
    // The display shows the stored text with its tabs and line ends as blanks, and nothing else
    // changed: a search can then read the stored text itself.
    bool one_line = false;
    // Optional: the same value made for a search over the whole table, where sql would look each
    // row up in another table; it may call the query's lookups (see TableLookup).
    QString search_sql = {};
};

// A table of names read once by a search (rows of key and value, in the order a lookup by key
// would find them first), offered as the SQL function `function`(key): the value of the first
// row whose key equals the key without regard to the case of A-Z, as a NOCASE column compares
// them, or Null. A search over a million rows then looks each one up in memory instead of in
// the other table's index.
struct TableLookup {
    QString function;
    QString sql;
};

struct TableQuery {
    std::vector<TableColumn> columns;
    QString from;  // tables and joins: "tw_messages m LEFT JOIN tw_recipients r ON ..."
    QString where;  // optional condition
    platform::db::Params params;  // bound to the ?s of from and where, in order (no PARAMETERS clause)
    int unique_column = -1;  // a column unique per row (an id, rowid): the last key of every order
    // Optional: a query over the same rows whose result changes when they change (counts, sums,
    // largest id), bound with params. When the file changed but the probe reads the same, the rows
    // are not read again.
    QString probe;
    // Optional: an integer column that divides the table into ranges cheaply (the rowid), so a
    // search or a copy of a long table reads it a slice at a time with nothing open in between.
    QString slice;
    QString procedure = QStringLiteral("Procedure: table model");  // named to the error policy
    std::vector<TableLookup> lookups;  // for the columns' search_sql
};

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The stored value of a cell, whatever the display role shows.
    static constexpr int ValueRole = Qt::UserRole + 1;

    // db gives the open database each time it is needed (the program reopens its databases after
    // compacting them). Nothing is read until open().
    TableModel(std::function<platform::db::Database&()> db, TableQuery query, QObject* parent = nullptr);
    // A model of rows the program holds (see set_rows); the query's columns and unique column
    // apply, it reads nothing.
    explicit TableModel(TableQuery query, QObject* parent = nullptr);

    // The tick of long work: share done (0 to 1); false ends the work.
    using Tick = std::function<bool(double)>;
    // Reads the first page in the order of the sort keys (reset). An order read aside first (see
    // set_aside) runs tick meanwhile when there is one; when tick ends it, nothing changes and the
    // answer is false.
    bool open(const Tick& tick = {});
    // The order of the query. An open model that has not read every row reads its first page
    // again in the new order (reset), since which rows are loaded depends on the order; one that
    // holds every row keeps them as they are, for a sort proxy orders them in memory, and the next
    // read uses the new order. Before open() it only sets the order of the first read. With tick,
    // as open(): false, the order and the rows held as they were, when tick ended the read.
    bool set_sort_keys(const SortKeys& keys, const Tick& tick = {});
    const SortKeys& sort_keys() const { return m_keys; }
    // The keys followed by the unique column: the complete order the query and a proxy both use.
    SortKeys complete_order(const SortKeys& keys) const;
    // Rereads the rows held when the file changed; false, with no signal, when they read the same.
    bool refresh();
    // Reads every remaining row (small lists that need them all); not while the model is telling
    // its listeners of a change.
    void fetch_all();

    using Row = std::vector<QVariant>;
    // A condition added to the query's own, with the values of its ?s.
    struct Condition {
        QString sql;
        platform::db::Params params;
    };
    // What a long search answers when its tick ended it (or the rows held were read again
    // meanwhile), and when rows were only added to those held meanwhile (search them, then again).
    static constexpr int kStopped = -2;
    static constexpr int kMoreHeld = -3;

    // Hands every row of the query to sink, in the order asked for, until it answers false: read
    // from the database row by row and held neither here nor there, for a whole list printed or
    // copied without reading it into the model. A read that fails and is tried again starts over:
    // start() is called before each try.
    void walk_all(const std::function<void()>& start, const std::function<bool(Row&&)>& sink) const;

    // A search and a walk for long tables, with no statement open while tick(share done, 0 to 1)
    // runs between slices; the caller's tick may let window events run, and ends the work by
    // answering false.
    //
    // fetch_to_match: the rows past those held (earlier: before them) for which condition holds
    // are handed to matches, a slice of the table at a time (the query's slice column; one slice
    // without it); the first one it accepts going that way in the order the rows were read is
    // read into the model: with the rows between when they are few and an index gives the order,
    // else in place of the rows held, with a page around it. No step of a slice's statement runs
    // much past the time of a slice: one that does is cut short and read again in smaller slices.
    // Answers its row, -1 when none matches (nothing read), kStopped when tick ended it or the rows
    // held were read again meanwhile, kMoreHeld when rows were added to them meanwhile (forward).
    int fetch_to_match(const std::function<bool(const Row&)>& matches, const Condition& condition,
                       const std::function<bool(double)>& tick, bool earlier = false);
    // walk_sliced: every row in the order asked for, as walk_all, a slice at a time: each slice
    // continues after the last row given when an index gives the order, else the order is read
    // first (the unique column alone, on a thread of its own while tick(0) runs here; see
    // ordered_ids.h) and then the rows of each slice by it. A slice ends at its cap
    // (core::SlicePace) inside its statement or between two rows handed to the sink. False when
    // tick ended it.
    bool walk_sliced(const std::function<bool(Row&&)>& sink, const std::function<bool(double)>& tick) const;
    // Rows per slice at the start (the slices then grow or shrink to a few tens of milliseconds).
    void set_slice_rows(int rows) { m_slice_rows = std::max(1, rows); }
    // How long a slice of this model's long reads may run before it is ended (core::SlicePace).
    void set_slice_budget_ms(qint64 ms) { m_slice_budget_ms = std::max<qint64>(0, ms); }
    // How the model runs a read of rows in an order no index gives (by the message text of a long
    // history): SQLite sorts every row for the first of them, one step of seconds that cannot
    // pause half way. A window sets its way of running work aside (core::run_aside): the model
    // then reads such an order once, as its unique values, over a read connection of its own on
    // another thread while the windows answer (with the tick of open() or set_sort_keys() when
    // there is one, else on that way), and every page by them (see the top of this file). Unset,
    // such a read runs here, a page at a time. No more rows are fetched meanwhile.
    // walk_sliced in the order whose values the model holds goes by them rather than reading that
    // order again, when nothing was written since.
    using Aside = std::function<void(const std::function<void()>&)>;
    void set_aside(Aside aside) { m_aside = std::move(aside); }
    // The database the model reads.
    platform::db::Database& database() const { return m_db(); }
    // What the view shows for a stored value of column c.
    QVariant shown(int c, const QVariant& stored) const;

    // Rows the program holds rather than reads (a pick list's entries move between two lists):
    // they make the model open with every row held. The next read of a query replaces them.
    void set_rows(std::vector<Row> rows);
    int append_row(Row row);  // answers its row
    void remove_row(int row);

    // Rows per page: the first, and the largest the pages grow to.
    void set_page_size(int first, int largest);

    const TableQuery& query() const { return m_query; }
    const TableColumn& column(int c) const { return m_query.columns.at(size_t(c)); }
    bool column_hidden(int c) const { return column(c).hidden; }
    const QVariant& value(int row, int column) const { return m_rows[size_t(row)][size_t(column)]; }
    int count() const { return int(m_rows.size()); }
    bool is_open() const { return m_open; }
    bool all_fetched() const { return m_open && m_at_end && !rows_before(); }
    // Rows come before the first one held (see the top of this file).
    bool can_fetch_earlier() const { return m_open && rows_before() && !m_rows.empty() && m_reading_aside == 0; }
    // Reads up to rows of those into the front of the model; answers how many it put there.
    int fetch_earlier(int rows);
    // Counts the changes of the rows held other than rows added at the end: a row number taken
    // before a change other than that may name another row after it.
    int generation() const { return m_generation; }
    // Pages read since open (for tests and benches).
    int pages_read() const { return m_pages; }
    // Times the order was read as its unique values alone since the model was made (for tests and
    // benches).
    int orders_read() const { return m_orders_read; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    struct Page {
        std::vector<Row> rows;
        bool at_end = false;
    };
    // Up to limit rows in the order keys, after the row given (or from the start).
    Page read(const SortKeys& keys, int limit, const Row* after, int offset) const;
    // The same rows handed one by one to sink until it answers false (limit < 0: no limit);
    // true when the rows ran out first.
    using Sink = std::function<bool(Row&&)>;
    // The statements of one long walk, each prepared once and run again for every slice (with
    // prepared, a limit is bound rather than written into the statement).
    class Prepared;
    // on: the connection to read on (a reader on another thread), else the model's.
    bool walk(const SortKeys& keys, int limit, const Row* after, int offset, const Sink& sink,
              const Condition* extra = nullptr, Prepared* prepared = nullptr,
              platform::db::Database* on = nullptr) const;
    // The query's order cut into slices: [first, last] of the slice column, or nullopt.
    std::optional<std::pair<qint64, qint64>> slice_range() const;
    // Adds the slice [from, to] (to < from: no upper end) to a condition.
    Condition in_slice(const Condition& c, qint64 from, qint64 to) const;
    // Whether SQLite reads the rows in the order of the sort keys from an index (sorting at most
    // the rows that tie on the first key), so a slice after a row costs about its own rows.
    bool order_from_index(const SortKeys& keys) const;
    bool order_from_index() const { return order_from_index(m_keys); }
    // walk_sliced in that case: slices that each continue after the last row given.
    bool walk_keyset(const Sink& sink, const std::function<bool(double)>& tick) const;
    // The query's number of rows, counted a slice at a time with tick run in between (nullopt
    // when tick ended the work).
    std::optional<qint64> count_rows(const std::function<bool(double)>& tick) const;
    // bound_limit: the limit is a ? (bound last) rather than a number in the text.
    QString select_sql(const SortKeys& order, const QStringList& conditions, int limit, int offset,
                       bool bound_limit = false) const;
    bool run(const SortKeys& order, const QStringList& conditions, const platform::db::Params& params, int limit,
             int offset, const Sink& sink, Prepared* prepared = nullptr, platform::db::Database* on = nullptr) const;
    void append_rows(std::vector<Row> rows);
    // Holds row (known by its unique value) and a page around it in place of the rows held;
    // answers its row, -1 when it is gone or matches no longer, kStopped when tick ended a read of
    // the order it needed.
    int hold_around(const Row& row, const std::function<bool(const Row&)>& matches, const Tick& tick);

    // Pages by the order's unique values (see the top of this file): when the model reads aside and
    // no index gives the order keys.
    bool reads_by_ids(const SortKeys& keys) const;
    bool rows_before() const { return m_ids ? m_ids_from > 0 : m_before.has_value(); }
    // The order's unique values, read on a thread of their own while tick runs here, or aside
    // without one; nullopt when tick ended the read.
    std::optional<OrderedIds> read_ids(const SortKeys& keys, const Tick& tick) const;
    // The rows of ids [at, end) each at its place, nullopt for a row deleted since.
    std::vector<std::optional<Row>> rows_of(const OrderedIds& ids, size_t at, size_t end, Prepared* prepared) const;
    // Up to limit rows from ids[from] on (back: of those before ids[from], nearest last), passing
    // over rows deleted since; where the next read goes on from.
    struct ByIds {
        std::vector<Row> rows;
        size_t next = 0;
    };
    ByIds read_by_ids(const OrderedIds& ids, size_t from, int limit, bool back = false) const;
    // The first rows in the order keys: by a page, or by its ids read first (nullopt when tick
    // ended that read).
    struct First {
        Page page;
        std::shared_ptr<const OrderedIds> ids;
        size_t ids_to = 0;
        platform::db::ChangeStamp ids_stamp;
    };
    std::optional<First> read_first(const SortKeys& keys, int limit, const Tick& tick) const;
    // The model takes the ids of what it holds (none: it pages by keyset).
    void take_ids(std::shared_ptr<const OrderedIds> ids, size_t from, size_t to, platform::db::ChangeStamp stamp);
    // Reads the order again when the file changed since it was read, and finds the rows held in
    // it; false when the rows held are none of them any more.
    bool follow_changes();
    std::vector<QVariant> probe() const;

    // A view (or a model tester) may ask for more rows while it hears of a change: the rows would
    // go in while other listeners have not yet heard of the change before. Such a fetch waits for
    // the event loop.
    class Signalling;
    int m_signalling = 0;
    bool m_fetch_queued = false;

    std::function<platform::db::Database&()> m_db;
    Aside m_aside;
    mutable int m_reading_aside = 0;  // a read runs aside: the windows answer meanwhile
    TableQuery m_query;
    SortKeys m_keys;  // the order asked for
    SortKeys m_read_keys;  // the order the rows held were read in (pages continue it)
    std::vector<Row> m_rows;
    // The row just before the first one held, when the rows held do not begin at the first row.
    std::optional<Row> m_before;
    bool m_open = false;
    bool m_at_end = false;
    int m_first_page = 64;
    int m_largest_page = 4096;
    int m_next_page = 64;
    int m_pages = 0;
    int m_slice_rows = 20000;
    qint64 m_slice_budget_ms = SlicePace::kCapMs;
    int m_generation = 0;  // counts the changes of the rows held that are not appends
    platform::db::ChangeStamp m_stamp;
    std::vector<QVariant> m_probe;
    // The order's unique values when the model pages by them, where the rows held begin and end
    // in them, and the file's stamp when they were read (shared with a walk that goes through
    // them while the order may be read again).
    std::shared_ptr<const OrderedIds> m_ids;
    size_t m_ids_from = 0;
    size_t m_ids_to = 0;
    platform::db::ChangeStamp m_ids_stamp;
    mutable int m_orders_read = 0;
};

}  // namespace core
