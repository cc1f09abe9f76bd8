#pragma once
// Keys every window answers the same way, whoever built it, from one application-wide filter:
// - Enter and keypad Enter on a focused push or tool button press that button, as Space does, in
//   every window: a window's default button answers Enter only where the focus is on no other
//   button;
// - Tab and Shift+Tab leave a table or list for the next control instead of walking its cells;
// - a list or table that takes the focus with rows but nothing selected selects its current row
//   (the top row in view when it has none), so that the row a screen reader announces is the one
//   Edit, Enter and Space act on.

class QAbstractItemView;

namespace core {

// Selects the view's current row as the focus finds it; nothing when it has no rows, already
// has a selection, selects nothing or is a list of choices (MultiSelection).
void select_current_row(QAbstractItemView* view);

// Installs the filter on the application once.
void install_window_keys();

}  // namespace core
