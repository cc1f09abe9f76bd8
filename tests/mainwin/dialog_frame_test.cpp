// The dialog frame the program's dialogs share: one button order, and a place taken once.
#include "mainwin_fixture.h"
#include "twp/core/ui/window_procs.h"
#include "twp/mainwin/ui/frm_adhoc.h"
#include "twp/mainwin/ui/frm_schedule.h"
#include "twp/settings/ui/password_prompts.h"

#include <QPushButton>
#include <QTest>

namespace {

// Real dialogs are shown and measured. One test compares the order and default flag of the
// confirming and leaving buttons across four dialogs; the other follows one dialog from its first
// showing over an owner through a move, a hide and a second showing.
class DialogFrameTest : public mainwin_test::MainwinDb {};

// Left to right: the confirming button and the one that leaves.
std::pair<int, int> button_x(QPushButton* confirm, QPushButton* leave)
{
    // Mapped to the window because a button's own x counts from its parent, and the two need not
    // share one.
    return {confirm->mapTo(confirm->window(), QPoint()).x(), leave->mapTo(leave->window(), QPoint()).x()};
}

TEST_F(DialogFrameTest, EveryDialogOrdersItsButtonsAlike)
{
    core::ScheduleState held;
    mainwin::frmSchedule schedule(held);
    mainwin::frmAdhoc adhoc;
    settings::frmAppPassword app("A password is required");
    settings::frmDBPassword dbw;
    const std::pair<QPushButton*, QPushButton*> pairs[] = {{schedule.btnApply, schedule.btnClose},
                                                           {adhoc.btnApply, adhoc.btnCancel},
                                                           {app.btnApply, app.btnCancel},
                                                           {dbw.btnApply, dbw.btnCancel}};
    // Empty until the first pair sets the order: either side may confirm, only agreement is
    // checked.
    std::optional<bool> confirm_first;
    for (auto [confirm, leave] : pairs) {
        SCOPED_TRACE(confirm->window()->objectName().toStdString());
        confirm->window()->show();
        const auto [c, l] = button_x(confirm, leave);
        if (!confirm_first)
            confirm_first = c < l;
        EXPECT_EQ(c < l, *confirm_first);
        EXPECT_TRUE(confirm->isDefault());
        EXPECT_FALSE(leave->isDefault());
    }
}

TEST_F(DialogFrameTest, CentresOverItsOwnerOnceOnly)
{
    QWidget owner;
    owner.setGeometry(200, 150, 600, 400);
    owner.show();
    mainwin::frmAdhoc dialog(&owner);
    dialog.show();
    const QRect o = owner.frameGeometry();
    const QRect d = dialog.frameGeometry();
    // One pixel of slack, as QRect::center rounds to whole pixels: 600 wide from x 200 spans 200
    // to 799, centre 499.
    EXPECT_LE(std::abs(d.center().x() - o.center().x()), 1);
    EXPECT_LE(std::abs(d.center().y() - o.center().y()), 1);

    // Moved by the user, hidden and shown again: it stays where it was put.
    dialog.move(10, 20);
    // Read back rather than taken as (10, 20), so the check holds wherever the move really put the
    // frame.
    const QPoint moved = dialog.pos();
    dialog.hide();
    dialog.show();
    EXPECT_EQ(dialog.pos(), moved);
}

}  // namespace
