#pragma once
// Small procedures the windows of the main program share: the hourglass-and-disable pair around
// long operations, blocking a window's input while a modal step of its own runs, the border sizes,
// centring over the main window or on the screen, tests for loaded and visible windows, printing
// a rich text within paper margins, the folder dialog and the trailing-separator pair.
//
// Sizes handed in and out in twips (1440 to the inch) go through twips_per_pixel(); positions of
// windows are those of their outer frame.
#include <QString>

class QWidget;
class QTextDocument;
class QPagedPaintDevice;
class QPrinter;

namespace core {

// Twips in one device-independent pixel (15 at 96 dots per inch).
double twips_per_pixel();
int to_pixels(double twips);  // nearest whole pixel
double to_twips(int pixels);

// Hourglass pointer on the window, the window disabled as a whole (a core::DisabledWindow: the
// focus stays with the control the user is on, and comes back to it), its menu items and timers
// switched off, then waiting events run. The state each had is kept, and enable_form puts it back:
// a control or item that was disabled before stays disabled. A second disable_form before the
// enable keeps the first record, so one enable_form restores the window as it stood before the first.
void disable_form(QWidget* window);
// Puts back what disable_form recorded, then the default pointer, then waiting events run. A window
// that disable_form never touched is left as it is.
void enable_form(QWidget* window);
// Whether disable_form holds the window (tests).
bool form_disabled(const QWidget* window);

// "Disabling the main window" while a handler of its own works or a modal window of its own is
// open: the window takes no mouse, keyboard or shortcut input, and its controls keep their look.
// Windows it owns (dialogs) stay usable.
void block_window_input(QWidget* window, bool blocked);
bool window_input_blocked(const QWidget* window);

// The outer size minus the inner size, in twips: what the frame, caption and menu bar take.
int border_width(const QWidget* window);
int border_height(const QWidget* window);

// Centres window over `over`; a negative top or left becomes 0. The window is not kept inside the
// screen on the right or at the bottom.
void center_on_form(QWidget* window, const QWidget* over);
// Centres window across the screen and on the upper 95 per cent of its height; not clamped.
void center_on_screen(QWidget* window);

// Whether a window of this object name (any case) exists among the program's top-level windows;
// form_visible also needs it shown.
bool form_loaded(const QString& name);
bool form_visible(const QString& name);

// Prints the document page by page on the device with the margins (whole twips, measured from the
// edges of the paper). An empty document prints one blank page. A printer that prints to a file
// writes it through core::PrintFile: false, with *why naming the file and the reason, when it
// could not be written (refused before any page).
bool print_rich_text(QTextDocument& document, QPagedPaintDevice& chosen, int left_margin, int top_margin,
                     int right_margin, int bottom_margin, QString* why = nullptr);

// The folder dialog over the main window, opened at start_folder; the chosen folder without a
// trailing separator, or the empty text when cancelled.
QString browse_for_folder(const QString& start_folder, const QString& prompt);

// The text without its trailing folder separator ("/" on this system).
QString strip_backslash(const QString& text);

// The main window, over which dialogs centre (set by the main window when it is created).
QWidget* main_window();
void set_main_window(QWidget* window);

}  // namespace core
