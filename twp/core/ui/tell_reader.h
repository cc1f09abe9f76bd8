#pragma once
// Telling a screen reader of something that just happened, where the user is. Over the Linux
// accessibility bus a reader speaks an object of the notification role when it shows, and nothing
// else the program can send: Qt's alert event goes nowhere, and a new name or description of a
// control reaches the reader as the object, not the text, so it is never spoken. So each telling
// is a notice of its own, without the focus, in the window: shown at once (the reader speaks it,
// once), hidden a moment after it showed, so that no control keeps what was told and nothing
// speaks it again. Hidden, or with its window closed, it leaves the window: a wait of the window
// sends a reader nothing for it, and it lasts a while on its own for a reader still to come to it.
class QString;
class QWidget;

namespace core {

// Tells `text` in the window of `control`, once, now (also when it is the text told last: each
// telling is news). An empty text tells nothing.
void tell_reader(QWidget* control, const QString& text);

// Tells `text` in `window`, else in the window of `fallback`.
void tell_reader_in(QWidget* window, QWidget* fallback, const QString& text);

// Tells `text` in `window` at the moment it has the focus: at once when the window is active,
// else when the focus next comes into the window (a window brought forward again after a progress
// window or a message box is active only a moment later), so that the reader, busy reading the
// window and its control then, speaks the text after them.
void tell_reader_on_focus(QWidget* window, const QString& text);

}  // namespace core
