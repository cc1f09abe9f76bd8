// Opening a million-row history through the shared table model and sort proxy, sorted, against
// reading the first screenful in the same order straight through SQLite's C API, in the same run
// on the same file, with a statement written here by hand (not made by the model's query builder):
// the order's key alone, read through the index the file has for it. The model reads one page at
// open, so the two should cost about the same; the target is a ratio of at most 3 (measured 1.8:
// the model's statement orders its ties by the row number too, and it makes its cells). A model
// whose statement reads the whole table where the index serves costs hundreds of times the page,
// so it misses the goal (a yardstick made from the model's own statement would read the whole
// table too). Making the model and proxy, once per window, is shown apart.
//
// The history's order (newest sent first) needs an index on tw_date_time_sent, which the bench
// adds; without it both sides sort the whole table. Also shown: going deep into the table page by
// page, and a re-sort by a key with no index (both sides then sort in SQL).
#include "bench/support/goals.h"
#include "platform/db/database.h"
#include "twp/core/sort_proxy.h"
#include "twp/core/table_model.h"
#include "twp/schema/create_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

// The model reads one page, as the C API does: at most three times its time, for either order.
constexpr double kRatio = 3;

enum Col { Id, Recipient, Pin, Message, Carrier, Requested, Sent, SentFlag, ErrorFlag };

core::TableQuery history_query()
{
    using core::SortKind;
    core::TableQuery q;
    q.columns = {{"Id", "tw_message_id", SortKind::Number, true},
                 {"Recipient", "tw_recipient", SortKind::Text},
                 {"PIN", "tw_pin", SortKind::Text},
                 {"Message", "tw_message", SortKind::Text},
                 {"Carrier", "tw_carrier", SortKind::Text},
                 {"Requested", "tw_date_time_requested", SortKind::Date},
                 {"Sent", "tw_date_time_sent", SortKind::Date},
                 {"Status", "tw_sent", SortKind::Number},
                 {"Error", "tw_error", SortKind::Number, true}};
    q.from = "tw_messages";
    q.unique_column = Id;
    q.procedure = "Procedure: bench";
    return q;
}

const char* kColumns =
    "tw_message_id, tw_recipient, tw_pin, tw_message, tw_carrier, tw_date_time_requested, tw_date_time_sent, tw_sent, "
    "tw_error";

