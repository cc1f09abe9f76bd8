#pragma once
// Where a screen reader is: on the control the user is on. Qt's item views tell the reader that
// their new current row took the focus whenever the row changes, whether the view has the focus or
// not: a list filled again behind a button, a row found for another window or a list refilled
// under a dialog sent the reader there and back. The reader follows those events, not the
// keyboard, so a view without the focus keeps its current row to itself.

namespace core {

// From now on a view's "this row took the focus" reaches the reader only while the view has the
// keyboard focus (or its popup is the active one). Once, before windows are shown.
void install_reader_focus();

}  // namespace core
