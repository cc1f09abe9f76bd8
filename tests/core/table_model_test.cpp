// The shared table model and its sort proxy: paging, one order from SQL and from memory, and
// refreshes that stay quiet when nothing changed.
#include "twp/core/sort_proxy.h"
#include "twp/core/table_model.h"

#include "platform/db/database.h"
#include "platform/seams/clock.h"
#include "twp/core/slice_pace.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

using core::SortKey;
using core::SortKeys;
using core::SortKind;
using core::SortProxy;
using core::TableModel;

namespace {

enum Col { Id, Name, Count, Flag, When };
constexpr Qt::SortOrder Asc = Qt::AscendingOrder;
constexpr Qt::SortOrder Desc = Qt::DescendingOrder;

// Counts what QAbstractItemModelTester reports.
class TesterMessages {
public:
    TesterMessages()
    {
        s_count = 0;
        s_previous = qInstallMessageHandler(&handler);
    }
    ~TesterMessages() { qInstallMessageHandler(s_previous); }
    int count() const { return s_count; }
    static QString last() { return s_last; }

private:
    static void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& text)
    {
        if (type != QtDebugMsg && QByteArray(ctx.category ? ctx.category : "").startsWith("qt.modeltest")) {
            ++s_count;
            s_last = text;
        }
        s_previous(type, ctx, text);
    }
    static inline int s_count = 0;
    static inline QString s_last;
    static inline QtMessageHandler s_previous = nullptr;
};

class TableModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        using platform::db::FieldType;
        platform::db::Database::create(path(),
                                       {{QStringLiteral("tw_rows"),
                                         {{"tw_id", FieldType::AutoLong},
                                          {"tw_name", FieldType::Text, 40},
                                          {"tw_count", FieldType::Long},
                                          {"tw_flag", FieldType::Boolean},
                                          {"tw_when", FieldType::Date}},
                                         {}},
                                        {QStringLiteral("tw_other"), {{"tw_x", FieldType::Long}}, {}}});
        db = platform::db::Database::open(path());
    }

    QString path() const { return dir.filePath("t.mdb"); }

    void add(const QVariant& name, const QVariant& count, bool flag, const QVariant& when)
    {
        db->execute("INSERT INTO tw_rows (tw_name, tw_count, tw_flag, tw_when) VALUES (?, ?, ?, ?)",
                    {name, count, flag,
                     when.isValid() ? QVariant(QDateTime::fromString(when.toString(), Qt::ISODate)) : QVariant()});
    }
    // Nine rows with ties, Nulls, capitals and accents in every key.
    void add_sample()
    {
        add("beta", 2, false, "2024-03-01T10:00:00");  // 1
        add("Alpha", 5, true, "2024-01-15T09:00:00");  // 2
        add("alpha", 2, false, {});  // 3
        add({}, 5, true, "2023-12-31T23:59:00");  // 4
        add("Beta", {}, false, "2024-03-01T10:00:00");  // 5
        add("gamma", 2, true, "2024-01-15T09:00:00");  // 6
        add("Zulu", -1, false, "2025-06-01T00:00:00");  // 7
        add(u"\u00C9mile"_qs, 2, false, "2024-02-29T12:00:00");  // 8
        add(u"\u00E9mile"_qs, -1, false, {});  // 9
    }
    void add_numbered(int n)
    {
        platform::db::Transaction tx(*db);
        for (int i = 0; i < n; ++i)
            add(QStringLiteral("n%1").arg(i % 97, 3, 10, QLatin1Char('0')), i % 13, i % 2, {});
        tx.commit();
    }

    std::unique_ptr<TableModel> model(int page = 64, QString probe = {}, QString where = {})
    {
        core::TableQuery q;
        q.columns = {{"Id", "tw_id", SortKind::Number, true},
                     {"Name", "tw_name", SortKind::Text},
                     {"Count", "tw_count", SortKind::Number},
                     {"Flag", "tw_flag", SortKind::Number, true},
                     {"When", "tw_when", SortKind::Date}};
        q.from = "tw_rows";
        q.where = where;
        q.unique_column = Id;
        q.probe = probe;
        auto m = std::make_unique<TableModel>([this]() -> platform::db::Database& { return *db; }, q);
        m->set_page_size(page, page * 4);
        return m;
    }

    static QList<qlonglong> ids(const QAbstractItemModel& m)
    {
        QList<qlonglong> out;
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.index(r, Id).data(TableModel::ValueRole).toLongLong();
        return out;
    }
    static void fetch_all(QAbstractItemModel& m)
    {
        while (m.canFetchMore({}))
            m.fetchMore({});
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::db::Database> db;
};

