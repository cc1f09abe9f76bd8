/*
 * Works out the list rectangle, the outer window size and the left edge of each button from a
 * client size and a rule, without touching a window.
 */
#include "twp/views/view_layout.h"

#include <algorithm>

namespace views {

FrameLayout frame_layout(const LayoutRule& rule, int outer_width, int outer_height, int client_width, int client_height)
{
    const int border_h = outer_height - client_height;
    const int border_w = outer_width - client_width;
    FrameLayout out;
    // 1700, not 1500: a window dragged below 1500 snaps past it.
    const int height = client_height < 1500 ? 1700 : client_height;
    const int list_height = height - 800;
    const int width = std::max(client_width, rule.least_client_width);
    out.list = QRect(120, 120, width - 240, list_height);
    out.window_height = border_h + list_height + 800;
    out.window_width = border_w + width;
    out.button_top = 120 + list_height + 180;
    const int basis = rule.basis_less_border ? out.window_width - border_w : out.window_width;
    // Whole-number division: a basis of 5400 in 6 parts gives steps of 900, so a button 975 wide
    // has its first left edge at 900 - 487 = 413.
    const int step = basis / rule.parts;
    for (int k = 1; k <= rule.buttons; ++k)
        out.button_lefts.push_back(k * step - rule.button_width / 2);
    return out;
}

}  // namespace views
