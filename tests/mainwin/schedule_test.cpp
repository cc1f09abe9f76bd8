// The schedule dialog: its rules without widgets, and the dialog driven through its controls.
#include "mainwin_fixture.h"
#include "twp/mainwin/ui/frm_schedule.h"
#include "twp/mainwin/schedule_choice.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QScopeGuard>
#include <ctime>

using namespace core;
using namespace mainwin;
using core::ScheduleState;

namespace {

// Checks scheduling in two layers: the plain functions that turn pickers and repeat boxes into a
// ScheduleState, then frmSchedule driven by mouse and keys on such a state. open_schedule makes
// the view from the state, apply_schedule writes the input back, and Send reads the result until
// clear_after_send drops the flags. In the dialog tests the state belongs to the fixture and
// outlives the dialog, so a second dialog shows what the first applied. The opening moment has 42
// seconds because cutting them is what makes an untouched start count as a chosen one.
const QDateTime kOpened(QDate(2024, 3, 5), QTime(10, 15, 42));

// Clicks the box itself (the middle of a wide check box is beyond its caption).
void tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

// Keys and focus changes need an active window, and the repeat boxes correct their text on losing
// the focus. The ASSERT leaves just this helper, so a test goes on after a failure here.
void show_active(QWidget& w)
{
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

TEST(ScheduleRules, BoxRule)
{
    struct Case {
        const char* text;
        int max;
        const char* shown;
    };
    // Fractions are cut, not rounded: "7.9" gives 7. A number at the front is read and the rest
    // ignored, as in " 12 hours"; text without one gives 0. "1e9" is read as a thousand million,
    // not as 1, and so ends at the limit of 3650.
    const Case cases[] = {{"5000", kMaxRepeatDays, "3650"}, {"7.9", kMaxRepeatMinutes, "7"},
                          {"-0.5", kMaxRepeatMinutes, "0"}, {"abc", kMaxRepeatHours, "0"},
                          {"", kMaxRepeatHours, "0"},       {" 12 hours", kMaxRepeatHours, "12"},
                          {"24", kMaxRepeatHours, "23"},    {"1e9", kMaxRepeatDays, "3650"}};
    for (const Case& c : cases)
        EXPECT_EQ(repeat_box_rule(c.text, c.max), QString(c.shown)) << c.text;
}

TEST(ScheduleRules, OpeningShowsTheHeldSchedule)
{
    ScheduleState s;
    // With nothing held, both pickers show the opening moment, and the call also writes that
    // moment into s.start_shown.
    ScheduleView v = open_schedule(s, kOpened);
    EXPECT_EQ(s.start_shown, kOpened);
    EXPECT_EQ(v.start, kOpened);
    EXPECT_EQ(v.stop, kOpened);
    EXPECT_FALSE(v.repeat);
    EXPECT_EQ(v.days + v.hours + v.minutes, "000");

    s.set = true;
    s.repeating = true;
    s.start_shown = QDateTime(QDate(2024, 3, 6), QTime(9, 0));
    s.stop = QDateTime(QDate(2024, 3, 8), QTime(9, 0));
    // One day, two hours and three minutes: 1440 + 120 + 3 = 1563 minutes.
    s.interval = 1563;
    v = open_schedule(s, kOpened);
    EXPECT_EQ(v.start, s.start_shown);
    EXPECT_EQ(v.stop, s.stop);
    EXPECT_TRUE(v.repeat);
    EXPECT_EQ(QStringList({v.days, v.hours, v.minutes}), (QStringList{"1", "2", "3"}));

    // Without the repeat flag the held stop and interval no longer show: the stop follows the
    // start of 6 March, though s.stop still says 8 March.
    s.repeating = false;
    v = open_schedule(s, kOpened);
    EXPECT_EQ(v.stop, s.start_shown);
    EXPECT_FALSE(v.repeat);
    EXPECT_EQ(v.days, "0");
}

// The boxes come as text because apply_schedule has to cope with whatever stands in them, not just
// with values already corrected.
ScheduleInput input(QDateTime start, QDateTime stop, bool repeat, const char* d, const char* h, const char* m)
{
    return {start, stop, repeat, d, h, m};
}

TEST(ScheduleRules, ApplyDecidesNowLaterOrRepeating)
{
    // The odd seconds are there to be cut: a stop of 12:00:59 has to come out as 12:00.
    const QDateTime later(QDate(2024, 3, 5), QTime(12, 0, 30));
    const QDateTime stop(QDate(2024, 3, 7), QTime(12, 0, 59));

    // Unchanged pickers: the start loses its seconds, so it differs from the opening and counts.
    ScheduleState s;
    EXPECT_EQ(apply_schedule(input(kOpened, kOpened, false, "0", "0", "0"), kOpened, s), ScheduleApply::Applied);
    EXPECT_TRUE(s.deferred && s.set);
    EXPECT_FALSE(s.repeating);
    EXPECT_EQ(s.start, QDateTime(QDate(2024, 3, 5), QTime(10, 15)));
    EXPECT_EQ(s.start_shown, s.start);

    // Opened on a whole minute and unchanged: the present time goes out, the repeat is not read.
    const QDateTime whole(QDate(2024, 3, 5), QTime(10, 15));
    // Each case begins with a fresh state, or flags left by the case before could satisfy the
    // checks.
    s = {};
    apply_schedule(input(whole, whole.addDays(1), true, "1", "0", "0"), whole, s);
    EXPECT_FALSE(s.deferred);
    EXPECT_FALSE(s.repeating);
    EXPECT_TRUE(s.set);

    // Ticked with a zero interval: no repeat, the start still counts.
    s = {};
    apply_schedule(input(later, stop, true, "0", "0", "0"), kOpened, s);
    EXPECT_TRUE(s.deferred);
    EXPECT_FALSE(s.repeating);

    // 1 day, 2 hours, 3 minutes.
    s = {};
    apply_schedule(input(later, stop, true, "1", "2", "3"), kOpened, s);
    EXPECT_TRUE(s.repeating);
    EXPECT_EQ(s.interval, 1563);
    EXPECT_EQ(s.stop, QDateTime(QDate(2024, 3, 7), QTime(12, 0)));

    // A repeat typed but not ticked does not repeat.
    s = {};
    apply_schedule(input(later, stop, false, "1", "0", "0"), kOpened, s);
    EXPECT_FALSE(s.repeating);

    // Boxes read as they stand still keep their limits: no interval of 0 or less, none too long.
    s = {};
    apply_schedule(input(later, stop, true, "-5", "99", "7.9"), kOpened, s);
    EXPECT_TRUE(s.repeating);
    // -5 days count as 0, 99 hours as 23 and 7.9 minutes as 7, which makes 1387 minutes.
    EXPECT_EQ(s.interval, 23 * 60 + 7);
    s = {};
    // All three boxes come out as 0, and a zero interval means no repeat.
    apply_schedule(input(later, stop, true, "-5", "-1", "-0.5"), kOpened, s);
    EXPECT_FALSE(s.repeating);
}

TEST(ScheduleRules, AStopNotAfterTheStartIsRefused)
{
    const QDateTime later(QDate(2024, 3, 5), QTime(12, 0));
    ScheduleState s;
    // Given known values, so that the last two checks show the refusal left both alone.
    s.set = false;
    s.start_shown = kOpened;
    EXPECT_EQ(apply_schedule(input(later, later.addSecs(40), true, "0", "1", "0"), kOpened, s),
              ScheduleApply::StopNotAfterStart);  // the stop loses its seconds: equal to the start
    // A refusal is not a rollback: the new start and its deferred flag are already written, while
    // set and start_shown keep their old values.
    EXPECT_EQ(s.start, later);
    EXPECT_TRUE(s.deferred);
    EXPECT_FALSE(s.repeating);
    EXPECT_FALSE(s.set);
    EXPECT_EQ(s.start_shown, kOpened);
}

TEST(ScheduleRules, SendWritesTheStateAndClearsItsFlags)
{
    const QDateTime now(QDate(2024, 3, 5), QTime(11, 0));
    ScheduleState s;
    s.start = QDateTime(QDate(2024, 3, 6), QTime(8, 0));
    s.stop = QDateTime(QDate(2024, 3, 7), QTime(8, 0));
    s.interval = 60;
    // While the flags stand, the three readers return the stored values; once they are cleared,
    // the same readers return the time passed in and an interval of 0.
    s.deferred = s.repeating = s.set = true;
    EXPECT_EQ(s.requested_time(now), s.start);
    EXPECT_EQ(s.repeat_stop(now), s.stop);
    EXPECT_EQ(s.repeat_interval(), 60);
    s.clear_after_send();
    EXPECT_EQ(s.requested_time(now), now);
    EXPECT_EQ(s.repeat_stop(now), now);
    EXPECT_EQ(s.repeat_interval(), 0);
    EXPECT_EQ(s.interval, 60);  // kept, but no longer counts
}

// ---- the dialog ---------------------------------------------------------------------------------

class ScheduleDialog : public mainwin_test::MainwinDb {
protected:
    ScheduleState schedule;  // the compose model's
};

TEST_F(ScheduleDialog, ApplyWithoutChangesDefersToTheMinute)
{
    frmSchedule w(schedule);
    EXPECT_EQ(w.windowTitle(), "Schedule Message");
    EXPECT_EQ(w.opened_at, kOpened);
    EXPECT_FALSE(w.chkRepeat->isChecked());
    EXPECT_FALSE(w.edtRepeatDays->isEnabled());
    EXPECT_FALSE(w.dtpStopDate->isEnabled());
    EXPECT_EQ(w.dtpStartDate->date(), kOpened.date());
    // The untouched start of 10:15:42 is cut to 10:15:00, differs from the opening moment and is
    // therefore deferred.
    QTest::mouseClick(w.btnApply, Qt::LeftButton);
    const ScheduleState& s = schedule;
    EXPECT_TRUE(s.deferred);
    EXPECT_TRUE(s.set);
    EXPECT_EQ(s.start, QDateTime(QDate(2024, 3, 5), QTime(10, 15)));
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST_F(ScheduleDialog, RepeatThroughTheControlsAndOpenAgain)
{
    {
        frmSchedule w(schedule);
        show_active(w);
        w.dtpStartDate->setDate(QDate(2024, 3, 6));
        // The stop has to move with the start; left on 5 March it would lie before it and Apply
        // would refuse.
        w.dtpStopDate->setDate(QDate(2024, 3, 9));
        tick(w.chkRepeat);
        EXPECT_TRUE(w.edtRepeatDays->isEnabled());
        w.edtRepeatDays->setFocus();
        QTest::keyClick(w.edtRepeatDays, Qt::Key_Up);
        w.edtRepeatHours->setFocus();
        // Three steps up and one down make 2 hours; with 1 day and the 3 left of "3.7" that is the
        // 1563 expected below.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(w.edtRepeatHours, Qt::Key_Up);
        QTest::keyClick(w.edtRepeatHours, Qt::Key_Down);
        w.edtRepeatMinutes->setFocus();
        w.edtRepeatMinutes->selectAll();
        QTest::keyClicks(w.edtRepeatMinutes, "3.7");
        // Tab takes the focus out of the box, which is when "3.7" becomes "3".
        QTest::keyClick(w.edtRepeatMinutes, Qt::Key_Tab);
        EXPECT_EQ(w.edtRepeatMinutes->text(), "3");
        QTest::mouseClick(w.btnApply, Qt::LeftButton);
    }
    const ScheduleState& s = schedule;
    EXPECT_TRUE(s.repeating);
    EXPECT_EQ(s.interval, 1563);

    frmSchedule again(schedule);
    EXPECT_TRUE(again.chkRepeat->isChecked());
    EXPECT_EQ(again.edtRepeatDays->text(), "1");
    EXPECT_EQ(again.edtRepeatHours->text(), "2");
    EXPECT_EQ(again.edtRepeatMinutes->text(), "3");
    EXPECT_EQ(again.dtpStopDate->date(), QDate(2024, 3, 9));
    EXPECT_EQ(again.dtpStartDate->date(), QDate(2024, 3, 6));
}

// Under a zone with daylight saving a start chosen inside the spring-forward gap (New York,
// 2024-03-10 02:00 to 03:00) is taken as the first minute after it, never as no time at all.
TEST_F(ScheduleDialog, ApplyMovesAStartInTheGapToTheFirstMinuteAfterIt)
{
    // qgetenv gives an empty value both for an unset and for an empty variable, so whether it was
    // set is asked separately.
    const QByteArray oldTz = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "America/New_York");
    // Makes the C library read TZ again; changing the variable alone may leave the old zone in
    // use.
    tzset();
    // The guard also runs when an ASSERT leaves the test early, so the zone does not leak into
    // later tests. It is declared before the dialog and so outlasts it.
    const auto restore = qScopeGuard([&] {
        if (hadTz)
            qputenv("TZ", oldTz);
        else
            qunsetenv("TZ");
        tzset();
    });
    frmSchedule w(schedule);
    show_active(w);
    w.dtpStartDate->setDate(QDate(2024, 3, 10));
    w.dtpStartTime->setTime(QTime(2, 30));
    w.dtpStopDate->setDate(QDate(2024, 3, 12));
    tick(w.chkRepeat);
    QTest::mouseClick(w.btnApply, Qt::LeftButton);
    ASSERT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(schedule.start.isValid());
    // 02:30 does not exist on that day. The expected start is the end of the gap, 03:00, not 03:30
    // as adding the missing hour would give.
    EXPECT_EQ(schedule.start, QDateTime(QDate(2024, 3, 10), QTime(3, 0)));
    EXPECT_TRUE(schedule.stop.isValid());
}

TEST_F(ScheduleDialog, BoxesKeepTheirLimitsAndUpDownWaitsForTheTick)
{
    frmSchedule w(schedule);
    show_active(w);
    w.edtRepeatDays->setFocus();
    QTest::keyClick(w.edtRepeatDays, Qt::Key_Up);  // disabled while unticked
    EXPECT_EQ(w.edtRepeatDays->text(), "0");
    tick(w.chkRepeat);
    // The focus asked for earlier was not taken, since a disabled widget refuses it; now that the
    // box is ticked it has to be asked for again.
    w.edtRepeatDays->setFocus();
    w.edtRepeatDays->selectAll();
    QTest::keyClicks(w.edtRepeatDays, "5000");
    // Leaving the days box is what cuts 5000 to 3650.
    w.edtRepeatHours->setFocus();
    EXPECT_EQ(w.edtRepeatDays->text(), "3650");
    w.edtRepeatHours->setValue(23);
    // At the limit Up stays at 23 and does not wrap round to 0.
    QTest::keyClick(w.edtRepeatHours, Qt::Key_Up);
    EXPECT_EQ(w.edtRepeatHours->text(), "23");
    QTest::keyClick(w.edtRepeatHours, Qt::Key_Down);
    EXPECT_EQ(w.edtRepeatHours->text(), "22");
    w.edtRepeatMinutes->setFocus();
    QTest::keyClick(w.edtRepeatMinutes, Qt::Key_Down);
    EXPECT_EQ(w.edtRepeatMinutes->text(), "0");
    QTest::keyClick(w.edtRepeatMinutes, Qt::Key_PageUp);  // ten at a time, within the limit
    EXPECT_EQ(w.edtRepeatMinutes->text(), "10");
    // Typed text passes the box rule when the box is left.
    for (const char* typed : {"abc", "-4", " 12 hours", "1e9"}) {
        w.edtRepeatDays->setFocus();
        w.edtRepeatDays->selectAll();
        QTest::keyClicks(w.edtRepeatDays, typed);
        w.edtRepeatHours->setFocus();
        // The box is held against the rule function itself, so the two cannot drift apart: "-4"
        // gives 0, and "1e9" gives the 3650 that is still there after unticking.
        EXPECT_EQ(w.edtRepeatDays->value(), repeat_box_rule(typed, kMaxRepeatDays).toInt()) << typed;
    }
    // Unticking keeps the values and disables the controls again.
    tick(w.chkRepeat);
    EXPECT_EQ(w.edtRepeatDays->text(), "3650");
    EXPECT_FALSE(w.edtRepeatDays->isEnabled());
}

TEST_F(ScheduleDialog, StopNotAfterStartKeepsTheDialogOpen)
{
    frmSchedule w(schedule);
    w.show();
    w.dtpStartDate->setDate(QDate(2024, 3, 6));
    w.dtpStopDate->setDate(QDate(2024, 3, 6));
    // Same day and same time: a stop equal to the start is refused just like an earlier one.
    w.dtpStopTime->setTime(w.dtpStartTime->time());
    w.chkRepeat->setChecked(true);
    w.edtRepeatHours->setValue(1);
    QTest::mouseClick(w.btnApply, Qt::LeftButton);
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].title, "INVALID STOP DATE/TIME");
    EXPECT_EQ(prompter.shown()[0].text, "The Stop Date/Time Must be After the Send Date/Time");
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(schedule.set);
    // Cancel after that keeps the new start as deferred, without a repeat.
    QTest::mouseClick(w.btnClose, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(schedule.deferred);
    EXPECT_FALSE(schedule.repeating);
}

TEST_F(ScheduleDialog, CancelChangesNothing)
{
    frmSchedule w(schedule);
    w.show();
    w.dtpStartDate->setDate(QDate(2024, 4, 1));
    // No Apply came before this Cancel, so nothing was written; after a refused Apply, as in the
    // test above, the new start would already be in the state.
    QTest::mouseClick(w.btnClose, Qt::LeftButton);
    EXPECT_FALSE(schedule.set);
    EXPECT_FALSE(schedule.deferred);
}

}  // namespace
