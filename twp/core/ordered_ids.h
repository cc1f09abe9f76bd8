#pragma once
// The unique values of a long list's rows in the list's order, read first when no index gives
// that order (a copy or a print of the whole history sorted by its message text).
//
// Held compactly: whole numbers as 32 bits while they fit (the ids of ten million rows take 40 MB
// rather than the 160 MB of as many QVariants), as 64 bits once one does not, other values as
// they are.
//
// The statement that sorts them is one step that cannot pause half way: over ten million rows it
// takes many seconds. So read_ordered_ids runs it on a thread of its own over a read connection of
// its own (a snapshot of the file as the read began; the window's connection stays the window
// thread's alone), while the calling thread calls tick(0) at once and then every few tens of
// milliseconds; a tick that answers false interrupts the statement.
#include "platform/db/database.h"

#include <QVariant>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct sqlite3_stmt;

namespace core {

class OrderedIds {
public:
    size_t size() const;
    QVariant at(size_t i) const;
    // Where value is, searched from the start; nullopt when it is not there.
    std::optional<size_t> find(const QVariant& value) const;
    // Adds the value of column c of the statement's row.
    void add(sqlite3_stmt* s, int c);

private:
    enum class Form { Narrow, Wide, Any };
    Form m_form = Form::Narrow;
    std::vector<std::int32_t> m_narrow;
    std::vector<qint64> m_wide;
    std::vector<QVariant> m_any;
};

// The first column of every row of the query (the dialect's SQL, bound with params) in its order,
// read on a thread of its own over db's file; nullopt when tick ended it. What the read raised is
// raised again on the calling thread.
std::optional<OrderedIds> read_ordered_ids(const platform::db::Database& db, const QString& sql,
                                           const platform::db::Params& params, const std::function<bool(double)>& tick);

// The same read on the calling thread, which it blocks: for work that already runs aside.
OrderedIds read_ordered_ids_here(const platform::db::Database& db, const QString& sql,
                                 const platform::db::Params& params);

}  // namespace core
