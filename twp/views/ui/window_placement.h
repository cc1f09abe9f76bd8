#pragma once
// Where the message windows, the activity log and the monitor open and what they store as they
// close: display.<prefix>_top/_left/_width/_height, the outer frame in twips. A stored width of 0
// or less, or a place no screen shows now (a monitor unplugged since), opens the window at its
// design size centred over the main window (or, without one, on the primary screen).
#include <QRect>
#include <QString>

class QWidget;

namespace views {

// Applies the stored placement, or the design size centred; design size in twips (outer).
void place_from_settings(QWidget* window, const QString& prefix, int design_width, int design_height);
// Stores the placement, only in the normal state (not minimised or maximised).
void store_placement(const QWidget* window, const QString& prefix);
// True when some screen shows at least part of the rectangle (pixels).
bool shown_on_a_screen(const QRect& rect);

}  // namespace views
