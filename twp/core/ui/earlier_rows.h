#pragma once
// A list whose rows Find moved down the table (see TableModel::fetch_earlier) reads the rows before
// those it holds as the user comes up to them: when it is scrolled to its top or its current row
// reaches the first one, a page of them goes in front, and the rows in sight stay where they were.
class QAbstractItemView;

namespace core {

class TableModel;

// view shows model, directly or through a SortProxy.
void read_earlier_rows_when_reached(QAbstractItemView* view, TableModel* model);

}  // namespace core
