#pragma once
// What every window of the program gets as it is shown, whoever built it: a width that leaves the
// window manager room for the whole caption, an access key on every button, check box, option and
// labelled control that has none (unique in its window), and a screen-reader name on every control
// that a label names or that a window of Qt's own leaves unnamed. Done in one place so that no window, dialog or message box is left out.
#include <QString>

class QIcon;
class QWidget;

namespace core {

// The width a window needs for its caption to show whole in a title bar, with the window
// manager's icon and buttons beside it.
int caption_width(const QString& caption);

// Widens the window to caption_width() of its title when it is narrower.
void fit_caption(QWidget* window);

// Gives each button, check box, option and each label of a control an access key when its text
// has none: the first letter of a word not yet taken in the window, else another letter. Keys
// written into the captions are kept and never given twice. The buttons of the window's button
// row choose first, so Apply, Close and Cancel keep their usual keys. Main windows (whose menu bar
// owns the Alt keys) and message boxes are left alone.
void assign_access_keys(QWidget* window);

// Names each control that a label names (a label's buddy) after that label when it has no name of
// its own, so a screen reader announces the label rather than the control's value; the text box
// of an editable list takes the list's name.
void name_labelled_controls(QWidget* window);

// Names the parts of Qt's own windows that have none: a progress window's bar (after the window's
// text) and a message box's icon (the kind of message) and button row.
void name_window_parts(QWidget* window);

// All of the above.
void polish_window(QWidget* window);

// From now on every window is polished each time it is shown or becomes active (a caption changed
// while it was open gets its key then), carries the program's icon unless it has its own, and its
// drop-down lists read out by their names (list_box_accessible.h), and the keys of window_keys.h
// answer in it.
void install_window_polish(const QIcon& program_icon);

}  // namespace core
