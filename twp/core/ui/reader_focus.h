#pragma once
// Where a screen reader is: on the control the user is on, and in a list or table on its current
// row. Qt's item views tell the reader that their new current row took the focus whenever the row
// changes, whether the view has the focus or not: a list filled again behind a button, a row found
// for another window or a list refilled under a dialog sent the reader there and back. The reader
// follows those events, not the keyboard, so a view without the focus keeps its current row to
// itself. A view that takes the focus tells of itself after its row, and the reader settled on the
// view as a whole ("list with 3 items") while the keys acted on the row: its row is told after it.
// A box filled as the focus leaves the box before it changed its text before it was told of: the
// reader took the change for the focus and never read the box's label.

#include <QAccessible>

namespace core {

// From now on a view's "this row took the focus" reaches the reader only while the view has the
// keyboard focus (or its popup is the active one), a view that takes the focus is followed by its
// current row, and a control the focus moves to changes its text for the reader only once it was
// told of. Events go on to the handler installed before (or to the bridge). Once, before windows
// are shown.
void install_reader_focus();

// Hands an event on from inside an accessibility update handler: to the handler that was in place
// before it, or, where there was none, to the bridge as Qt would without a handler.
void pass_accessibility_event(QAccessibleEvent* event, QAccessible::UpdateHandler previous);

}  // namespace core
