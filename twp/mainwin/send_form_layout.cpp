/*
 * Computes every position from the inner size in one pass over the geometry. The order of the
 * assignments matters, since later lines read tops, widths and lefts set just before, first down
 * the window and then across it. Sizes that are not assigned here, such as the button heights, are
 * taken as they stand.
 */
#include "twp/mainwin/send_form_layout.h"

#include <cmath>

namespace mainwin {

double round_even(double x) { return std::nearbyint(x); }  // the default rounding mode: to even

namespace {
// a ÷ b on whole numbers.
double quot(double a, double b) { return std::trunc(a / b); }
}  // namespace

void layout_send_form(SendFormGeometry& g, double inner_width, double inner_height)
{
    const double W = round_even(inner_width);
    const double H = round_even(inner_height);

    // Heights and tops, top to bottom.
    g.unpicked.height = g.picked.height = round_even((H - 1830) / 2 + 400);
    g.message.top = g.unpicked.height + g.unpicked.top + 310;
    // Whatever height the lists take, the message loses, so its bottom depends on H alone. With H
    // 5300 and the design tops, the lists get 2135, the message starts at 3185 and is 1325 high,
    // ending at 4510.
    g.message.height = H - 1840 - g.unpicked.height;
    g.Label1.top = g.lblCC.top = g.cc.top = round_even(g.message.top - 240);
    const double progTop = round_even(g.message.height + g.message.top + 100);
    for (TwipRect& b : g.btnProg)
        b.top = progTop;
    g.btnProgMore.top = progTop;
    g.send.top = g.btnProg[0].top;
    g.sbrCounters.top = g.btnProg[0].height + g.btnProg[0].top + 90;

    // Widths and lefts, left to right.
    g.unpicked.width = g.picked.width = round_even((W - 910) / 2);
    g.picked.left = g.picked.width + 345;
    g.Label3.left = g.picked.left;
    g.message.width = W - 670;
    g.tbrClearRecipients.left = g.picked.width + g.picked.left + 40;
    g.tbrClearRecipients.top = g.unpicked.top - 10;
    g.tbrClearMessage.left = g.message.width + g.message.left + 30;
    g.tbrClearMessage.top = g.message.top - 10;
    g.tbrSchedule.left = g.message.width + g.message.left + 60;
    g.tbrSchedule.top = g.send.top - g.tbrSchedule.height - 80;
    g.send.left = W - g.send.width - 90;
    g.fDialerStatus.left = W - g.fDialerStatus.width - 120;
    // The label ends where cc begins, and cc ends 20 twips inside the message's right edge, so a
    // wider cc pushes both to the left.
    g.lblCC.left = g.message.width + g.message.left - g.cc.width - g.lblCC.width - 20;
    g.cc.left = g.message.width + g.message.left - g.cc.width - 20;

    // The quick buttons share the row left of SEND, "More" last.
    const double progWidth = (g.send.left - g.btnProg[0].left) / 6 - 100;
    for (TwipRect& b : g.btnProg)
        b.width = progWidth;
    g.btnProgMore.width = progWidth;
    g.btnProg[0].left = g.message.left + 10;
    g.btnProgMore.left = g.send.left - g.btnProgMore.width - 120;
    const double span = quot(round_even(g.btnProgMore.left - g.btnProg[0].left), 5);
    const double centre = round_even(g.btnProg[0].left + quot(round_even(g.btnProg[0].width), 2));
    // Buttons two to five are placed by their centres, one span apart. In the same example the
    // span is 834 and the first centre 500, so the second button's left is 500 + 834 - 370 = 964.
    for (int k = 2; k <= 5; ++k) {
        TwipRect& b = g.btnProg[size_t(k - 1)];
        b.left = centre + span * (k - 1) - quot(round_even(b.width), 2);
    }
    g.sbrCounters.left = g.message.left - 10;
    g.sbrCounters.width = g.btnProgMore.width + g.btnProgMore.left - g.btnProg[0].left + 70;
}

}  // namespace mainwin
