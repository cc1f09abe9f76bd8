#pragma once
// Where the controls of the main window stand for a given inner size, in twips. The window maps
// twips to pixels with a scale of its own (send_form.h); everything here is plain arithmetic:
// R(x) is x to the nearest whole twip with halves going to the even neighbour, a ÷ b a quotient
// with the remainder dropped.
#include <array>

namespace mainwin {

struct TwipRect {
    double left = 0, top = 0, width = 0, height = 0;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
    friend bool operator==(const TwipRect&, const TwipRect&) = default;
};

struct SendFormGeometry {
    TwipRect tbrMain{75, 0, 5145, 450};
    TwipRect fDialerStatus{4680, 0, 1560, 450};
    TwipRect Label2{120, 500, 1215, 255};
    TwipRect Label3{2760, 500, 1815, 255};
    TwipRect unpicked{120, 740, 2295, 1425};
    TwipRect picked{2760, 740, 2295, 1425};
    TwipRect tbrClearRecipients{5160, 600, 465, 390};
    TwipRect Label1{120, 2400, 1455, 255};
    TwipRect lblCC{3720, 2400, 975, 225};
    TwipRect cc{4680, 2400, 90, 195};
    TwipRect message{120, 2640, 4935, 1215};
    TwipRect tbrClearMessage{5160, 2640, 465, 390};
    TwipRect tbrSchedule{5760, 3480, 465, 510};
    std::array<TwipRect, 5> btnProg{{{120, 3960, 800, 300},
                                     {1200, 3960, 800, 300},
                                     {2280, 3960, 800, 300},
                                     {3360, 3960, 800, 300},
                                     {4320, 3960, 800, 300}}};
    TwipRect btnProgMore{5400, 3960, 800, 300};
    TwipRect send{5160, 4440, 1095, 615};
    TwipRect sbrCounters{8, 4800, 5025, 255};
};

// The design places and sizes.
inline SendFormGeometry design_geometry() { return {}; }

// The smallest outer size of the window.
constexpr int kMinOuterWidth = 6800;
constexpr int kMinOuterHeight = 6000;
// The inner size a first start gives the window.
constexpr int kDefaultInnerWidth = 6345;
constexpr int kDefaultInnerHeight = 5300;

// Nearest whole number, halves to even.
double round_even(double x);

// Lays the controls out for the inner width and height (each taken to a whole twip first), from
// the geometry as it stands: the quick buttons' width depends on where the first one stood before,
// and cc keeps the width its text gives it.
void layout_send_form(SendFormGeometry& g, double inner_width, double inner_height);

}  // namespace mainwin
