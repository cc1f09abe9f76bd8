#include "twp/reports/ordered_spool.h"

#include "platform/db/sqlite_error.h"
#include "platform/db/statement.h"
#include "platform/db/step_budget.h"
#include "platform/seams/wait.h"
#include "twp/core/asking_wait.h"
#include "twp/core/on_thread.h"
#include "twp/reports/message_fields.h"
#include "twp/reports/report_build.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <sqlite3.h>
#include <string>
#include <system_error>

namespace reports {

namespace {

// The part of a report's progress its spool's first pass takes: over a large history about a tenth
// of the report's time (reading the rows again and writing them out takes the rest).
constexpr double kFillShare = 0.1;

// The private database's name on the spool's connection.
const QString kSpool = QStringLiteral("twp_spool");

void run(sqlite3* db, const QString& sql)
{
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw platform::db::sqliteError(db, rc);
}

qint64 pragma_value(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    qint64 v = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
}

// The spool's key columns after the group: a marker and a value for each sort field (the marker
// puts a missing value first and keeps every key column free of Null, which compares as nothing),
// then the rowid.
QStringList key_columns(int fields)
{
    QStringList c;
    for (int i = 0; i < fields; ++i)
        c << QStringLiteral("n%1").arg(i) << QStringLiteral("k%1").arg(i);
    return c << QStringLiteral("id");
}

// The keys of one slice of the first pass as its read gave them, each value with its type, one
// after another in one block kept from slice to slice (the values one by one would be as many
// small pieces of the heap), then written to the spool.
class SliceKeys {
public:
    explicit SliceKeys(int columns) : m_columns(columns) {}

    void clear()
    {
        m_bytes.clear();
        m_rows = 0;
        m_written = 0;
        m_at = 0;
    }
    // The read's current row.
    void add(sqlite3_stmt* st)
    {
        for (int i = 0; i < m_columns; ++i) {
            const int type = sqlite3_column_type(st, i);
            m_bytes.push_back(char(type));
            if (type == SQLITE_INTEGER) {
                put(sqlite3_column_int64(st, i));
            } else if (type == SQLITE_FLOAT) {
                put(sqlite3_column_double(st, i));
            } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
                const void* data = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(st, i))
                                                       : sqlite3_column_blob(st, i);
                const int size = sqlite3_column_bytes(st, i);
                put(size);
                m_bytes.append(static_cast<const char*>(data), size_t(size));
            }
        }
        ++m_rows;
    }
    // Writes the rows not yet written until they are all in (true) or the slice has run to its
    // cap (false): in one transaction, which writes the spool alone, when the connection has none
    // open; else in the open one, as any statement would.
    bool write(sqlite3* db, platform::db::Statement& insert, const core::SlicePace& pace)
    {
        if (m_written == m_rows)
            return true;
        const bool own = sqlite3_get_autocommit(db) != 0;
        if (own)
            run(db, QStringLiteral("BEGIN"));
        try {
            do {
                for (int n = 0; n < kRowsBetweenLooks && m_written < m_rows; ++n, ++m_written) {
                    for (int i = 1; i <= m_columns; ++i)
                        bind(insert.get(), i);
                    insert.step();
                    insert.reset();
                }
            } while (m_written < m_rows && !pace.due());
            if (own)
                run(db, QStringLiteral("COMMIT"));
        } catch (...) {
            insert.reset();
            // A spool that failed is not read again: what its writes left in it does not matter.
            if (own && !sqlite3_get_autocommit(db))
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        return m_written == m_rows;
    }
    double written_share() const { return m_rows > 0 ? double(m_written) / double(m_rows) : 1.0; }

private:
    static constexpr int kRowsBetweenLooks = 64;

    template <class T> void put(T v) { m_bytes.append(reinterpret_cast<const char*>(&v), sizeof v); }
    template <class T> T take()
    {
        T v;
        std::memcpy(&v, m_bytes.data() + m_at, sizeof v);
        m_at += sizeof v;
        return v;
    }
    // Binds the next value to parameter i.
    void bind(sqlite3_stmt* st, int i)
    {
        const int type = m_bytes[m_at++];
        if (type == SQLITE_INTEGER) {
            sqlite3_bind_int64(st, i, take<sqlite3_int64>());
        } else if (type == SQLITE_FLOAT) {
            sqlite3_bind_double(st, i, take<double>());
        } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
            const int size = take<int>();
            const char* data = m_bytes.data() + m_at;
            m_at += size_t(size);
            if (type == SQLITE_TEXT)
                sqlite3_bind_text(st, i, data, size, SQLITE_STATIC);
            else
                sqlite3_bind_blob(st, i, data, size, SQLITE_STATIC);
        } else {
            sqlite3_bind_null(st, i);
        }
    }

