#pragma once
// What a screen reader is told of a table view whose model keeps columns the view hides (ids and
// sort numbers): the table, its column titles and its cells, of the shown columns only. Qt's own
// interface lists every column of the model, hidden ones included.
//
// Children keep Qt's numbering (row + 1) x (model columns + 1) + column + 1, which the view's own
// focus and selection events use; the places of hidden columns and of the row header hold
// nothing. The table interface (column count, cell at, column titles) counts shown columns only.
class QTableView;

namespace views {

// The view's accessible interface becomes the one above (call before it is first asked for).
void announce_shown_columns_only(QTableView* view);

}  // namespace views