TEST_F(TableModelTest, ValuesCompareInMemoryAsSqliteOrdersThem)
{
    // Every storage class, case pairs inside and outside ASCII, and a character beyond the basic
    // plane (a surrogate pair in UTF-16) against one above the surrogates.
    const QVariantList values{QVariant(),
                              qlonglong(10),
                              2.5,
                              qlonglong(-3),
                              QString("b"),
                              QString("B"),
                              QString("a"),
                              QString("10"),
                              QString(u"\u00E9"_qs),
                              QString(u"\u00C9"_qs),
                              QString(u"\U0001D11E"_qs),
                              QString(u"\uFFFD"_qs),
                              QByteArray("\x01", 1),
                              true,
                              QString("ab"),
                              QString("A")};
    db->execute("CREATE TABLE tw_mixed (n INTEGER, v)");
    for (int i = 0; i < values.size(); ++i)
        db->execute("INSERT INTO tw_mixed (n, v) VALUES (?, ?)", {i, values[i]});
    for (const bool case_blind : {true, false}) {
        platform::db::Recordset rs = db->query(case_blind ? "SELECT n FROM tw_mixed ORDER BY v COLLATE NOCASE, n"
                                                          : "SELECT n FROM tw_mixed ORDER BY v COLLATE BINARY, n");
        QList<int> by_sql;
        for (; !rs.eof(); rs.moveNext())
            by_sql << int(rs.number("n"));
        QList<int> in_memory;
        for (int i = 0; i < values.size(); ++i)
            in_memory << i;
        std::stable_sort(in_memory.begin(), in_memory.end(),
                         [&](int a, int b) { return core::compare_values(values[a], values[b], case_blind) < 0; });
        EXPECT_EQ(in_memory, by_sql) << (case_blind ? "case-blind" : "binary");
    }
}

TEST_F(TableModelTest, PassesTheModelTesterThroughPagingSortingAndRefresh)
{
    add_numbered(50);
    TesterMessages messages;
    auto m = model(4);
    // The model's tester first: it hears of a reset before the proxy passes it on, and the proxy's
    // tester fetches more in answer.
    QAbstractItemModelTester model_tester(m.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    SortProxy proxy;
    proxy.setSourceModel(m.get());
    QAbstractItemModelTester proxy_tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Warning);

    m->open();
    proxy.fetchMore({});
    proxy.sort(Name, Desc);  // in SQL: not every row is read
    proxy.fetchMore({});
    fetch_all(proxy);
    proxy.sort(Count, Asc);  // in memory
    proxy.sort(Count, Desc);
    db->execute("UPDATE tw_rows SET tw_name = 'changed' WHERE tw_id = 7");
    m->refresh();
    db->execute("DELETE FROM tw_rows WHERE tw_id < 5");
    m->refresh();
    EXPECT_EQ(messages.count(), 0) << messages.last().toStdString();
}

TEST_F(TableModelTest, OpensWithOnePageAndFetchesTheRestInOrderOnce)
{
    add_numbered(1000);
    auto m = model(10);
    m->set_sort_keys({{Name, Asc, SortKind::Text}});
    QSignalSpy inserted(m.get(), &QAbstractItemModel::rowsInserted);
    m->open();
    EXPECT_EQ(m->rowCount(), 10);
    EXPECT_EQ(m->pages_read(), 1);
    EXPECT_TRUE(m->canFetchMore({}));

    m->fetchMore({});
    EXPECT_EQ(m->rowCount(), 30);  // pages grow: 10, 20, 40 ...
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 10);
    EXPECT_EQ(inserted[0][2].toInt(), 29);

    // A row written meanwhile before the rows read: the next page goes on after the last row
    // read, repeating none (as paging by offset would).
    add("aaa", 1, false, {});
    m->fetch_all();
    EXPECT_FALSE(m->canFetchMore({}));
    std::vector<std::pair<QString, qlonglong>> expected;
    for (int i = 0; i < 1000; ++i)
        expected.emplace_back(QStringLiteral("n%1").arg(i % 97, 3, 10, QLatin1Char('0')), i + 1);
    std::sort(expected.begin(), expected.end());
    const QList<qlonglong> got = ids(*m);
    ASSERT_EQ(got.size(), 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(got[i], expected[size_t(i)].second) << i;
}

