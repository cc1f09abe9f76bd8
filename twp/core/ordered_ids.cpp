#include "twp/core/ordered_ids.h"

#include "platform/db/jet_sql.h"
#include "platform/db/statement.h"
#include "twp/core/on_thread.h"
#include "twp/core/slice_pace.h"
#include "twp/core/stored_value.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <sqlite3.h>

namespace core {

size_t OrderedIds::size() const
{
    switch (m_form) {
    case Form::Narrow: return m_narrow.size();
    case Form::Wide: return m_wide.size();
    case Form::Any: return m_any.size();
    }
    return 0;
}

QVariant OrderedIds::at(size_t i) const
{
    switch (m_form) {
    case Form::Narrow: return qlonglong(m_narrow[i]);
    case Form::Wide: return qlonglong(m_wide[i]);
    case Form::Any: return m_any[i];
    }
    return {};
}

std::optional<size_t> OrderedIds::find(const QVariant& value) const
{
    const auto at_of = [](const auto& values, const auto& v) -> std::optional<size_t> {
        const auto it = std::find(values.begin(), values.end(), v);
        return it == values.end() ? std::nullopt : std::optional<size_t>(size_t(it - values.begin()));
    };
    if (m_form == Form::Any)
        return at_of(m_any, value);
    // A whole number is compared as one, without a QVariant made for every value held.
    bool whole = false;
    const qint64 v = value.toLongLong(&whole);
    if (!whole || (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int))
        return std::nullopt;
    if (m_form == Form::Wide)
        return at_of(m_wide, v);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return at_of(m_narrow, std::int32_t(v));
}

void OrderedIds::add(sqlite3_stmt* s, int c)
{
    if (m_form != Form::Any && sqlite3_column_type(s, c) == SQLITE_INTEGER) {
        const qint64 v = sqlite3_column_int64(s, c);
        if (m_form == Form::Narrow && v >= std::numeric_limits<std::int32_t>::min()
            && v <= std::numeric_limits<std::int32_t>::max()) {
            m_narrow.push_back(std::int32_t(v));
            return;
        }
        if (m_form == Form::Narrow) {
            m_wide.assign(m_narrow.begin(), m_narrow.end());
            m_narrow = {};
            m_form = Form::Wide;
        }
        m_wide.push_back(v);
        return;
    }
    if (m_form != Form::Any) {
        for (size_t i = 0; i < size(); ++i)
            m_any.push_back(at(i));
        m_narrow = {};
        m_wide = {};
        m_form = Form::Any;
    }
    m_any.push_back(stored_value(s, c));
}

namespace {

// The first column of every row, read on this thread over a read connection of db's file. on()
// is told of that connection before its statement steps (false: nothing is read) and of nullptr
// once no interrupt may reach it any more (it is closing).
void read_here(OrderedIds& ids, const platform::db::Database& db, const platform::db::Translation& tr,
               const platform::db::Params& params, const std::function<bool(sqlite3*)>& on)
{
    const std::unique_ptr<platform::db::Database> reader = db.reader();
    platform::db::Statement st(reader->handle(), tr.sql, reader->path());
    st.bind(tr, params);
    if (!on(reader->handle()))
        return;
    struct Withdraw {
        const std::function<bool(sqlite3*)>& on;
        ~Withdraw() { on(nullptr); }
    } const withdraw{on};
    while (st.step())
        ids.add(st.get(), 0);
}

}  // namespace

OrderedIds read_ordered_ids_here(const platform::db::Database& db, const QString& sql,
                                 const platform::db::Params& params)
{
    OrderedIds ids;
    read_here(ids, db, platform::db::translateJet(sql), params, [](sqlite3*) { return true; });
    return ids;
}

std::optional<OrderedIds> read_ordered_ids(const platform::db::Database& db, const QString& sql,
                                           const platform::db::Params& params, const std::function<bool(double)>& tick)
{
    const platform::db::Translation tr = platform::db::translateJet(sql);
    OrderedIds ids;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool stopped = false;
    std::exception_ptr tick_failed;
    sqlite3* running = nullptr;  // the reader's connection while its statement may run
    const auto read = [&] {
        read_here(ids, db, tr, params, [&](sqlite3* handle) {
            const std::lock_guard lock(mutex);
            if (handle && stopped)
                return false;
            running = handle;
            return true;
        });
    };
    const auto wait = [&] {
        std::unique_lock lock(mutex);
        // The first tick comes at once: a Stop the user gave while the work began is seen, and a
        // progress window already due (see WorkProgress) comes up without a further wait.
        bool first = true;
        while (first || !ended.wait_for(lock, std::chrono::milliseconds(SlicePace::kAimMs), [&] { return done; })) {
            first = false;
            if (!tick)
                continue;
            lock.unlock();
            bool go_on = false;
            try {
                go_on = tick(0.0);
            } catch (...) {
                // The read is stopped as by a Stop; what the tick threw goes on once it has ended.
                tick_failed = std::current_exception();
            }
            lock.lock();
            if (!go_on) {
                stopped = true;
                if (running)
                    sqlite3_interrupt(running);
                ended.wait(lock, [&] { return done; });
            }
        }
    };
    try {
        on_thread(
            read,
            [&] {
                {
                    const std::lock_guard lock(mutex);
                    done = true;
                }
                ended.notify_all();
            },
            wait);
    } catch (...) {
        if (!stopped)
            throw;  // the statement's own failure, not the interrupt of a Stop
    }
    if (tick_failed)
        std::rethrow_exception(tick_failed);
    if (stopped)
        return std::nullopt;
    return ids;
}

}  // namespace core
