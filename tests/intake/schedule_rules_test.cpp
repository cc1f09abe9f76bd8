// The on-call window test and the next occurrence of a repeating message.
#include "tests/support/lib/gtest_qt_print.h"
#include "twp/scheduler/schedule_rules.h"

#include <gtest/gtest.h>

namespace {

using mainwin::next_occurrence;
using mainwin::on_call_covers;
using mainwin::OnCallWindow;

constexpr int Sun = 1, Mon = 2, Tue = 3, Wed = 4, Fri = 6, Sat = 7;

TEST(WeekDay, SundayIsOne)
{
    EXPECT_EQ(mainwin::week_day(QDate(2024, 3, 3)), Sun);
    EXPECT_EQ(mainwin::week_day(QDate(2024, 3, 4)), Mon);
    EXPECT_EQ(mainwin::week_day(QDate(2024, 3, 9)), Sat);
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
    const OnCallWindow monday{Mon, QTime(8, 0), Mon, QTime(17, 0)};
    const OnCallWindow weekend{Fri, QTime(17, 0), Mon, QTime(8, 0)};
    const OnCallWindow nightly{Mon, QTime(17, 0), Mon, QTime(8, 0)};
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

}  // namespace
