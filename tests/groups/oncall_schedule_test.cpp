// On-call rows written through the schedule's data logic and read by the scheduler: which pending
// rows a message to the group yields at chosen moments, the check that keeps a bad row out, and a
// reader that sees the old set or the new one while a set is replaced.
#include "groups_db.h"

#include "platform/seams/clock.h"
#include "twp/groups/group_members.h"
#include "twp/groups/oncall_schedule.h"
#include "twp/scheduler/recent_transactions.h"
#include "twp/scheduler/scheduler.h"

using namespace groups;

namespace groups_test {
namespace {

// 3 March 2024 is a Sunday.
QDateTime at(int day, int h, int m = 0, int s = 0) { return QDateTime(QDate(2024, 3, day), QTime(h, m, s)); }

// Builds a row as the editor would hand it over. The group stays unset, since store_oncall is
// given it separately, and the label simply repeats the short name.
OnCallRow row(const char* member, int sd, QTime st, int ed, QTime et)
{
    OnCallRow r;
    r.member = QString::fromUtf8(member);
    r.label = r.member;
    r.start_day = sd;
    r.start_time = st;
    r.stop_day = ed;
    r.stop_time = et;
    return r;
}

class OnCallTest : public GroupsDb {
protected:
    void SetUp() override
    {
        GroupsDb::SetUp();
        // The scheduler reads the time through this shared clock, which lets a test choose the
        // moment.
        platform::setClock(&clock);
        group(QStringLiteral("support"), QStringLiteral("Support"), true);
        std::vector<DirectoryEntry> members;
        for (const char* n : {"alice", "bob", "carol", "dave"}) {
            // The full name is the short name in capitals, so a test can see whether it was given
            // a label or a short name.
            recipient(QString::fromUtf8(n), QString::fromUtf8(n).toUpper());
            members.push_back({QString(), QString::fromUtf8(n)});
        }
        store_membership(*db, QStringLiteral("support"), members);
    }
    void TearDown() override
    {
        // The clock is a member of this fixture, so the shared pointer to it is cleared before the
        // object goes away.
        platform::setClock(nullptr);
        GroupsDb::TearDown();
    }
    // A message to the group at `now`, scheduled: the recipients of the pending rows it yields.
    QStringList send_at(const QDateTime& now)
    {
        clock.set(now);
        // Rows from an earlier moment are deleted, otherwise they would be counted in this one's
        // result.
        db->execute(QStringLiteral("delete from tw_messages"));
        // The row starts unsent, without error and not yet scheduled. Its requested time is the
        // clock's own time, so the message is due at once.
        db->execute(QStringLiteral("insert into tw_messages (tw_recipient, tw_pin, tw_message, tw_carrier, "
                                   "tw_date_time_requested, tw_from, tw_sent, tw_error, tw_scheduled, "
                                   "tw_repeat_interval, tw_repeat_stop, tw_retries, tw_last_try, tw_transaction) "
                                   "values ('support', '', 'disk full', '', ?, 'ops', 0, 0, 0, 0, ?, 0, ?, 7)"),
                    {now, now, now});
        scheduler::RecentTransactions recent;
        scheduler::Scheduler(*db, recent).schedule_messages();
        // The scheduler's result is read from the table: scheduled rows that are neither sent nor
        // in error, one for each member on call.
        return column(QStringLiteral("select tw_recipient from tw_messages where tw_scheduled = true and "
                                     "tw_sent = false and tw_error = false order by tw_recipient"));
    }