TEST_F(TableModelTest, SortsBySeveralKeysTheSameInSqlAndInMemory)
{
    add_sample();
    struct Case {
        const char* what;
        SortKeys keys;
        QList<qlonglong> order;
    };
    const Case cases[] = {
        // Null first, case-blind ties broken by id, accented capitals not folded (as NOCASE).
        {"name", {{Name, Asc, SortKind::Text}}, {4, 2, 3, 1, 5, 6, 7, 8, 9}},
        {"name descending", {{Name, Desc, SortKind::Text}}, {9, 8, 7, 6, 5, 1, 3, 2, 4}},
        {"count descending, name",
         {{Count, Desc, SortKind::Number}, {Name, Asc, SortKind::Text}},
         {4, 2, 3, 1, 6, 8, 7, 9, 5}},
        // True (-1) before False; the tie-break follows the last key's direction.
        {"flag, date descending",
         {{Flag, Asc, SortKind::Number}, {When, Desc, SortKind::Date}},
         {6, 2, 4, 7, 5, 1, 8, 9, 3}},
        {"flag descending, date",
         {{Flag, Desc, SortKind::Number}, {When, Asc, SortKind::Date}},
         {3, 9, 8, 1, 5, 7, 4, 2, 6}},
    };
    for (const Case& c : cases) {
        // Not every row read: the model reads again in the order of the keys.
        auto partial = model(2);
        partial->open();
        SortProxy by_sql;
        by_sql.setSourceModel(partial.get());
        by_sql.sort_by(c.keys);
        EXPECT_FALSE(by_sql.sorts_in_memory()) << c.what;
        EXPECT_EQ(partial->rowCount(), 2) << c.what;
        fetch_all(by_sql);
        EXPECT_EQ(ids(by_sql), c.order) << c.what;

        // Every row read: the proxy orders them and the model keeps its rows.
        auto whole = model(64);
        whole->open();
        SortProxy in_memory;
        in_memory.setSourceModel(whole.get());
        in_memory.sort_by(c.keys);
        EXPECT_TRUE(in_memory.sorts_in_memory()) << c.what;
        EXPECT_EQ(ids(*whole), (QList<qlonglong>{1, 2, 3, 4, 5, 6, 7, 8, 9})) << c.what;
        EXPECT_EQ(ids(in_memory), c.order) << c.what;
    }
}

TEST_F(TableModelTest, HeaderClicksSortByTheKeyTableBothWays)
{
    add_sample();
    auto m = model(64);
    m->open();
    SortProxy proxy;
    proxy.setSourceModel(m.get());
    core::SortKeyTable table;
    // The date column sorts by date, then name.
    table.set(When, {{When, Asc, SortKind::Date}, {Name, Asc, SortKind::Text}});
    proxy.set_key_table(table);

    proxy.sort(When, Asc);
    EXPECT_EQ(ids(proxy), (QList<qlonglong>{3, 9, 4, 2, 6, 8, 1, 5, 7}));
    proxy.sort(When, Desc);  // the same column again, the other way
    EXPECT_EQ(ids(proxy), (QList<qlonglong>{7, 5, 1, 8, 6, 2, 4, 9, 3}));
    proxy.sort(Count, Asc);  // no entry: the column alone, ties by id
    EXPECT_EQ(ids(proxy), (QList<qlonglong>{5, 7, 9, 1, 3, 6, 8, 2, 4}));
}

TEST_F(TableModelTest, RefreshOfUnchangedRowsSignalsNothing)
{
    add_numbered(30);
    for (const QString& probe : {QString(), QStringLiteral("SELECT count(*), max(tw_id) FROM tw_rows")}) {
        auto m = model(10, probe);
        m->open();
        SortProxy proxy;
        proxy.setSourceModel(m.get());
        QList<QSignalSpy*> spies;
        for (QAbstractItemModel* target :
             {static_cast<QAbstractItemModel*>(m.get()), static_cast<QAbstractItemModel*>(&proxy)}) {
            spies << new QSignalSpy(target, &QAbstractItemModel::modelReset)
                  << new QSignalSpy(target, &QAbstractItemModel::dataChanged)
                  << new QSignalSpy(target, &QAbstractItemModel::rowsInserted)
                  << new QSignalSpy(target, &QAbstractItemModel::rowsRemoved)
                  << new QSignalSpy(target, &QAbstractItemModel::layoutChanged);
        }
        EXPECT_FALSE(m->refresh());  // nothing written
        db->execute("INSERT INTO tw_other (tw_x) VALUES (1)");  // written elsewhere in the file
        EXPECT_FALSE(m->refresh());
        db->execute("UPDATE tw_rows SET tw_count = tw_count WHERE tw_id = 3");  // rewritten the same
        EXPECT_FALSE(m->refresh());
        for (QSignalSpy* s : spies)
            EXPECT_EQ(s->count(), 0) << probe.toStdString();
        qDeleteAll(spies);
    }
}

