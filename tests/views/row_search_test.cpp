// The Find window's search over the history read page by page, against the same search over the
// whole list held in memory; its ticks and its stop; the history walked a slice at a time.
#include "queue_fixture.h"

#include "twp/core/sort_proxy.h"
#include "twp/core/table_model.h"
#include "twp/views/find_rows.h"
#include "twp/views/row_search.h"
#include "twp/views/sort_orders.h"
#include "twp/views/view_rows.h"

#include <QDateTime>
#include <QLocale>
#include <QMap>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace views;
using viewstest::kMark;

namespace {

// The fixture and 300 more rows, among them texts the search must see as the list shows them.
void add_rows(platform::db::Database& db)
{
    db.execute("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 399) "
               "INSERT INTO tw_messages (tw_message_id, tw_recipient, tw_pin, tw_message, tw_carrier, "
               "tw_date_time_requested, tw_date_time_sent, tw_from, tw_scheduled, tw_sent, tw_error, tw_transaction, "
               "tw_priority) "
               "SELECT i, CASE WHEN i % 3 = 0 THEN 'bob' ELSE 'alice' END, '', "
               "CASE i WHEN 150 THEN 'tab' || char(9) || 'inside' WHEN 170 THEN 'line' || char(13, 10) || 'break' "
               "WHEN 210 THEN 'Ärger im Büro' WHEN 333 THEN 'UPPER case Needle' WHEN 377 THEN 'needle at the end' "
               "ELSE 'filler ' || i END, 'PageCo', datetime('2025-01-01', '+' || i || ' minutes'), "
               "datetime('2025-01-01', '+' || (i + 1) || ' minutes'), CASE WHEN i = 260 THEN 'Nadel' ELSE 'ops' END, "
               "-1, -1, i % 5 = 0, 2000 + i, 5 FROM n");
}

// Names the history's "Sent To" cell finds in the directory as SQLite compares them: a name in
// another case of A-Z, one the directory holds twice (its first row's full name shows), one with
// no full name, one whose other case beyond A-Z is another name, and pins after the names.
void add_names(platform::db::Database& db)
{
    db.execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_group, tw_ad_hoc) VALUES "
               "('Carol', 'Carol First', 0, 0), ('CAROL', 'Carol Second', 0, 0), ('nameless', NULL, 0, 0), "
               "('zoë', 'Zoë Lower', 0, 0)");
    db.execute("INSERT INTO tw_messages (tw_message_id, tw_recipient, tw_pin, tw_message, tw_carrier, "
               "tw_date_time_requested, tw_from, tw_sent, tw_error, tw_transaction) VALUES "
               "(501, 'carol', '555 12', 'm', 'PageCo', '2025-01-02 00:01:00', 'ops', -1, 0, 2501), "
               "(502, 'NAMELESS', '', 'm', 'PageCo', '2025-01-02 00:02:00', 'ops', -1, 0, 2502), "
               "(503, 'ZOË', 'z9', 'm', 'PageCo', '2025-01-02 00:03:00', 'ops', -1, 0, 2503), "
               "(504, 'zoë', NULL, 'm', 'PageCo', '2025-01-02 00:04:00', 'ops', -1, 0, 2504), "
               "(505, NULL, 'x7', 'm', 'PageCo', '2025-01-02 00:05:00', 'ops', -1, 0, 2505)");
}

std::vector<int> shown_columns(const core::TableModel& m)
{
    std::vector<int> out;
    for (int c = 0; c < m.columnCount(); ++c)
        if (!m.column_hidden(c))
            out.push_back(c);
    return out;
}

struct Lists {
    core::TableModel paged;
    core::SortProxy paged_proxy;
    core::TableModel whole;
    core::SortProxy whole_proxy;

    Lists(platform::db::Database& db, const core::SortKeys& keys)
        : paged([&db]() -> platform::db::Database& { return db; }, view_query(ViewKind::History, kMark)),
          whole([&db]() -> platform::db::Database& { return db; }, view_query(ViewKind::History, kMark))
    {
        paged_proxy.setSourceModel(&paged);
        paged.set_page_size(8, 8);
        paged.set_slice_rows(16);
        paged_proxy.sort_by(keys);
        paged.open();
        whole_proxy.setSourceModel(&whole);
        whole.open();
        whole.fetch_all();
        whole_proxy.sort_by(keys);
    }
};

