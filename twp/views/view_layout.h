#pragma once
// Where the list and the buttons of a message list window or the activity log go at a size, in
// twips: the list fills the client area less its margins (at least a least width; a client below
// 1500 high grows to 1700), the buttons stand in one row under it, centred on equal steps of the
// window's width. The result is a fixed point: laid out again at its own size it stays the same.
#include <QRect>
#include <vector>

namespace views {

struct LayoutRule {
    int least_client_width = 5400;
    int parts = 6;  // the buttons stand at k * (basis / parts), k = 1, 2, ...
    bool basis_less_border = false;
    int button_width = 975;
    int buttons = 5;
};

struct FrameLayout {
    QRect list;  // left 120, top 120
    int window_width = 0;  // outer
    int window_height = 0;
    int button_top = 0;
    std::vector<int> button_lefts;
};

FrameLayout frame_layout(const LayoutRule& rule, int outer_width, int outer_height, int client_width,
                         int client_height);

}  // namespace views
