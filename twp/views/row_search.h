#pragma once
// The Find window's search over a table list (the message history): the rule of find_row (the
// shown cells of a row joined by tabs, case folded, never wrapping around), over the rows the list
// holds and, going forward, over the rows it has not read yet, in the database.
//
// The rows not read yet are tested inside SQLite by a function that sees the stored values, a
// slice of the table at a time, so a million rows cost about one scan of the table and no row is
// turned into cells unless it matches. Between slices no statement is open and the caller's tick
// may let the windows repaint and the heartbeat run, and may stop the search.
#include "twp/core/table_model.h"
#include "twp/views/find_rows.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace core {
class SortProxy;
}

namespace views {

// Tests rows of a table model for a search text as the Find window does.
class RowMatcher {
public:
    // shown: the model's columns the list shows, left to right.
    RowMatcher(const core::TableModel& model, std::vector<int> shown, const QString& needle);
    ~RowMatcher();
    RowMatcher(const RowMatcher&) = delete;
    RowMatcher& operator=(const RowMatcher&) = delete;

    // The row's shown cells, joined by tabs, hold the text (case folded); an empty text is held by
    // every row whose joined cells are not empty.
    bool matches(const core::TableModel::Row& row) const;
    // The same test on the stored values in SQL, through a function this matcher registers on the
    // model's connection for as long as it lives.
    core::TableModel::Condition condition() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m;
};

enum class FindEnd { Found, NotFound, Stopped };
struct FindResult {
    FindEnd end = FindEnd::NotFound;
    int row = -1;  // the proxy's row found
};

// The search of one Find Next or Find Prev over a list shown through proxy (over a TableModel):
// from the row after (Next) or before (Prev) selected, or from the first (last) row when selected
// is -1. Rows not read yet are read into the list up to the row found, or, far from those held, in
// their place with a page around it (see TableModel::fetch_to_match). tick(share done) is called
// now and then during a long search; answering false stops it.
FindResult find_in_table(core::SortProxy& proxy, const std::vector<int>& shown, int selected, const QString& needle,
                         FindDirection direction, const std::function<bool(double)>& tick = {});

}  // namespace views
