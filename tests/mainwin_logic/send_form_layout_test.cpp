// The layout rules of the main window, in twips.
#include "twp/mainwin/send_form_layout.h"

#include <gtest/gtest.h>

using namespace mainwin;

namespace {

TEST(SendFormLayout, RoundingGoesToTheEvenNeighbour)
{
    EXPECT_EQ(round_even(2717.5), 2718);
    EXPECT_EQ(round_even(2716.5), 2716);
    EXPECT_EQ(round_even(-0.5), 0);
    EXPECT_EQ(round_even(3.4), 3);
}

TEST(SendFormLayout, DefaultInnerSize)
{
    SendFormGeometry g = design_geometry();
    g.cc.width = 90;
    layout_send_form(g, 6345, 5300);

    EXPECT_EQ(g.unpicked.height, 2135);
    EXPECT_EQ(g.picked.height, 2135);
    EXPECT_EQ(g.message.top, 3185);
    EXPECT_EQ(g.message.height, 1325);
    EXPECT_EQ(g.Label1.top, 2945);
    EXPECT_EQ(g.lblCC.top, 2945);
    EXPECT_EQ(g.btnProg[0].top, 4610);
    EXPECT_EQ(g.btnProgMore.top, 4610);
    EXPECT_EQ(g.send.top, 4610);
    EXPECT_EQ(g.sbrCounters.top, 5000);
    EXPECT_EQ(g.unpicked.width, 2718);  // (6345 - 910) / 2 = 2717.5
    EXPECT_EQ(g.picked.left, 3063);
    EXPECT_EQ(g.Label3.left, 3063);
    EXPECT_EQ(g.message.width, 5675);
    EXPECT_EQ(g.tbrClearRecipients, (TwipRect{5821, 730, 465, 390}));
    EXPECT_EQ(g.tbrClearMessage, (TwipRect{5825, 3175, 465, 390}));
    EXPECT_EQ(g.tbrSchedule, (TwipRect{5855, 4020, 465, 510}));
    EXPECT_EQ(g.send.left, 5160);
    EXPECT_EQ(g.fDialerStatus.left, 4665);
    EXPECT_EQ(g.cc.left, 5795 - 90 - 20);
    EXPECT_EQ(g.lblCC.left, 5795 - 90 - 975 - 20);

    // The quick buttons: the first one's width comes from where it stood before (120 at design).
    EXPECT_EQ(g.btnProg[0].width, 740);
    EXPECT_EQ(g.btnProg[0].left, 130);
    EXPECT_EQ(g.btnProgMore.left, 4300);
    const double lefts[] = {130, 964, 1798, 2632, 3466};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(g.btnProg[size_t(k)].left, lefts[k]) << k + 1;
        EXPECT_EQ(g.btnProg[size_t(k)].width, 740) << k + 1;
    }
    EXPECT_EQ(g.sbrCounters.left, 110);
    EXPECT_EQ(g.sbrCounters.width, 740 + 4300 - 130 + 70);

    // Laid out again at the same size, the first button now starts at 130.
    layout_send_form(g, 6345, 5300);
    EXPECT_NEAR(g.btnProg[0].width, (5160.0 - 130) / 6 - 100, 1e-9);
    EXPECT_EQ(g.btnProg[1].left, 499 + 834 - 369);
}

TEST(SendFormLayout, HalvesAndFractionsOfTheInnerSize)
{
    SendFormGeometry g = design_geometry();
    layout_send_form(g, 9000.4, 5301);  // the inner size is taken to whole twips first
    EXPECT_EQ(g.unpicked.height, 2136);  // 1735.5 + 400 goes to the even 2136
    EXPECT_EQ(g.message.height, 5301 - 1840 - 2136);
    EXPECT_EQ(g.unpicked.width, 4045);
    EXPECT_EQ(g.message.width, 9000 - 670);
    EXPECT_EQ(g.send.left, 9000 - 1095 - 90);
}

}  // namespace