QString id(const core::SortProxy& p, int row) { return p.index(row, 0).data().toString(); }

constexpr int kPresses = 6;  // enough to cross the slices and pages more than once

// Find Next pressed again and again from no selection: the ids found, one press each.
QStringList presses_by_table(core::SortProxy& proxy, const std::vector<int>& shown, const QString& needle)
{
    QStringList out;
    int selected = -1;
    while (out.size() < kPresses) {
        const FindResult r = find_in_table(proxy, shown, selected, needle, FindDirection::Next);
        if (r.end != FindEnd::Found)
            return out;
        out << id(proxy, r.row);
        selected = r.row;
    }
    return out;
}

QStringList presses_by_text(core::SortProxy& proxy, const std::vector<int>& shown, const QString& needle)
{
    const auto text = [&](int row) {
        QStringList cells;
        for (int c : shown)
            cells << proxy.index(row, c).data().toString();
        return cells.join('\t');
    };
    QStringList out;
    int selected = -1;
    while (out.size() < kPresses
           && (selected = find_row(proxy.rowCount(), text, selected, needle, FindDirection::Next)) >= 0)
        out << id(proxy, selected);
    return out;
}

// Find Prev (Next) pressed again and again from the row with id `from`: the ids found, one press each.
QStringList presses_from(core::SortProxy& proxy, const std::vector<int>& shown, const QString& from,
                         const QString& needle, FindDirection direction)
{
    int selected = -1;
    for (int r = 0; r < proxy.rowCount() && selected < 0; ++r)
        if (id(proxy, r) == from)
            selected = r;
    QStringList out;
    while (selected >= 0 && out.size() < kPresses) {
        const FindResult r = find_in_table(proxy, shown, selected, needle, direction);
        if (r.end != FindEnd::Found)
            break;
        out << id(proxy, r.row);
        selected = r.row;
    }
    return out;
}

QStringList all_ids(const core::SortProxy& p)
{
    QStringList out;
    for (int r = 0; r < p.rowCount(); ++r)
        out << id(p, r);
    return out;
}

}  // namespace

TEST(RowSearch, ARowFarAheadIsHeldWithAPageAroundItAndTheRowsBeforeComeBackOnTheWayUp)
{
    viewstest::QueueFixture fx;
    add_rows(fx.db());
    const core::SortKeys orders[] = {
        default_keys(ViewKind::History),  // an index gives it
        find_sort_order(ViewKind::History, "SortByStatusAscending")->keys,  // none does
        find_sort_order(ViewKind::History, "SortByRequestedDescending")->keys,
    };
    for (const core::SortKeys& keys : orders) {
        Lists lists(fx.db(), keys);
        const std::vector<int> shown = shown_columns(lists.paged);
        const QStringList whole = all_ids(lists.whole_proxy);
        // The last row in the list's order that holds a text only it holds.
        const QString far = whole.back();
        const QString needle = lists.whole_proxy.index(whole.size() - 1, shown.back()).data().toString();
        SCOPED_TRACE(needle.toStdString());
        const FindResult r = find_in_table(lists.paged_proxy, shown, -1, needle, FindDirection::Next);
        ASSERT_EQ(r.end, FindEnd::Found);
        EXPECT_EQ(id(lists.paged_proxy, r.row), far);
        // Held with the rows around it, not with every row before it.
        EXPECT_LE(lists.paged.count(), 4 + 8);
        EXPECT_TRUE(lists.paged.can_fetch_earlier());
        EXPECT_FALSE(lists.paged.all_fetched());

        // Find Prev goes on into the rows before those held, as over the whole list, and Find Next
        // from the last row it found comes back down the same way.
        const QStringList back = presses_from(lists.whole_proxy, shown, far, "needle", FindDirection::Prev);
        ASSERT_FALSE(back.isEmpty());
        EXPECT_EQ(presses_from(lists.paged_proxy, shown, far, "needle", FindDirection::Prev), back);
        EXPECT_EQ(presses_from(lists.paged_proxy, shown, back.back(), "needle", FindDirection::Next),
                  presses_from(lists.whole_proxy, shown, back.back(), "needle", FindDirection::Next));

        // A write meanwhile: the rows held are read again from where they begin.
        const int held = lists.paged.count();
        fx.db().execute("UPDATE tw_messages SET tw_from = 'changed' WHERE tw_message_id = ?",
                        {id(lists.paged_proxy, held - 1).toLongLong()});
        lists.paged.refresh();
        EXPECT_EQ(lists.paged.count(), held);
        EXPECT_TRUE(lists.paged.can_fetch_earlier());

        // The rows before come back a page at a time, going up: then every row is there once, in
        // the list's order.
        while (lists.paged.can_fetch_earlier())
            ASSERT_GT(lists.paged.fetch_earlier(5), 0);
        lists.paged.fetch_all();
        lists.whole.refresh();
        EXPECT_EQ(all_ids(lists.paged_proxy), all_ids(lists.whole_proxy));
        EXPECT_TRUE(lists.paged.all_fetched());
    }
}

