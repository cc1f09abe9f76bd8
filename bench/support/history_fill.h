#pragma once
// A history of sent rows for the benches that measure the programs over a real-size data set,
// written straight through SQLite's C API in one statement.
//
// The rows are dated back from `newest`, `spacingSecs` apart. A bench that runs the engine must
// keep them inside the purge age (database.purge_after, 30 days in a new database), or the
// engine's first daily purge deletes them before anything is measured: a million rows two
// seconds apart span 23 days. Recipients are member0 .. member<recipients - 1> in turn, one row
// in fifty failed, and the transaction numbers run 1 .. transactions in turn (a run's start-up
// mark above them keeps the history out of the run's counters).
#include <QDateTime>
#include <QFile>
#include <QString>
#include <cstdio>
#include <sqlite3.h>

namespace bench {

struct HistoryShape {
    long rows = 1000000;
    int recipients = 10000;
    QDateTime newest = QDateTime::currentDateTime().addSecs(-3600);
    int spacingSecs = 2;
    QString carrier = QStringLiteral("PageCo");
    long transactions = 400000;
};

inline bool fillHistory(const QString& path, const HistoryShape& h)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(db, 10000);
    const QByteArray newest = h.newest.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    const QByteArray sql =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1) "
        "INSERT INTO tw_messages (tw_recipient, tw_pin, tw_message, tw_carrier, tw_date_time_requested, "
        "tw_date_time_sent, tw_from, tw_sent, tw_error, tw_scheduled, tw_repeat_interval, tw_repeat_stop, tw_retries, "
        "tw_last_try, tw_transaction, tw_priority) "
        "SELECT 'member' || (i % ?2), '5551234', 'Server db1 is down', ?5, d, datetime(d, '+' || (i % 300) || ' seconds'), "
        "'ops', -1, CASE WHEN i % 50 = 0 THEN -1 ELSE 0 END, -1, 0, d, 0, d, 1 + i % ?6, 0 "
        "FROM (SELECT i, datetime(?3, '-' || (?4 * (?1 - 1 - i)) || ' seconds') AS d FROM n)";
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK;
    if (ok) {
        const QByteArray carrier = h.carrier.toUtf8();
        sqlite3_bind_int64(st, 1, h.rows);
        sqlite3_bind_int(st, 2, h.recipients > 0 ? h.recipients : 1);
        sqlite3_bind_text(st, 3, newest.constData(), int(newest.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, h.spacingSecs);
        sqlite3_bind_text(st, 5, carrier.constData(), int(carrier.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 6, h.transactions > 0 ? h.transactions : 1);
        ok = h.rows <= 0 || sqlite3_step(st) == SQLITE_DONE;
    }
    if (!ok)
        std::fprintf(stderr, "history: %s\n", sqlite3_errmsg(db));
    sqlite3_finalize(st);
    sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ok;
}

// The directory of the recipients the history names: member<i> as "Member <i>", for i below
// count, in one statement.
inline bool fillDirectory(const QString& path, int count)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(
                  db,
                  "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1) "
                  "INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_group, tw_ad_hoc) "
                  "SELECT 'member' || i, 'Member ' || i, '5551234', 'PageCo', 0, 0 FROM n",
                  -1, &st, nullptr)
        == SQLITE_OK;
    if (ok) {
        sqlite3_bind_int(st, 1, count);
        ok = count <= 0 || sqlite3_step(st) == SQLITE_DONE;
    }
    if (!ok)
        std::fprintf(stderr, "directory: %s\n", sqlite3_errmsg(db));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

// The rows the history fill made that are still there.
inline long historyRows(const QString& path)
{
    sqlite3* db = nullptr;
    long n = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM tw_messages WHERE tw_message = 'Server db1 is down'", -1, &st,
                               nullptr)
                == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            n = long(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

}  // namespace bench
