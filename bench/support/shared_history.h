#pragma once
// A global database with a large history, made once and kept for the benches that run over it
// (the statistics reports, the history's copy, the counters, the compaction): a 10M-row history
// takes minutes to write, so it is written one time into a file named by its shape and reused.
// A bench that changes the file works on a copy of it.
//
// The history: `rows` rows, `spacingSecs` apart, the newest at kSharedNewest; recipients
// member0 .. member<recipients - 1> in turn, all in the directory; one row in fifty failed;
// transaction numbers 1 .. 400,000 in turn (the history_fill shape). The rows are written with the
// layout's indexes dropped and the indexes built after them, which is several times faster than
// keeping the indexes up to date row by row.
#include "bench/support/history_fill.h"
#include "common/queue_indexes.h"
#include "platform/db/database.h"
#include "twp/schema/create_database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace bench {

inline const QDateTime kSharedNewest(QDate(2024, 12, 31), QTime(23, 59, 0));

namespace detail {

inline bool execAll(sqlite3* db, const QByteArray& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "shared history: %s\n", err ? err : "?");
    sqlite3_free(err);
    return false;
}

}  // namespace detail

// The file, made when missing. Folder: $TW_BENCH_DATA, else /tmp. Empty on failure.
inline QString sharedHistory(long rows, int recipients, int spacingSecs = 3)
{
    const QString folder = qEnvironmentVariable("TW_BENCH_DATA", QStringLiteral("/tmp"));
    const QString path = QDir(folder).filePath(
        QStringLiteral("twp-history-%1-%2-%3.mdb").arg(rows).arg(recipients).arg(spacingSecs));
    if (QFileInfo::exists(path))
        return path;
    std::fprintf(stderr, "writing %ld history rows into %s once (reused by later runs)\n", rows, qPrintable(path));
    QElapsedTimer t;
    t.start();
    const QString building = path + QStringLiteral(".building");
    QFile::remove(building);
    schema::CreateNewGlobalDatabase(building);
    {
        // Collect the indexes of tw_messages, drop them for the fill, and build them again after.
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(building).constData(), &db);
        std::vector<QByteArray> indexes;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'tw_messages' "
                           "AND sql IS NOT NULL",
                           -1, &st, nullptr);
        std::vector<QByteArray> names;
        while (sqlite3_step(st) == SQLITE_ROW) {
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        }
        sqlite3_finalize(st);
        bool ok = detail::execAll(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-1000000");
        for (const QByteArray& n : names)
            ok = ok && detail::execAll(db, "DROP INDEX \"" + n + "\"");
        sqlite3_close(db);
        HistoryShape h;
        h.rows = rows;
        h.recipients = recipients;
        h.newest = kSharedNewest;
        h.spacingSecs = spacingSecs;
        ok = ok && fillHistory(building, h) && fillDirectory(building, recipients);
        sqlite3_open(QFile::encodeName(building).constData(), &db);
        ok = ok && detail::execAll(db, "PRAGMA cache_size=-1000000; PRAGMA threads=4");
        for (const QByteArray& sql : indexes)
            ok = ok && detail::execAll(db, sql);
        ok = ok && detail::execAll(db, "PRAGMA journal_mode=WAL");
        sqlite3_close(db);
        if (!ok) {
            QFile::remove(building);
            return {};
        }
    }
    {
        auto db = platform::db::Database::open(building);
        common::add_queue_indexes(*db);
    }
    QFile::remove(building + QStringLiteral("-wal"));
    QFile::remove(building + QStringLiteral("-shm"));
    if (!QFile::rename(building, path))
        return {};
    std::fprintf(stderr, "written in %.0f s\n", t.elapsed() / 1000.0);
    return path;
}

}  // namespace bench