    int m_columns;
    std::string m_bytes;
    qint64 m_rows = 0;
    qint64 m_written = 0;
    size_t m_at = 0;  // where the next row to write begins in m_bytes
};

// The first pass on its thread and the calling thread that waits for it: between two slices the
// pass asks whether it goes on and waits for the answer, which the tick gives on the calling
// thread, so a Stop ends the pass at the slice it was heard in. While a slice is under way the
// calling thread runs the tick every kWaitStep (the windows answer and Stop is heard); once
// stopped, the events run with the user's input held until the pass has ended. A tick that raised
// stops the pass, and what it raised is kept for raise().
class Handover {
public:
    explicit Handover(const std::function<bool(double)>& tick) : m_tick(tick) {}

    // On the pass's thread, between two slices: false when the pass ends there.
    bool between(double share)
    {
        m_share = share;
        // Not asked: the wait gave up, and the pass ends.
        return m_wait.ask([this] { tick(); }) && !m_stopped;
    }
    // On the pass's thread once it is over.
    void end() { m_wait.end(); }
    // On the calling thread until end().
    void answer() { m_wait.wait(); }
    bool stopped() const { return m_stopped; }
    // Raises again what a tick raised.
    void raise() const
    {
        if (m_failed)
            std::rethrow_exception(m_failed);
    }

private:
    // On the calling thread only, which alone writes m_stopped and m_failed (the pass reads
    // m_stopped once its question was answered).
    void tick()
    {
        if (m_stopped) {
            if (!m_failed) {
                const platform::UserInputHold hold;
                platform::do_events();
            }
            return;
        }
        bool go = false;
        try {
            go = m_tick(m_share);
        } catch (...) {
            m_failed = std::current_exception();
        }
        if (!go)
            m_stopped = true;
    }

    const std::function<bool(double)>& m_tick;
    core::AskingWait m_wait{[this] { tick(); }, {}};
    std::atomic<double> m_share = 0;  // how far the pass is, set on its thread
    std::atomic<bool> m_stopped = false;  // the pass goes no further
    std::exception_ptr m_failed;
};

}  // namespace

OrderedSpool::OrderedSpool(platform::db::Database& db, Rows rows, qint64 sliceRows)
    : m_db(db.reader()), m_rows(std::move(rows)), m_fixed(sliceRows),
      m_readPace(sliceRows > 0 ? sliceRows : 500, 1 << 20)
{
    sqlite3* h = m_db->handle();
    // The connection reads the history and writes nothing but the private database: a reader's
    // refusal of every write would refuse those too.
    run(h, QStringLiteral("PRAGMA query_only = 0"));
    // An empty name attaches a private database that SQLite keeps in a file of its own, deleted
    // when it is detached, unless temporary storage is set to memory: the keys of ten million rows
    // must not be held in memory.
    if (pragma_value(h, "PRAGMA temp_store") != 1)
        run(h, QStringLiteral("PRAGMA temp_store = FILE"));
    run(h, QStringLiteral("ATTACH DATABASE '' AS %1").arg(kSpool));
    // A private database of SQLite's keeps its changed pages in its cache past a commit and
    // writes them all out at the first commit that finds a quarter of the cache changed, which no
    // time budget can cut short: a small cache keeps each such write short (a busy disk took
    // seconds over a quarter of 32 MB).
    run(h, QStringLiteral("PRAGMA %1.cache_size = -8192").arg(kSpool));
    // Nothing written to the spool is ever taken back (a slice's keys are written once its read
    // went through, and a spool whose write failed is not read again), and the spool outlives no
    // crash: it keeps no journal. (One in memory took a slice's worth of pages in small pieces of
    // the heap, and taking a slice back cost a busy machine a good part of a second.)
    run(h, QStringLiteral("PRAGMA %1.journal_mode = OFF").arg(kSpool));
    const QStringList columns = key_columns(int(m_rows.order.size()));
    run(h,
        QStringLiteral("CREATE TABLE %1.twp_order (g, %2, PRIMARY KEY (g, %2)) WITHOUT ROWID")
            .arg(kSpool, columns.join(QStringLiteral(", "))));
    run(h,
        QStringLiteral("CREATE TABLE %1.twp_keys (g INTEGER PRIMARY KEY, key TEXT COLLATE NOCASE UNIQUE)").arg(kSpool));
    if (!m_rows.group.isEmpty()) {
        // In one statement, so in one transaction: one commit, not one per key.
        QJsonArray keys;
        for (const QString& k : m_rows.keys)
            keys.append(k);
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = QStringLiteral("INSERT OR IGNORE INTO %1.twp_keys (key) SELECT value FROM json_each(?1)")
                                   .arg(kSpool)
                                   .toUtf8();
        const QByteArray list = QJsonDocument(keys).toJson(QJsonDocument::Compact);
        int rc = sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_text(st, 1, list.constData(), int(list.size()), SQLITE_STATIC);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(st) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(h);
        sqlite3_finalize(st);
        if (rc != SQLITE_OK)
            throw platform::db::sqliteError(h, rc);
    }
}