    platform::FakeClock clock;
};

TEST_F(OnCallTest, SchedulerSendsToTheMembersOnCallAtThatMoment)
{
    // Days count from Sunday as 1. Bob's row starts and stops on the same day but stops at an
    // earlier hour, and the cases show it open on Sunday, Tuesday and Wednesday alike, so its day
    // is not what counts. Carol's row runs from day 6 to day 2, across the end of the week.
    store_oncall(*db, QStringLiteral("support"),
                 {row("alice", 1, QTime(12, 0), 1, QTime(12, 0)),  // Sunday noon to Sunday noon: all week
                  row("bob", 2, QTime(22, 0), 2, QTime(6, 0)),  // every night, both ends included
                  row("carol", 6, QTime(18, 0), 2, QTime(8, 0)),  // Friday evening to Monday morning
                  row("dave", 2, QTime(8, 0), 6, QTime(17, 0))});  // Monday 8:00 to Friday 17:00
    // The cases sit on the edges. At Monday 8:00:00 carol's window has closed and dave's has not
    // opened, so both ends of a window over several days are left out; one second later dave is
    // in. Bob's nightly window does include its end at 6:00.
    struct Case {
        QDateTime now;
        QStringList on_call;
    } cases[] = {
        {at(4, 8, 0, 0), {"alice"}},  // Monday 8:00 exactly: neither window open yet
        {at(4, 8, 0, 1), {"alice", "dave"}},
        {at(4, 7, 59), {"alice", "carol"}},
        {at(5, 6, 0), {"alice", "bob", "dave"}},  // Tuesday 6:00: the night's end counts
        {at(6, 23, 0), {"alice", "bob", "dave"}},
        {at(8, 17, 30), {"alice"}},  // Friday between the two windows
        {at(9, 12, 0), {"alice", "carol"}},  // Saturday
        {at(3, 23, 59, 59), {"alice", "bob", "carol"}},  // Sunday night
    };
    for (const Case& c : cases)
        EXPECT_EQ(send_at(c.now), c.on_call) << c.now.toString(Qt::ISODate).toStdString();
}

TEST_F(OnCallTest, StoredRowsReadBackAsTheWorkingCopy)
{
    // Dave is stored before alice but comes back after her, because loading sorts by label. The
    // seconds in alice's start time survive the trip.
    store_oncall(*db, QStringLiteral("support"),
                 {row("dave", 2, QTime(8, 0), 6, QTime(17, 0)), row("alice", 1, QTime(12, 0, 30), 7, QTime(23, 59))});
    // This row is planted by plain SQL, since its unknown member and day 0 are both things
    // check_oncall refuses.
    oncall(QStringLiteral("support"), QStringLiteral("ghost"), 0, QTime(8, 0), 0, QTime(22, 0));
    const std::vector<OnCallRow> rows = load_oncall(*db, QStringLiteral("SUPPORT"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].label, "ALICE");
    EXPECT_EQ(rows[0].member, "alice");
    EXPECT_EQ(rows[0].group, "support");
    EXPECT_EQ(rows[0].start_time, QTime(12, 0, 30));
    EXPECT_EQ(rows[0].stop_day, 7);
    EXPECT_EQ(rows[1].label, "DAVE");
    EXPECT_EQ(rows[2].label, "ghost");  // not in the directory: shown by its short name
    EXPECT_EQ(day_name(rows[2].start_day), "");
}

TEST_F(OnCallTest, CheckNamesTheFirstRowThatCannotBeStored)
{
    struct Case {
        std::vector<OnCallRow> rows;
        // The index counts from 0 and the text from 1, so bad row 1 is reported as "Row 2". A
        // value of -1 stands for no problem.
        int bad_row;
        const char* text;
    } cases[] = {
        {{row("alice", 1, QTime(8, 0), 1, QTime(9, 0))}, -1, ""},
        {{row("alice", 1, QTime(8, 0), 1, QTime(9, 0)), row("ghost", 1, QTime(8, 0), 1, QTime(9, 0))},
         1,
         "Row 2 of the schedule names no recipient of the directory."},
        {{row("", 1, QTime(8, 0), 1, QTime(9, 0))}, 0, "Row 1 of the schedule names no recipient of the directory."},
        {{row("bob", 0, QTime(8, 0), 1, QTime(9, 0))}, 0, "Row 1 of the schedule needs a start day and a stop day."},
        {{row("bob", 1, QTime(8, 0), 8, QTime(9, 0))}, 0, "Row 1 of the schedule needs a start day and a stop day."},
        {{row("bob", 1, QTime(), 1, QTime(9, 0))}, 0, "Row 1 of the schedule needs a start time and a stop time."},
    };
    // Days 0 and 8 lie just outside the valid range of 1 to 7, and a default QTime is null, which
    // counts as a missing time.
    for (const Case& c : cases) {
        const std::optional<OnCallProblem> p = check_oncall(*db, c.rows);
        EXPECT_EQ(p ? p->row : -1, c.bad_row) << c.text;
        EXPECT_EQ(p ? p->notice.text : QString(), QString::fromUtf8(c.text));
    }
}

TEST_F(OnCallTest, AnotherConnectionSeesTheOldSetOrTheNewOne)
{
    store_oncall(*db, QStringLiteral("support"), {row("alice", 1, QTime(12, 0), 1, QTime(12, 0))});
    std::unique_ptr<platform::db::Database> other = platform::db::Database::open(path());
    const QString sql = QStringLiteral(
        "select tw_recipient from tw_oncalltable where tw_group = 'support' order by tw_recipient");
    // Reads go through the second connection, because what the writer itself sees would say
    // nothing about what others see.
    auto read = [&] {
        QStringList out;
        platform::db::Recordset rs = other->query(sql);
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            out << rs.text("tw_recipient");
        return out;
    };
    QStringList during;
    // The callback runs while the set is being replaced. The other connection must still find
    // alice at that point, neither an empty schedule nor bob alone, and finds the new pair once
    // the call has returned.
    store_oncall(*db, QStringLiteral("support"),
                 {row("bob", 1, QTime(12, 0), 1, QTime(12, 0)), row("carol", 1, QTime(12, 0), 1, QTime(12, 0))},
                 [&] { during = read(); });
    EXPECT_EQ(during, QStringList{"alice"});
    EXPECT_EQ(read(), QStringList({"bob", "carol"}));

    const QString members = QStringLiteral("select tw_recipient from tw_groups where tw_group = 'support'");
    // The same holds for membership: the callback still counts the four members stored by SetUp,
    // and afterwards there is one.
    store_membership(*db, QStringLiteral("support"), {{QString(), QStringLiteral("bob")}},
                     [&] { during = QStringList{QString::number(other->query(members).recordCount())}; });
    EXPECT_EQ(during, QStringList{"4"});
    EXPECT_EQ(other->query(members).recordCount(), 1);
}

TEST(OnCallTexts, DaysAndTimes)
{
    EXPECT_EQ(day_name(1), "Sunday");
    EXPECT_EQ(day_name(7), "Saturday");
    EXPECT_EQ(day_name(0), "");
    EXPECT_EQ(day_name(8), "");
    // The seconds are cut off and not rounded, so 13:45:59 stays at 13:45.
    EXPECT_EQ(to_minute(QTime(13, 45, 59)), QTime(13, 45));
    // In a Qt time format the letter t asks for the time zone, which must not appear.
    EXPECT_FALSE(time_format().contains(u't'));
    // Checking the minutes alone lets the test hold under both 12-hour and 24-hour formats.
    EXPECT_TRUE(time_text(QTime(13, 45, 10)).contains(QStringLiteral("45")));
}

}  // namespace
}  // namespace groups_test