TEST(RowSearch, FindsWhatTheWholeListShowsWhetherReadOrNot)
{
    viewstest::QueueFixture fx;
    add_rows(fx.db());
    add_names(fx.db());
    const QString a_date = date_text(QStringLiteral("2025-01-01 04:30:00"));  // row 270's requested time
    const QString needles[] = {
        "needle",
        "NEEDLE",
        "filler 39",
        "tab inside",
        "line  break",
        "ärger",
        "ÄRGER IM",
        "nadel",
        "Bob Jones",
        "successful\tbob",
        "failed",
        a_date,
        a_date.left(5),
        "\t",
        "",
        "no such text anywhere",
        "inside\t",
        "carol first:555 1",
        "carol second",
        "nameless",
        "successful\t\t",
        "zoë lower",
        "ZOË:Z9",
        "x7",
        "\tx7\t",
    };
    const core::SortKeys orders[] = {
        default_keys(ViewKind::History),
        find_sort_order(ViewKind::History, "SortByStatusAscending")->keys,
        find_sort_order(ViewKind::History, "SortByRequestedDescending")->keys,
    };
    for (const core::SortKeys& keys : orders) {
        for (const QString& needle : needles) {
            SCOPED_TRACE(needle.toStdString());
            Lists lists(fx.db(), keys);
            const std::vector<int> shown = shown_columns(lists.paged);
            const QStringList want = presses_by_text(lists.whole_proxy, shown, needle);
            EXPECT_EQ(presses_by_table(lists.paged_proxy, shown, needle), want);
            // Rows were read only up to the last one found.
            EXPECT_LT(lists.paged.count(), lists.whole.count() + (want.isEmpty() ? 0 : 1));
        }
    }
}

TEST(RowSearch, ASliceCutShortByItsTimeIsReadAgainSmallerAndFindsTheSame)
{
    // No time at all for a statement: every slice of more than one row is cut short at its first
    // look at the clock and read again a quarter the size, down to single rows.
    viewstest::QueueFixture fx;
    add_rows(fx.db());
    const core::SortKeys orders[] = {
        default_keys(ViewKind::History),
        find_sort_order(ViewKind::History, "SortByStatusAscending")->keys,
    };
    for (const core::SortKeys& keys : orders) {
        for (const QString needle : {"needle", "no such text"}) {
            SCOPED_TRACE(needle.toStdString());
            Lists lists(fx.db(), keys);
            lists.paged.set_slice_budget_ms(0);
            const std::vector<int> shown = shown_columns(lists.paged);
            EXPECT_EQ(presses_by_table(lists.paged_proxy, shown, needle),
                      presses_by_text(lists.whole_proxy, shown, needle));
        }
    }
}

