// The on-call window test and the next occurrence of a repeating message.
#include "tests/support/lib/gtest_qt_print.h"
#include "platform/db/database.h"
#include "twp/scheduler/schedule_rules.h"

#include <ctime>
#include <gtest/gtest.h>

namespace {

using scheduler::next_occurrence;
using scheduler::on_call_covers;
using scheduler::OnCallWindow;

// These have to agree with week_day(), whose result is what on-call days are compared with.
constexpr int Sun = 1, Mon = 2, Tue = 3, Wed = 4, Fri = 6, Sat = 7;

TEST(WeekDay, SundayIsOne)
{
    // Qt's own dayOfWeek() gives 7 for this Sunday and 1 for the Monday after it, so the two ways
    // of counting must not be mixed.
    EXPECT_EQ(scheduler::week_day(QDate(2024, 3, 3)), Sun);
    EXPECT_EQ(scheduler::week_day(QDate(2024, 3, 4)), Mon);
    EXPECT_EQ(scheduler::week_day(QDate(2024, 3, 9)), Sat);
}

TEST(OnCallWindow, CoversTheMomentsOfEachKindOfWindow)
{
    struct Case {
        const char* what;
        OnCallWindow w;
        int day;
        QTime t;
        bool covered;
    };
    // An ordinary window within one day leaves out both its ends: 08:00 and 17:00 themselves are
    // not covered.
    const OnCallWindow monday{Mon, QTime(8, 0), Mon, QTime(17, 0)};
    // Starts on day 6 and stops on day 2, so it runs past the end of the week: days 7 and 1 are
    // covered whole, Friday only after 17:00 and Monday only before 08:00.
    const OnCallWindow weekend{Fri, QTime(17, 0), Mon, QTime(8, 0)};
    // One day with the start after the stop is a special case: the day no longer counts, and the
    // window covers the evening and morning of any day. Unlike in the ordinary window, both ends
    // belong to it, so 17:00 on a Wednesday and 08:00 on a Saturday are covered.
    const OnCallWindow nightly{Mon, QTime(17, 0), Mon, QTime(8, 0)};
    // Equal days and equal times mean the whole week, not an empty window.
    const OnCallWindow always{Sun, QTime(12, 0), Sun, QTime(12, 0)};
    const OnCallWindow midweek{Mon, QTime(9, 0), Wed, QTime(18, 0)};
    const std::vector<Case> cases{
        {"same day, inside", monday, Mon, QTime(12, 0), true},
        {"same day, at the start", monday, Mon, QTime(8, 0), false},
        {"same day, at the stop", monday, Mon, QTime(17, 0), false},
        {"same day, other day", monday, Tue, QTime(12, 0), false},
        {"over the week end, Saturday", weekend, Sat, QTime(0, 0), true},
        {"over the week end, Sunday", weekend, Sun, QTime(23, 59), true},
        {"over the week end, Friday after", weekend, Fri, QTime(17, 0, 1), true},
        {"over the week end, Friday at", weekend, Fri, QTime(17, 0), false},
        {"over the week end, Friday before", weekend, Fri, QTime(9, 0), false},
        {"over the week end, Monday before", weekend, Mon, QTime(7, 59), true},
        {"over the week end, Monday at", weekend, Mon, QTime(8, 0), false},
        {"over the week end, midweek", weekend, Wed, QTime(12, 0), false},
        {"start after stop, evening of any day", nightly, Wed, QTime(17, 0), true},
        {"start after stop, morning of any day", nightly, Sat, QTime(8, 0), true},
        {"start after stop, daytime", nightly, Mon, QTime(12, 0), false},
        {"equal times, any moment", always, Wed, QTime(3, 0), true},
        {"several days, first day after start", midweek, Mon, QTime(9, 30), true},
        {"several days, first day before start", midweek, Mon, QTime(8, 30), false},
        {"several days, middle day", midweek, Tue, QTime(0, 0), true},
        {"several days, last day before stop", midweek, Wed, QTime(17, 59), true},
        {"several days, last day after stop", midweek, Wed, QTime(18, 1), false},
        {"several days, after the last day", midweek, Fri, QTime(12, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(on_call_covers(c.w, c.day, c.t), c.covered) << c.what;
}

TEST(NextOccurrence, SkipsMissedOccurrencesAndStopsAtTheStopTime)
{
    const QDate d(2024, 3, 4);
    auto at = [&](int h, int m = 0) { return QDateTime(d, QTime(h, m)); };
    struct Case {
        const char* what;
        QDateTime requested;
        qint64 interval;
        QDateTime stop;
        QDateTime now;
        std::optional<QDateTime> next;
    };
    // The first candidate is one interval after `requested`, so a message due at 8:00 and handled
    // at 8:00 comes next at 9:00. From there the first one not before `now` is taken: 12:00 at
    // 11:30, but 11:00 at exactly 11:00. One that falls on the stop is allowed, one past it is
    // not. The last case lies over 1.5 million intervals behind.
    const std::vector<Case> cases{
        {"on time", at(8), 60, at(18), at(8), at(9)},
        {"late: missed ones skipped", at(8), 60, at(18), at(11, 30), at(12)},
        {"exactly on an occurrence", at(8), 60, at(18), at(11), at(11)},
        {"last before the stop", at(17), 60, at(18), at(17, 30), at(18)},
        {"at the stop", at(18), 60, at(18), at(18), std::nullopt},
        {"no repeat", at(8), 0, at(18), at(8), std::nullopt},
        {"negative interval", at(8), -5, at(18), at(8), std::nullopt},
        {"no stop time", at(8), 60, QDateTime(), at(8), std::nullopt},
        {"years behind, a minute apart", at(8).addYears(-3), 1, at(18), at(11, 30), at(11, 30)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(next_occurrence(c.requested, c.interval, c.stop, c.now), c.next) << c.what;
}

// Daylight saving, under a zone that has it (New York: 2024-03-10 02:00 jumps to 03:00, 2024-11-03
// 02:00 falls back to 01:00).
class NewYork : public ::testing::Test {
protected:
    void SetUp() override
    {
        // qgetenv() returns an empty array both for an unset and for an empty variable, so `m_had`
        // is needed to tell TearDown() which of the two to restore.
        m_old = qgetenv("TZ");
        m_had = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "America/New_York");
        // Makes the C library read TZ again; changing the variable alone need not reach its time
        // functions.
        tzset();
    }
    void TearDown() override
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    static QDateTime at(int month, int day, int h, int m = 0)
    {
        // A local time, so it means New York time only between SetUp() and TearDown().
        return QDateTime(QDate(2024, month, day), QTime(h, m));
    }

private:
    QByteArray m_old;
    bool m_had = false;
};

TEST_F(NewYork, RepeatsKeepTheirWallClockTimeAcrossAChange)
{
    // Checks the zone itself first: where its data are not installed, both offsets would not come
    // out as 5 and 4 hours behind UTC, and the cases below would prove nothing.
    ASSERT_EQ(at(3, 9, 12).offsetFromUtc(), -5 * 3600) << "the zone has no daylight saving here";
    ASSERT_EQ(at(3, 11, 12).offsetFromUtc(), -4 * 3600);
    const QDateTime farStop = at(12, 31, 23);
    struct Case {
        const char* what;
        QDateTime requested;
        qint64 interval;
        QDateTime now;
        QDateTime next;
    };
    // Intervals are counted on the wall clock: 1440 minutes from 08:00 give 08:00 the next day,
    // although only 23 hours pass in March and 25 in November. The weekly case skips 9 March,
    // which is past, and lands on 16 March. In the last two the sum is 02:30 on 10 March, a time
    // that does not exist, so 03:00 is expected.
    const Case cases[] = {
        {"daily 08:00 over spring forward", at(3, 9, 8), 1440, at(3, 9, 8, 1), at(3, 10, 8)},
        {"daily 08:00 over fall back", at(11, 2, 8), 1440, at(11, 2, 8, 1), at(11, 3, 8)},
        {"weekly, days behind, over the change", at(3, 2, 8), 7 * 1440, at(3, 12, 9), at(3, 16, 8)},
        {"daily into the gap moves after it", at(3, 9, 2, 30), 1440, at(3, 9, 2, 31), at(3, 10, 3)},
        {"hourly across the gap", at(3, 10, 1, 30), 60, at(3, 10, 1, 31), at(3, 10, 3)},
    };
    for (const Case& c : cases) {
        const auto next = next_occurrence(c.requested, c.interval, farStop, c.now);
        ASSERT_TRUE(next.has_value()) << c.what;
        EXPECT_TRUE(next->isValid()) << c.what;
        EXPECT_EQ(*next, c.next) << c.what << ": " << next->toString(Qt::ISODate).toStdString();
        // QDateTime compares moments, so the time shown on the clock is checked separately.
        EXPECT_EQ(next->time(), c.next.time()) << c.what;
    }
}

TEST_F(NewYork, ATimeInTheGapMovesToTheFirstMinuteAfterIt)
{
    // Goes to 03:00 and not to 03:30: the minutes into the gap are not carried over.
    EXPECT_EQ(scheduler::local_wall_time(QDate(2024, 3, 10), QTime(2, 30)), at(3, 10, 3));
    EXPECT_EQ(scheduler::local_wall_time(QDate(2024, 3, 10), QTime(2, 0)), at(3, 10, 3));
    EXPECT_TRUE(scheduler::local_wall_time(QDate(2024, 3, 10), QTime(2, 59, 30)).isValid());
    EXPECT_EQ(scheduler::local_wall_time(QDate(2024, 3, 10), QTime(1, 59)), at(3, 10, 1, 59));
    // 01:30 comes twice on this night. Only the clock time is checked, so the test does not fix
    // which of the two is meant.
    EXPECT_EQ(scheduler::local_wall_time(QDate(2024, 11, 3), QTime(1, 30)).time(), QTime(1, 30));
    // A stored time in the gap reads the same way, never as Null.
    EXPECT_EQ(platform::db::dateFromStorage("2024-03-10 02:30:00"), at(3, 10, 3));
    EXPECT_EQ(platform::db::dateFromStorage("2024-03-10 08:00:00"), at(3, 10, 8));
}

}  // namespace
