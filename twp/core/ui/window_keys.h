#pragma once
// Keys every window answers the same way, whoever built it, from one application-wide filter:
// - Enter and keypad Enter on a focused push or tool button press that button, as Space does, in
//   every window: a window's default button answers Enter only where the focus is on no other
//   button;
// - Tab and Shift+Tab leave a table or list for the next control instead of walking its cells;
// - a list or table that takes the focus with rows but nothing selected selects its current row
//   (the top row in view when it has none), so that the row a screen reader announces is the one
//   Edit, Enter and Space act on. A list whose selection is where a search goes on from is only
//   given a current row: the reader announces it, and nothing is selected that the user did not.

#include <QItemSelectionModel>

class QAbstractItemView;
class QModelIndex;

namespace core {

// Selects the view's current row as the focus finds it; nothing when it has no rows, already
// has a selection, selects nothing or is a list of choices (MultiSelection). In a view marked by
// keep_selection_on_focus the row is made current and left unselected.
void select_current_row(QAbstractItemView* view);

// Marks a view whose selection is a position the user set (where Find goes on from): taking the
// focus makes a row current for the screen reader but selects none.
void keep_selection_on_focus(QAbstractItemView* view);
bool keeps_selection_on_focus(const QAbstractItemView* view);

// Makes index the view's current one (with how), told anew even when it was current already (a view
// tells only of a change). A screen reader hears of it only where the view has the keyboard focus
// (reader_focus.h).
void make_current_told(QAbstractItemView* view, const QModelIndex& index, QItemSelectionModel::SelectionFlags how);

// Installs the filter on the application once.
void install_window_keys();

}  // namespace core