TEST(RowSearch, ALongSearchTellsHowFarItIsAndCanBeStopped)
{
    viewstest::QueueFixture fx;
    add_rows(fx.db());
    Lists lists(fx.db(), default_keys(ViewKind::History));
    const std::vector<int> shown = shown_columns(lists.paged);
    const int held = lists.paged.count();

    std::vector<double> shares;
    const FindResult none = find_in_table(lists.paged_proxy, shown, -1, "no such text", FindDirection::Next,
                                          [&](double share) {
                                              shares.push_back(share);
                                              return true;
                                          });
    EXPECT_EQ(none.end, FindEnd::NotFound);
    ASSERT_GE(shares.size(), 2u);  // the slices of 16 rows at first
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_GT(shares.front(), 0.0);
    EXPECT_LE(shares.back(), 1.0);
    EXPECT_EQ(lists.paged.count(), held);

    // Stopped at the first tick: nothing found, nothing read, although the text is there.
    const FindResult stopped = find_in_table(lists.paged_proxy, shown, -1, "needle at the end", FindDirection::Next,
                                             [](double) { return false; });
    EXPECT_EQ(stopped.end, FindEnd::Stopped);
    EXPECT_EQ(lists.paged.count(), held);
    // The list reads more rows while the search runs (it scrolled): the search goes on over them
    // and past them, and every row is read once.
    bool scrolled = false;
    const FindResult found = find_in_table(lists.paged_proxy, shown, -1, "needle at the end", FindDirection::Next,
                                           [&](double) {
                                               if (!scrolled)
                                                   lists.paged.fetchMore({});
                                               scrolled = true;
                                               return true;
                                           });
    ASSERT_EQ(found.end, FindEnd::Found);
    EXPECT_EQ(id(lists.paged_proxy, found.row), "377");
    QStringList ids;
    for (int r = 0; r < lists.paged_proxy.rowCount(); ++r)
        ids << id(lists.paged_proxy, r);
    EXPECT_EQ(ids.removeDuplicates(), 0);
}

TEST(RowSearch, TheHistoryWalkedInSlicesIsTheHistoryWalkedWhole)
{
    viewstest::QueueFixture fx;
    add_rows(fx.db());
    for (const char* name : {"SortByRequestedAscending", "SortByStatusAscending", "SortByToDescending"}) {
        SCOPED_TRACE(name);
        core::TableModel m([&]() -> platform::db::Database& { return fx.db(); }, view_query(ViewKind::History, kMark));
        m.set_sort_keys(find_sort_order(ViewKind::History, name)->keys);
        m.set_slice_rows(7);
        QStringList whole, sliced;
        m.walk_all([&] { whole.clear(); },
                   [&](core::TableModel::Row&& r) {
                       whole << r[0].toString();
                       return true;
                   });
        int ticks = 0;
        EXPECT_TRUE(m.walk_sliced(
            [&](core::TableModel::Row&& r) {
                sliced << r[0].toString();
                return true;
            },
            [&](double) { return ++ticks > 0; }));
        EXPECT_EQ(sliced, whole);
        EXPECT_GT(ticks, 1);
        EXPECT_FALSE(m.walk_sliced([](core::TableModel::Row&&) { return true; }, [](double) { return false; }));
    }
}

// A pin adds ":" and itself to the history's "Sent To" unless it is blank: missing, empty or
// blanks only.
TEST(RowSearch, SentToShowsAPinUnlessItIsBlank)
{
    viewstest::QueueFixture fx;
    fx.db().execute(
        "INSERT INTO tw_recipients (tw_name, tw_full_name, tw_group, tw_ad_hoc) VALUES ('ann', 'Ann Full', 0, 0)");
    const struct {
        int id;
        const char* pin;  // nullptr: NULL
        const char* shown;
    } cases[] = {{601, nullptr, "Ann Full"},
                 {602, "", "Ann Full"},
                 {603, "   ", "Ann Full"},
                 {604, " 7 ", "Ann Full: 7 "},
                 {605, "12", "Ann Full:12"}};
    for (const auto& c : cases)
        fx.db().execute("INSERT INTO tw_messages (tw_message_id, tw_recipient, tw_pin, tw_message, tw_carrier, "
                        "tw_date_time_requested, tw_from, tw_sent, tw_error, tw_transaction) VALUES "
                        "(?, 'ann', ?, 'm', 'PageCo', '2025-01-03 00:00:00', 'ops', -1, 0, ?)",
                        {c.id, c.pin ? QVariant(QString::fromLatin1(c.pin)) : QVariant(), 3000 + c.id});
    core::TableModel m([&]() -> platform::db::Database& { return fx.db(); }, view_query(ViewKind::History, kMark));
    QMap<int, QString> sent_to;
    m.walk_all([] {},
               [&](core::TableModel::Row&& r) {
                   sent_to[r[0].toInt()] = m.shown(4, r[4]).toString();
                   return true;
               });
    for (const auto& c : cases)
        EXPECT_EQ(sent_to.value(c.id), QString::fromLatin1(c.shown)) << c.id;
}