SpoolRelease& spool_release()
{
    static SpoolRelease release;
    return release;
}

OrderedSpool::~OrderedSpool()
{
    m_cursor.reset();
    // Closing the connection lets its private database go, the whole file at once (dropping its
    // table would read every page of it).
    const auto close = [this] { m_db.reset(); };
    // While an error unwinds the report no events may run: it is let go here and now.
    if (spool_release() && std::uncaught_exceptions() == 0)
        spool_release()(close);
    else
        close();
}

bool OrderedSpool::fill(const std::function<bool(double)>& tick)
{
    Handover handover(tick);
    bool begun = false;
    bool filled = false;
    try {
        core::on_thread(
            [&] {
                begun = true;
                filled = fill_slices([&handover](double share) { return handover.between(share); });
            },
            [&handover] { handover.end(); }, [&handover] { handover.answer(); });
    } catch (const std::system_error&) {
        if (begun)
            throw;
        // No thread could be made: the pass runs here, the tick between its slices.
        return fill_slices(tick);
    }
    handover.raise();
    return filled && !handover.stopped();
}

bool OrderedSpool::fill_slices(const std::function<bool(double)>& between)
{
    const platform::db::Recordset ends = m_db->query(
        QStringLiteral("select (select min(rowid) from tw_messages), (select max(rowid) from tw_messages)"));
    if (ends.eof() || ends.value(0).isNull())
        return true;
    const qint64 first = ends.value(0).toLongLong();
    const qint64 last = ends.value(1).toLongLong();

    QStringList values;
    for (const QString& f : m_rows.order)
        values << QStringLiteral("(tw_messages.%1 is not null)").arg(f)
               << QStringLiteral("coalesce(tw_messages.%1, '')").arg(f);
    values << QStringLiteral("tw_messages.rowid");
    QString from = QStringLiteral("tw_messages");
    QString group = QStringLiteral("0");
    if (!m_rows.group.isEmpty()) {
        // The directory's names compare without regard to case: so do the keys.
        from += QStringLiteral(" cross join %1.twp_keys k on (k.key = tw_messages.%2)").arg(kSpool, m_rows.group);
        group = QStringLiteral("k.g");
    }
    sqlite3* h = m_db->handle();
    const platform::db::Translation read = platform::db::translateJet(
        QStringLiteral("select %1, %2 from %3 where (tw_messages.rowid >= ?) and (tw_messages.rowid <= ?) and (%4)")
            .arg(group, values.join(QStringLiteral(", ")), from, m_rows.where));
    platform::db::Statement reader(h, read.sql, m_db->path());
    const int columns = int(values.size()) + 1;
    QStringList marks;
    for (int i = 0; i < columns; ++i)
        marks << QStringLiteral("?");
    platform::db::Statement writer(
        h, QStringLiteral("insert or ignore into %1.twp_order values (%2)").arg(kSpool, marks.join(u',')),
        m_db->path());

    core::SlicePace pace(m_fixed > 0 ? m_fixed : 20000, qint64(1) << 28);
    SliceKeys keys(columns);
    double share = 0;
    for (qint64 lo = first; lo <= last;) {
        const qint64 hi = std::min(last, lo + pace.rows() - 1);
        pace.begin();
        keys.clear();
        std::optional<platform::db::StepBudget> budget;
        pace.limit(budget, h);
        try {
            reader.bind(read, platform::db::Params{lo, hi} + m_rows.params);
            while (reader.step())
                keys.add(reader.get());
            reader.reset();
        } catch (const platform::db::DbError&) {
            reader.reset();
            if (!budget || !budget->spent())
                throw;
            // Cut at the cap: nothing was written, and the slice is read again, smaller.
            budget.reset();
            pace.cut();
            if (!between(share))
                return false;
            continue;
        }
        budget.reset();
        // The keys go in once the whole slice is read, so a slice cut at its cap has nothing to
        // take back. Their writes end at the cap as well: the rest follow once the windows have
        // answered, and the next slice is made smaller for it.
        bool ended = false;
        for (;;) {
            const sqlite3_int64 before = sqlite3_total_changes64(h);
            const bool all = keys.write(h, writer, pace);
            m_size += sqlite3_total_changes64(h) - before;
            if (all)
                break;
            if (!ended && m_fixed <= 0)
                pace.end(std::max<qint64>(1, qint64(double(hi - lo + 1) * keys.written_share())));
            ended = true;
            if (!between(share))
                return false;
            pace.begin();
        }
        lo = hi + 1;
        if (m_fixed <= 0 && !ended)
            pace.end(pace.rows());
        share = last > first ? std::clamp(double(hi - first) / double(last - first), 0.0, 1.0) : 1.0;
        if (!between(share))
            return false;
    }
    return true;
}