TEST_F(TableModelTest, RefreshAfterAChangeShowsIt)
{
    add_numbered(30);
    auto m = model(10);
    m->open();
    QSignalSpy reset(m.get(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(m.get(), &QAbstractItemModel::dataChanged);

    // A value edited: that row changes in place.
    db->execute("UPDATE tw_rows SET tw_name = 'edited' WHERE tw_id = 4");
    EXPECT_TRUE(m->refresh());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 3);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 3);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(m->value(3, Name).toString(), "edited");

    // Another program's write, seen through the file's change counter.
    auto other = platform::db::Database::open(path());
    other->execute("DELETE FROM tw_rows WHERE tw_id = 2");
    EXPECT_TRUE(m->refresh());
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(ids(*m).mid(0, 3), (QList<qlonglong>{1, 3, 4}));
    EXPECT_EQ(m->rowCount(), 10);
    EXPECT_TRUE(m->canFetchMore({}));

    // Rows appended past a table read to its end: there is more to fetch.
    m->fetch_all();
    ASSERT_EQ(m->rowCount(), 29);
    add("new", 1, false, {});
    EXPECT_FALSE(m->refresh());  // the rows held read the same
    EXPECT_TRUE(m->canFetchMore({}));
    m->fetchMore({});
    EXPECT_EQ(m->rowCount(), 30);
}

TEST_F(TableModelTest, ATableThatOutgrowsAnInMemorySortIsReadAgainInThatOrder)
{
    add_sample();
    auto m = model(9);
    m->open();
    SortProxy proxy;
    proxy.setSourceModel(m.get());
    proxy.sort_by({{Name, Desc, SortKind::Text}});
    ASSERT_TRUE(proxy.sorts_in_memory());

    add("zz top", 0, false, {});  // 10
    add("aardvark", 0, false, {});  // 11
    EXPECT_TRUE(m->refresh());
    // The nine rows held are the first nine by name descending, not the first nine read.
    EXPECT_EQ(m->rowCount(), 9);
    EXPECT_EQ(ids(proxy), (QList<qlonglong>{9, 8, 10, 7, 6, 5, 1, 3, 2}));
    fetch_all(proxy);
    EXPECT_EQ(ids(proxy), (QList<qlonglong>{9, 8, 10, 7, 6, 5, 1, 3, 2, 11, 4}));
}