// The rows are counted (for the progress) in ranges of their row numbers, the window answering
// in between; a history whose numbers have a vast gap is still crossed in a few steps, and every
// row is given once.
TEST(RowSearch, AHistoryWithAVastGapInItsRowNumbersIsCountedInFewStepsAndWalkedWhole)
{
    viewstest::QueueFixture fx;
    add_rows(fx.db());
    ASSERT_EQ(
        sqlite3_exec(
            fx.db().handle(),
            "UPDATE tw_messages SET rowid = 4611686018427387904 WHERE rowid = (SELECT MAX(rowid) FROM tw_messages)",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    core::TableModel m([&]() -> platform::db::Database& { return fx.db(); }, view_query(ViewKind::History, kMark));
    m.set_sort_keys(find_sort_order(ViewKind::History, "SortByRequestedAscending")->keys);
    QStringList whole, sliced;
    m.walk_all([&] { whole.clear(); },
               [&](core::TableModel::Row&& r) {
                   whole << r[0].toString();
                   return true;
               });
    std::vector<double> progress;
    EXPECT_TRUE(m.walk_sliced(
        [&](core::TableModel::Row&& r) {
            sliced << r[0].toString();
            return true;
        },
        [&](double done) {
            progress.push_back(done);
            return progress.size() < 1000;
        }));
    EXPECT_EQ(sliced, whole);
    EXPECT_LT(progress.size(), 100u);
    for (const double done : progress)
        EXPECT_LE(done, 1.0);
}

TEST(RowSearch, AHistoryInItsIndexOrderIsReadNoFurtherThanASliceAheadOfEachTick)
{
    // A copy of a long history reads a slice, lets the window run, then reads on after the last
    // row it gave: no statement reads the whole order (or every id in it) before the first tick.
    viewstest::QueueFixture fx;
    add_rows(fx.db());
    const long all = fx.db().scalar("SELECT COUNT(*) FROM tw_messages").toLongLong();
    for (const char* name : {"SortByRequestedAscending", "SortByRequestedDescending"}) {
        SCOPED_TRACE(name);
        core::TableModel m([&]() -> platform::db::Database& { return fx.db(); }, view_query(ViewKind::History, kMark));
        m.set_sort_keys(find_sort_order(ViewKind::History, name)->keys);
        m.set_slice_rows(7);
        long rows_read = 0;
        sqlite3_trace_v2(
            fx.db().handle(), SQLITE_TRACE_ROW,
            [](unsigned, void* n, void*, void*) {
                ++*static_cast<long*>(n);
                return 0;
            },
            &rows_read);
        long given = 0;
        std::vector<long> read_at_tick, given_at_tick;
        EXPECT_TRUE(m.walk_sliced(
            [&](core::TableModel::Row&&) {
                ++given;
                return true;
            },
            [&](double) {
                read_at_tick.push_back(rows_read);
                given_at_tick.push_back(given);
                return true;
            }));
        sqlite3_trace_v2(fx.db().handle(), 0, nullptr, nullptr);
        ASSERT_FALSE(read_at_tick.empty());
        // The rows given, one more that tells a slice is not the last, and a few of the plan and count.
        for (size_t i = 0; i < read_at_tick.size(); ++i)
            EXPECT_LE(read_at_tick[i], given_at_tick[i] + long(i + 1) + 8) << "tick " << i;
        EXPECT_EQ(given, all);
    }
}

TEST(ViewCells, StoredDatesShowAsTheWholeFormatShowsThem)
{
    // The date's and the time's texts are kept and joined; the result is the format's own.
    const QLocale loc = QLocale::system();
    QString format = loc.dateFormat(QLocale::ShortFormat) + ' ' + loc.timeFormat(QLocale::LongFormat);
    format.remove('t');
    for (const char* stored : {"2024-01-11 13:05:09", "2024-01-11 01:05:09", "1999-12-31 23:59:59",
                               "2024-02-29 12:00:00", "2024-01-11 00:00:01"}) {
        const QDateTime dt = QDateTime::fromString(stored, "yyyy-MM-dd HH:mm:ss");
        EXPECT_EQ(date_text(QString(stored)), date_text(QString(stored)));  // from the kept texts
        EXPECT_EQ(date_text(QString(stored)), loc.toString(QDateTime(dt.date(), dt.time(), Qt::UTC), format.trimmed()))
            << stored;
    }
    EXPECT_EQ(date_text(QString("2024-01-11 00:00:00")), loc.toString(QDate(2024, 1, 11), QLocale::ShortFormat));
}
