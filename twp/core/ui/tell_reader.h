#pragma once
// Telling a screen reader of something that just happened, where the user is. A reader speaks a
// new description of the control that has the focus; over the Linux accessibility bus nothing
// else reaches it: Qt's alert event is sent nowhere, and a new name or text of a control without
// the focus goes unheard. So what is told becomes that control's description, which it keeps
// (a reader coming back to the control reads it again) until the next thing told.
class QString;
class QWidget;

namespace core {

// `control` describes `text` from now on, and the reader is told of it once (every time, also
// when the text is the one it had: each telling is news). An empty text takes back what was told.
void tell_reader(QWidget* control, const QString& text);

// Tells `text` through the control that has the focus in `window` (the one that will have it when
// the window is active again), else through `fallback`.
void tell_reader_in(QWidget* window, QWidget* fallback, const QString& text);

// Tells `text` through the control that has the focus in `window`, at the moment it has it: at
// once when the window is active, else when the focus next comes into the window (a window
// brought forward again after a progress window or a message box is active only a moment later).
void tell_reader_on_focus(QWidget* window, const QString& text);

}  // namespace core
