#pragma once
// The sort orders of the message list windows as data. Each order has a name ("SortBy", a column
// word, "Ascending" or "Descending"); the name is what a window stores as its order, and the name
// gives the keys. A queue view sorts by one key, the history by six, the chosen column first and
// the others as tie-breaks. Dates sort by the hidden number columns, which hold the stored date:
// chronological, whatever the date text shows.
//
// A header click chooses the order from the stored name: the column's Ascending order, unless the
// stored name is exactly that (letter case included), in which case its Descending order.
#include "twp/core/sort_keys.h"
#include "twp/views/view_kinds.h"

#include <QString>
#include <optional>

namespace views {

// Columns of a queue view's model.
enum QueueColumn { kQueueId = 0, kQueueDate = 1, kQueueTo = 2, kQueueMessage = 3, kQueueFloat = 4 };
// Columns of the history's model.
enum HistoryColumn {
    kHistId = 0,
    kHistRequested = 1,
    kHistSent = 2,
    kHistStatus = 3,
    kHistTo = 4,
    kHistFrom = 5,
    kHistMessage = 6,
    kHistRequestedFloat = 7,
    kHistSentFloat = 8,
};

struct NamedOrder {
    QString name;
    core::SortKeys keys;
    int header_column = -1;  // the shown column whose header carries the mark
    Qt::SortOrder order = Qt::AscendingOrder;
};

// The order of a name, compared exactly; nullopt for any other text (another window's names too).
std::optional<NamedOrder> find_sort_order(ViewKind kind, const QString& name);
// The order a click on the header of a column gives, from the stored name; empty when the column
// has no orders (hidden columns, the id).
QString click_order(ViewKind kind, int column, const QString& stored);
// The order the rows are read in when no name applies: a queue view's date ascending (its query's
// order), the history's requested time ascending with its tie-breaks.
core::SortKeys default_keys(ViewKind kind);

}  // namespace views