void fill(sqlite3* db, int rows)
{
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tw_messages (tw_recipient, tw_pin, tw_message, tw_carrier, tw_date_time_requested, "
                       "tw_date_time_sent, tw_sent, tw_error, tw_scheduled, tw_retries, tw_priority) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, 0, 5)",
                       -1, &st, nullptr);
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
    for (int i = 0; i < rows; ++i) {
        const QByteArray recipient = QStringLiteral("Recipient %1").arg((i * 7919) % 5000).toUtf8();
        const QByteArray pin = QByteArray::number(5550000 + i % 10000);
        const QByteArray message =
            QStringLiteral("Server db%1 did not answer the health check at step %2").arg(i % 40).arg(i).toUtf8();
        // Sent times wander, so the order by time is not the order of insertion.
        const QDateTime requested = start.addSecs(qint64(i) * 60 + (i * 7) % 3600);
        const QByteArray req = platform::db::dateToStorage(requested).toUtf8();
        const QByteArray sent = platform::db::dateToStorage(requested.addSecs((i * 13) % 900)).toUtf8();
        sqlite3_bind_text(st, 1, recipient.constData(), int(recipient.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, pin.constData(), int(pin.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, message.constData(), int(message.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, "Carrier", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 5, req.constData(), int(req.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, sent.constData(), int(sent.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 7, -1);
        sqlite3_bind_int(st, 8, i % 17 == 0 ? -1 : 0);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// The first screenful (and one row more) in the order of one column, as a reader of the file
// would write it.
QByteArray screen_sql(const char* order, int screen)
{
    return QByteArray("SELECT ") + kColumns + " FROM tw_messages ORDER BY " + order + " LIMIT "
        + QByteArray::number(screen + 1);
}

// The first screenful of the ordered query, every column read, through the C API.
qint64 read_screen_c(sqlite3* db, const QByteArray& sql, int screen)
{
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    qint64 sink = 0;
    for (int r = 0; r < screen && sqlite3_step(st) == SQLITE_ROW; ++r) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_INTEGER)
                sink += sqlite3_column_int64(st, c);
            else
                sink += sqlite3_column_bytes(st, c), sink += *sqlite3_column_text(st, c);
        }
    }
    sqlite3_finalize(st);
    if (sink == 42)
        std::puts("");
    return t.nsecsElapsed();
}

// A view's model and proxy, made once with the window.
struct View {
    explicit View(platform::db::Database& db)
        : model([&db]() -> platform::db::Database& { return db; }, history_query())
    {
        proxy.setSourceModel(&model);
    }
    core::TableModel model;
    core::SortProxy proxy;
};

// Opening the table sorted, through the view's model and proxy, and reading the first screenful
// of stored values in the proxy's order.
qint64 open_model(View& view, const core::SortKeys& keys, int screen, QString* first = nullptr)
{
    QElapsedTimer t;
    t.start();
    view.model.set_page_size(screen, 4096);
    view.proxy.sort_by(keys);
    view.model.open();
    qint64 sink = 0;
    const int rows = std::min(screen, view.proxy.rowCount());
    const int columns = view.model.columnCount();
    for (int r = 0; r < rows; ++r) {
        const int source = view.proxy.mapToSource(view.proxy.index(r, 0)).row();
        for (int c = 0; c < columns; ++c)
            sink += view.model.value(source, c).isValid();
    }
    if (first)
        *first = view.proxy.index(0, Sent).data().toString() + " #" + view.proxy.index(0, Id).data().toString();
    if (sink == 42)
        std::puts("");
    return t.nsecsElapsed();
}

qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int screen = 50;
    const int runs = 101;
    QTemporaryDir dir;
    const QString path = dir.filePath("twp.mdb");
    schema::CreateNewGlobalDatabase(path);
    auto db = platform::db::Database::open(path);

    QElapsedTimer t;
    t.start();
    fill(db->handle(), rows);
    std::printf("filled %d rows of tw_messages in %.1f s\n", rows, t.nsecsElapsed() / 1e9);
    t.restart();
    db->execute("CREATE INDEX tw_date_time_sent_index ON tw_messages (tw_date_time_sent)");
    std::printf("index on tw_date_time_sent in %.1f s\n", t.nsecsElapsed() / 1e9);

    const core::SortKeys newest_first{{Sent, Qt::DescendingOrder, core::SortKind::Date}};
    const QByteArray newest_sql = screen_sql("tw_date_time_sent DESC", screen);
    std::vector<qint64> c_times, model_times, make_times;
    for (int i = 0; i < runs; ++i) {
        c_times.push_back(read_screen_c(db->handle(), newest_sql, screen));
        QElapsedTimer made;
        made.start();
        View view(*db);
        make_times.push_back(made.nsecsElapsed());
        model_times.push_back(open_model(view, newest_first, screen));
    }
    QString first;
    {
        View view(*db);
        open_model(view, newest_first, screen, &first);
    }
    const double c_us = median(c_times) / 1e3;
    const double m_us = median(model_times) / 1e3;
    std::printf("making a view's model and proxy (once per window): %.1f us\n", median(make_times) / 1e3);
    std::printf("first screen (%d rows), newest sent first: C API %.1f us, model %.1f us (first row %s)\n", screen,
                c_us, m_us, qPrintable(first));
    bench::judge(m_us / c_us <= kRatio, "ratio model / C API: %.2f (goal: at most %.0f)", m_us / c_us, kRatio);

    // Deep in the table: each page continues after the last row read, so a page costs the same
    // at row 200,000 as at the top.
    {
        core::TableModel model([&db]() -> platform::db::Database& { return *db; }, history_query());
        model.set_page_size(screen, 4096);
        model.set_sort_keys(newest_first);
        model.open();
        QElapsedTimer deep;
        deep.start();
        while (model.count() < std::min(rows, 200000) && model.canFetchMore({}))
            model.fetchMore({});
        const double total = deep.nsecsElapsed() / 1e6;
        QElapsedTimer one;
        one.start();
        model.set_page_size(screen, screen);
        model.fetchMore({});
        std::printf("scrolled to %d rows in %.1f ms (%d pages); one more %d-row page there: %.2f ms\n", model.count(),
                    total, model.pages_read() - 1, screen, one.nsecsElapsed() / 1e6);
    }

    // A key with no index: the model, not holding every row, re-sorts through the query.
    {
        const core::SortKeys by_recipient{{Recipient, Qt::AscendingOrder, core::SortKind::Text}};
        const qint64 c = read_screen_c(db->handle(), screen_sql("tw_recipient", screen), screen);
        View view(*db);
        const qint64 m = open_model(view, by_recipient, screen);
        bench::judge(double(m) / double(c) <= kRatio,
                     "first screen by recipient (no index, sorted in SQL): C API %.1f ms, model %.1f ms, ratio %.2f "
                     "(goal: at most %.0f)",
                     c / 1e6, m / 1e6, double(m) / double(c), kRatio);
    }
    return bench::verdict("table model");
}
