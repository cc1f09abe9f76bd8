#pragma once
// Small procedures the windows of the main program share: pixels and twips, the border sizes,
// centring over the main window or on the screen, and the main window they centre over.
//
// Sizes handed in and out in twips (1440 to the inch) go through twips_per_pixel(); positions of
// windows are those of their outer frame.
#include <QString>

class QWidget;

namespace core {

// Twips in one device-independent pixel (15 at 96 dots per inch).
double twips_per_pixel();
int to_pixels(double twips);  // nearest whole pixel
double to_twips(int pixels);
int twips(int pixels);  // nearest whole twip

// The outer size minus the inner size, in twips: what the frame, caption and menu bar take.
int border_width(const QWidget* window);
int border_height(const QWidget* window);

// Centres window over `over`; a negative top or left becomes 0. The window is not kept inside the
// screen on the right or at the bottom.
void center_on_form(QWidget* window, const QWidget* over);
// Centres window across the screen and on the upper 95 per cent of its height; not clamped.
void center_on_screen(QWidget* window);

// The main window, over which dialogs centre (set by the main window when it is created).
QWidget* main_window();
void set_main_window(QWidget* window);

}  // namespace core
