#pragma once
// How a screen reader meets a drop-down list: by its name (its label's text, as a text box is
// met), with the entry shown read as its value (and, for a list that cannot be typed into, as its
// text: the value a reader on Linux reads). Qt's own reading on Linux gives the entry as the
// name, so a list labelled "Port" was announced as "25" and "Logging Level" as "Debug". (The text
// box of an editable list takes the list's name as its window is polished, window_polish.h.)

namespace core {

// From now on every QComboBox of the program reads this way. Once, before windows are shown.
void install_list_box_accessible();

}  // namespace core