// A list copied out a slice at a time hands its rows to a sink that may be slow (a printer draws
// each row). However slow, the windows get to answer within the cap of a slice: the slice ends at
// the row in hand once its time is up, and the next goes on from the row after it, each row given
// once and in order.
TEST_F(TableModelTest, ASlowSinkEndsEachSliceByItsTime)
{
    add_numbered(600);
    struct Case {
        const char* name;
        SortKeys keys;
        qint64 msPerRow;
    } cases[] = {
        {"order from the rowid's index, slices after the last row", {{Id, Asc, SortKind::Number}}, 30},
        {"order sorted first, slices by the ids", {{Name, Desc, SortKind::Text}}, 30},
        {"a sink slower than a whole slice", {{Name, Asc, SortKind::Text}}, 500},
        {"a quick sink: slices grow", {{Id, Desc, SortKind::Number}}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        platform::FakeClock clock;
        platform::setClock(&clock);
        auto m = model();
        m->set_sort_keys(k.keys);
        m->open();
        QList<qlonglong> whole;
        m->walk_all([&] { whole.clear(); },
                    [&](TableModel::Row&& row) {
                        whole << row[Id].toLongLong();
                        return true;
                    });
        QList<qlonglong> given;
        qint64 lastTick = clock.monotonicMs();
        qint64 longest = 0;
        int ticks = 0;
        const bool done = m->walk_sliced(
            [&](TableModel::Row&& row) {
                given << row[Id].toLongLong();
                clock.advanceMs(k.msPerRow);
                return true;
            },
            [&](double) {
                ++ticks;
                longest = std::max(longest, clock.monotonicMs() - lastTick);
                lastTick = clock.monotonicMs();
                return true;
            });
        platform::setClock(nullptr);
        EXPECT_TRUE(done);
        EXPECT_EQ(given, whole);
        EXPECT_LE(longest, std::max(core::SlicePace::kCapMs, k.msPerRow) + k.msPerRow);
        if (k.msPerRow == 0) {
            EXPECT_LE(ticks, 3);
        }
    }
}

// A long walk prepares its statements once and runs them again for each slice with the slice's
// values: slices ended by time in the sink, or cut inside their statement at the cap and read
// again smaller, still hand every row once and in order, whichever way the walk reads the order
// (after the last row given along an index, the Nulls of a descending key last; or by the ids of
// an order read first). A row deleted while the window answers between slices is passed over.
TEST_F(TableModelTest, AWalkPreparesItsStatementsOnceWhileItsSlicesHandEveryRowOnce)
{
    add_numbered(300);
    for (int i = 0; i < 5; ++i)
        add(QStringLiteral("no count %1").arg(i), {}, false, {});
    db->execute("CREATE INDEX tw_count_index ON tw_rows (tw_count)");
    struct Case {
        const char* name;
        SortKeys keys;
        qint64 capMs;  // 0: every slice of more than one row is cut inside its statement
        qint64 msPerRow;
    } cases[] = {
        {"along the rowid, ended in the sink", {{Id, Asc, SortKind::Number}}, core::SlicePace::kCapMs, 7},
        {"along the rowid, cut in the statement", {{Id, Desc, SortKind::Number}}, 0, 0},
        {"along an index, Nulls last", {{Count, Desc, SortKind::Number}}, core::SlicePace::kCapMs, 5},
        {"along an index, Nulls last, cut", {{Count, Desc, SortKind::Number}}, 0, 0},
        {"by the ids of the order, ended in the sink", {{Name, Desc, SortKind::Text}}, core::SlicePace::kCapMs, 7},
        {"by the ids of the order, cut", {{Name, Asc, SortKind::Text}}, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        platform::FakeClock clock;
        platform::setClock(&clock);
        auto m = model();
        m->set_sort_keys(k.keys);
        m->set_slice_budget_ms(k.capMs);
        m->set_slice_rows(40);
        m->open();
        QList<qlonglong> whole;
        m->walk_all([&] { whole.clear(); },
                    [&](TableModel::Row&& row) {
                        whole << row[Id].toLongLong();
                        return true;
                    });
        ASSERT_EQ(whole.size(), 305);
        // Taken out once the first slice has been given: well on in the order, not yet given.
        const qlonglong deleted = whole[200];
        whole.removeAll(deleted);

        // SQLite asks the authorizer about every statement it prepares, and only then.
        int prepared = 0;
        sqlite3_set_authorizer(
            db->handle(),
            [](void* n, int action, const char*, const char*, const char*, const char*) {
                if (action == SQLITE_SELECT)
                    ++*static_cast<int*>(n);
                return SQLITE_OK;
            },
            &prepared);
        QList<qlonglong> given;
        int ticks = 0;
        const bool done = m->walk_sliced(
            [&](TableModel::Row&& row) {
                given << row[Id].toLongLong();
                clock.advanceMs(k.msPerRow);
                return true;
            },
            [&](double) {
                if (ticks++ == 0)
                    db->execute("DELETE FROM tw_rows WHERE tw_id = ?", {deleted});
                return true;
            });
        sqlite3_set_authorizer(db->handle(), nullptr, nullptr);
        platform::setClock(nullptr);
        EXPECT_TRUE(done);
        EXPECT_EQ(given, whole);
        EXPECT_GT(ticks, 20);
        EXPECT_LE(prepared, 12);
        db->execute("INSERT INTO tw_rows (tw_id, tw_name, tw_count, tw_flag) VALUES (?, 'back', 1, 0)", {deleted});
    }
}

// The order of a walk that no index gives is read first, aside, while the ticks go on: the ticks
// keep coming while that read runs, and a Stop among them ends it there (a read that would
// otherwise run for hours: its condition counts a join of the table with itself four times over),
// with no row handed on. The model's own connection is free for the window meanwhile.
TEST_F(TableModelTest, AStopWhileAWalkReadsItsOrderEndsThatRead)
{
    add_numbered(300);
    auto m = model(64, {}, "tw_id > (SELECT COUNT(*) FROM tw_rows a, tw_rows b, tw_rows c, tw_rows d)");
    m->set_sort_keys({{Name, Asc, SortKind::Text}});
    int ticks = 0;
    int given = 0;
    const bool done = m->walk_sliced(
        [&](TableModel::Row&&) {
            ++given;
            return true;
        },
        [&](double share) {
            EXPECT_EQ(share, 0.0);
            EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM tw_rows").toInt(), 300);
            return ++ticks < 3;
        });
    EXPECT_FALSE(done);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(given, 0);
}

// A page in an order no index gives makes SQLite sort the whole table: the model reads it through
// the window's way of running work aside (here a thread joined at once), on a connection of its
// own, and fetches nothing more meanwhile; a page along an index is read in place.
TEST_F(TableModelTest, APageInAnOrderNoIndexGivesIsReadAside)
{
    add_numbered(300);
    struct Case {
        const char* name;
        SortKeys keys;
        bool aside;
    } cases[] = {
        {"by the name: sorted whole", {{Name, Desc, SortKind::Text}, {Count, Asc, SortKind::Number}}, true},
        {"by the id: along the rowid", {{Id, Desc, SortKind::Number}}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto in_place = model(50);
        in_place->set_sort_keys(k.keys);
        in_place->open();
        fetch_all(*in_place);

        auto m = model(50);
        int asides = 0;
        m->set_aside([&](const std::function<void()>& work) {
            ++asides;
            EXPECT_FALSE(m->canFetchMore({}));
            std::thread(work).join();
        });
        m->set_sort_keys(k.keys);
        m->open();
        EXPECT_EQ(asides, k.aside ? 1 : 0);
        fetch_all(*m);
        EXPECT_EQ(ids(*m), ids(*in_place));
        // The order once, aside; the pages then by it.
        EXPECT_EQ(asides, k.aside ? 1 : 0);
        EXPECT_EQ(m->orders_read(), k.aside ? 1 : 0);
    }
}

// A model that reads an order no index gives aside keeps that order's ids: a Find far down, the
// rows before the row found and the pages after it are read by them, the order read once. What
// the file gets meanwhile (a row added, changed or deleted where the list has not been read yet,
// or among the rows held before a refresh) reads the order again and takes its place in it, as a
// model that reads every page in place shows it.
TEST_F(TableModelTest, AnOrderNoIndexGivesIsReadOnceAndPagedByItsIds)
{
    add_numbered(500);
    const SortKeys by_name{{Name, Desc, SortKind::Text}, {Count, Asc, SortKind::Number}};
    const auto in_place = [&] {
        auto m = model(16);
        m->set_sort_keys(by_name);
        m->open();
        fetch_all(*m);
        return ids(*m);
    };
    const auto aside_model = [&](int* asides) {
        auto m = model(16);
        m->set_slice_rows(64);
        m->set_aside([asides](const std::function<void()>& work) {
            ++*asides;
            std::thread(work).join();
        });
        m->set_sort_keys(by_name);
        return m;
    };
    const QList<qlonglong> expected = in_place();

    {
        SCOPED_TRACE("a Find far down, then up and down from it");
        int asides = 0;
        auto m = aside_model(&asides);
        m->open();
        const qlonglong target = expected[400];
        const int r = m->fetch_to_match([&](const TableModel::Row& row) { return row[Id].toLongLong() == target; },
                                        {"tw_id = ?", {target}}, [](double) { return true; });
        ASSERT_GE(r, 0);
        EXPECT_EQ(m->value(r, Id).toLongLong(), target);
        // Half a first page above it, a first page from it on.
        EXPECT_EQ(ids(*m), expected.mid(400 - 8, 8 + 16));
        EXPECT_TRUE(m->can_fetch_earlier());
        while (m->can_fetch_earlier())
            ASSERT_GT(m->fetch_earlier(10), 0);
        EXPECT_EQ(ids(*m), expected.mid(0, 400 + 16));
        fetch_all(*m);
        EXPECT_EQ(ids(*m), expected);
        // A walk of the whole list (a copy) goes by the order held while nothing was written.
        QList<qlonglong> walked;
        EXPECT_TRUE(m->walk_sliced(
            [&](TableModel::Row&& row) {
                walked << row[Id].toLongLong();
                return true;
            },
            [](double) { return true; }));
        EXPECT_EQ(walked, expected);
        EXPECT_EQ(m->orders_read(), 1);
        EXPECT_EQ(asides, 1);
    }

    // Each case changes the file further; the rows held are those of the first two pages.
    struct Case {
        const char* name;
        const char* change;
        bool refresh;  // the change read by a refresh of the rows held, else by the next page
    } cases[] = {
        {"a row added below those held", "INSERT INTO tw_rows (tw_name, tw_count) VALUES ('n050', 3)", false},
        {"a row added among those held", "INSERT INTO tw_rows (tw_name, tw_count) VALUES ('n096', 3)", true},
        {"a row not read yet changed", "UPDATE tw_rows SET tw_name = 'n020' WHERE tw_id = 11", false},
        {"a row held changed", "UPDATE tw_rows SET tw_name = 'n001' WHERE tw_id = 97", true},
        {"a row not read yet deleted", "DELETE FROM tw_rows WHERE tw_id = 3", false},
        {"a row held deleted", "DELETE FROM tw_rows WHERE tw_id = 96", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        int asides = 0;
        auto m = aside_model(&asides);
        m->open();
        m->fetchMore({});
        ASSERT_EQ(m->rowCount(), 48);
        const QList<qlonglong> before = in_place();
        db->execute(k.change);
        if (k.refresh) {
            EXPECT_TRUE(m->refresh());
            EXPECT_EQ(m->rowCount(), 48);
        }
        fetch_all(*m);
        const QList<qlonglong> now = in_place();
        EXPECT_NE(now, before);
        EXPECT_EQ(ids(*m), now);
        EXPECT_EQ(m->orders_read(), 2);
    }
}

// A Stop while the model reads an order no index gives (the tick answers false) leaves it as it
// was: the rows held, their order and the proxy's keys, with nothing signalled; the same read
// then goes through when nothing stops it.
TEST_F(TableModelTest, AStopWhileTheOrderIsReadLeavesTheModelAsItWas)
{
    add_numbered(300);
    const SortKeys by_name{{Name, Desc, SortKind::Text}};
    const SortKeys by_id{{Id, Desc, SortKind::Number}};
    struct Case {
        const char* name;
        SortKeys from;  // the order the rows held were read in
        bool find;  // a Find of a row added since the order was read, else a new order
    } cases[] = {
        {"a new order from one along an index", by_id, false},
        {"a new order from one read aside", {{Name, Asc, SortKind::Text}}, false},
        {"a Find of a row the order read does not hold", by_name, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto m = model(16);
        m->set_slice_rows(64);
        m->set_aside([](const std::function<void()>& work) { work(); });
        SortProxy proxy;
        proxy.setSourceModel(m.get());
        proxy.sort_by(k.from);
        m->open();
        m->fetchMore({});
        const QList<qlonglong> held = ids(*m);
        const int reads = m->orders_read();
        QSignalSpy reset(m.get(), &QAbstractItemModel::modelReset);
        // Stop as soon as the order's read begins.
        const auto stop = [&](double) { return m->orders_read() == reads; };
        if (k.find) {
            db->execute("INSERT INTO tw_rows (tw_name, tw_count) VALUES ('n050', 3)");
            const qlonglong added = db->scalar("SELECT MAX(tw_id) FROM tw_rows").toLongLong();
            EXPECT_EQ(m->fetch_to_match([&](const TableModel::Row& row) { return row[Id].toLongLong() == added; },
                                        {"tw_id = ?", {added}}, stop),
                      TableModel::kStopped);
        } else {
            EXPECT_FALSE(proxy.sort_by(by_name, stop));
            EXPECT_EQ(proxy.keys(), k.from);
            EXPECT_EQ(m->sort_keys(), k.from);
        }
        EXPECT_EQ(m->orders_read(), reads + 1);
        EXPECT_EQ(ids(*m), held);
        EXPECT_EQ(reset.count(), 0);
        EXPECT_TRUE(m->canFetchMore({}));
        if (!k.find) {
            EXPECT_TRUE(proxy.sort_by(by_name, [](double) { return true; }));
            EXPECT_EQ(m->sort_keys(), by_name);
            EXPECT_EQ(reset.count(), 1);
        }
    }
}

}  // namespace