QString OrderedSpool::read_sql(bool after) const
{
    const QStringList keys = key_columns(int(m_rows.order.size()));
    QStringList picked;
    QStringList marks;
    for (const QString& k : keys) {
        picked << QStringLiteral("s.%1 as spool_%1").arg(k);
        marks << QStringLiteral("?");
    }
    // The row read again as it stands: none when it was deleted or no longer matches.
    QString sql = QStringLiteral("select %1, tw_messages.rowid as spool_found, tw_messages.*%4 from %2.twp_order s "
                                 "left join tw_messages on ((tw_messages.rowid = s.id) and (%3)) where (s.g = ?)")
                      .arg(picked.join(QStringLiteral(", ")), kSpool, m_rows.where,
                           stored_dates_sql(QStringLiteral("tw_messages")));
    if (after)
        sql += QStringLiteral(" and ((s.%1) > (%2))").arg(keys.join(QStringLiteral(", s.")), marks.join(u','));
    return sql + QStringLiteral(" order by s.g, s.%1 limit ?").arg(keys.join(QStringLiteral(", s.")));
}

void OrderedSpool::open(const QString& key)
{
    m_cursor.reset();
    m_last.clear();
    m_group.reset();
    m_groupDone = true;
    if (m_rows.group.isEmpty()) {
        m_group = 0;
    } else {
        const QVariant g = m_db->scalar(QStringLiteral("select g from %1.twp_keys where (key = ?)").arg(kSpool), {key});
        if (g.isValid())
            m_group = g.toLongLong();
    }
    m_groupDone = !m_group.has_value();
}

void OrderedSpool::open_slice()
{
    m_sliceLimit = m_readPace.rows();
    m_sliceRead = 0;
    platform::db::Params params = m_rows.params;
    params << *m_group;
    params += m_last;
    params << m_sliceLimit;
    m_readPace.begin();
    m_cursor.emplace(m_db->cursor(read_sql(!m_last.isEmpty()), params));
    m_onFirst = true;
}

void OrderedSpool::end_slice(bool whole)
{
    m_cursor.reset();
    if (m_fixed <= 0)
        m_readPace.end(whole ? m_sliceLimit : m_sliceRead);
}

bool OrderedSpool::next()
{
    const int keyCount = int(m_rows.order.size()) * 2 + 1;
    for (;;) {
        if (m_cursor) {
            if (!m_onFirst) {
                // The slice has had its time: the next one goes on after the row last handed out.
                if (m_fixed <= 0 && m_readPace.due()) {
                    end_slice(false);
                    continue;
                }
                m_cursor->moveNext();
            }
            m_onFirst = false;
            if (m_cursor->eof()) {
                const bool whole = m_sliceRead >= m_sliceLimit;
                end_slice(whole);
                if (!whole) {
                    m_groupDone = true;
                    return false;
                }
                continue;
            }
            ++m_sliceRead;
            m_last.clear();
            for (int i = 0; i < keyCount; ++i)
                m_last << m_cursor->value(i);
            if (m_cursor->isNull(QStringLiteral("spool_found")))
                continue;
            ++m_handed;
            return true;
        }
        if (m_groupDone)
            return false;
        open_slice();
    }
}

bool spool_filled(BuildContext& ctx, OrderedSpool& spool)
{
    return spool.fill([&ctx](double share) { return ctx.pace.slice_done(share * kFillShare); });
}

double report_share(const OrderedSpool& spool) { return kFillShare + (1 - kFillShare) * spool.read_share(); }

double OrderedSpool::read_share() const
{
    return m_size > 0 ? std::clamp(double(m_handed) / double(m_size), 0.0, 1.0) : 1.0;
}

}  // namespace reports
