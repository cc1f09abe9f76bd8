#pragma once
// Stored placements are a window's outer frame, title bar and borders included. The window system
// tells a window's frame only once it has framed the shown window, which on X11 with a window
// manager comes a while after the window shows, without an event of its own: a window placed
// before that stands inside a guessed frame. keep_frame_on() places it again once its frame is
// known, so that the frame covers the stored rectangle (a window a title bar too high or too tall
// otherwise, and a stored size that grows by the frame at every start).
#include <QMargins>
#include <QRect>
#include <functional>

class QWidget;

namespace core {

// How far the window's frame reaches beyond the window on each side; null while it is not known.
QMargins frame_margins(const QWidget* window);

// Once the window's frame is known (now, or at an event or a short look after it shows; given up
// after a few seconds without one), calls `known` (which may set limits that hold the frame), then
// makes the frame cover `outer` where it does not; a null `outer` places nothing. A later call for
// the same window replaces an earlier one still waiting.
void keep_frame_on(QWidget* window, const QRect& outer, std::function<void()> known = {});

}  // namespace core
