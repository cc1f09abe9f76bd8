// The order in which the message reports list their rows and groups, over a history made to trip
// a reader that sorts on its own: sent (and requested) times shared by several rows, written out of
// their order; the same day of another year; a sent row without a sent time; rows whose recipient
// is spelt in another case than the directory's or is not in the directory at all.
#include "report_fixture.h"

#include "twp/reports/ordered_spool.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace reports_test;

namespace {

class ReportOrder : public ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        recipient("cy", "Cy Young", "Mail", "cy@example.com");
        const QDateTime ten = at(2024, 3, 5, 10);
        // Sent rows, in the order they were written.
        message({"bob", "Mail", "b1", "bob at ten", at(2024, 3, 5, 9, 30), ten});
        message({"ann", "Pager.Net", "a1", "ann at nine", at(2024, 3, 5, 8), at(2024, 3, 5, 9)});
        message({"ann", "Pager.Net", "a2", "ann at ten", at(2024, 3, 5, 9, 10), ten});
        message({"BOB", "Mail", "b2", "BOB at ten", at(2024, 3, 5, 9, 20), ten});
        message({"bob", "Mail", "b3", "bob last year", at(2023, 3, 5, 9), at(2023, 3, 5, 9)});
        message({"ghost", "Pager.Net", "g1", "ghost at ten", at(2024, 3, 5, 9, 30), ten});
        message({"cy", "Mail", "c1", "cy unsent time", at(2024, 3, 5, 7), QVariant()});
        message({"Ann", "Mail", "a3", "Ann by mail at ten", at(2024, 3, 5, 9, 10), ten});
        message({"bob", "Mail", "b4", "bob early", at(2024, 3, 5, 6), at(2024, 3, 5, 6, 0, 1)});
        message({"bob", "Mail", "b5", "bob failed", at(2024, 3, 5, 9, 30), ten, true, true});
        // Unsent rows, requested at times they share.
        message({"cy", "Mail", "c2", "cy later", at(2024, 3, 9, 12), QVariant(), false});
        message({"bob", "Mail", "b6", "bob noon", at(2024, 3, 8, 12), QVariant(), false});
        message({"ann", "Pager.Net", "a4", "ann noon", at(2024, 3, 8, 12), QVariant(), false});
        message({"Bob", "Mail", "b7", "Bob noon", at(2024, 3, 8, 12), QVariant(), false});
        message({"ghost", "Mail", "g2", "ghost noon", at(2024, 3, 8, 12), QVariant(), false});
        message({"ann", "Pager.Net", "a5", "ann first", at(2024, 3, 6, 8), QVariant(), false});
    }
    ReportOptions period(int type)
    {
        ReportOptions o = options(type);
        o.start = at(2023, 1, 1);
        if (type % 10 != 2)
            o.entries.push_back({"Ghost", "ghost", false});  // not (or no longer) in the directory
        return o;
    }
};

}  // namespace

// The rows printed and the Details file, against what these reports have always given: a sent time
// comes before a later one whatever the row's place in the table, a row without one comes first,
// rows with the same time (by carrier: and the same requested time) stay in the order they were
// written, and a recipient's group takes its rows whatever the case they name it in.
TEST_F(ReportOrder, RowsComeInTheOrderTheReportsHaveAlwaysListedThem)
{
    for (const int type : {1, 2, 3, 11, 12, 13}) {
        SCOPED_TRACE(type);
        ReportOptions o = period(type);
        QFile printed(QStringLiteral(TW_SOURCE_DIR "/tests/reports/expected/order_%1_print.txt").arg(type));
        ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
        EXPECT_EQ(body(o).join("\n") + "\n", QString::fromUtf8(printed.readAll()));
        o.level = Level::Details;
        EXPECT_EQ(file(o), expected(QStringLiteral("order_%1_details.txt").arg(type)));
    }
}

namespace {

// The rowids a spool hands back, group by group.
std::vector<qint64> spooled(OrderedSpool& spool, const QStringList& groups)
{
    std::vector<qint64> ids;
    for (const QString& g : groups) {
        spool.open(g);
        while (spool.next())
            ids.push_back(spool.row().number("tw_message_id"));
    }
    return ids;
}

}  // namespace

// The spool against the statement it stands in for, over every slice size from a row at a time
// (each slice then ends inside a run of tied rows) to slices sized by time.
TEST_F(ReportOrder, SpoolHandsBackWhatTheSortingStatementGives)
{
    const QString sent = "(tw_sent = true) and (tw_date_time_requested >= ?) and (tw_date_time_requested <= ?)";
    const platform::db::Params range{at(2023, 1, 1), at(2024, 3, 5, 18, 30)};
    struct Case {
        const char* name;
        OrderedSpool::Rows rows;
        QStringList groups;  // in the order read; an empty list: the one group
        QString sorting;  // the statement, with "%1" for the group's condition
    } cases[] = {
        {"by sent time", {sent, range, {"tw_date_time_sent"}}, {}, "order by tw_date_time_sent"},
        {"by sent and requested time",
         {sent, range, {"tw_date_time_sent", "tw_date_time_requested"}},
         {},
         "order by tw_date_time_sent, tw_date_time_requested"},
        {"recipients by sent time",
         {sent, range, {"tw_date_time_sent"}, "tw_recipient", {"bob", "ANN", "cy", "nobody", "BOB"}},
         {"ann", "bob", "Cy", "nobody", "BOB", "notkept"},
         "order by tw_date_time_sent"},
        {"carriers, unsent, by requested time",
         {"(tw_sent = false)", {}, {"tw_date_time_requested"}, "tw_carrier", {"mail", "Pager.Net"}},
         {"Pager.Net", "Mail"},
         "order by tw_date_time_requested"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<qint64> expected;
        const QStringList groups = k.groups.isEmpty() ? QStringList{QString()} : k.groups;
        for (const QString& g : groups) {
            if (!k.rows.group.isEmpty() && !k.rows.keys.contains(g, Qt::CaseInsensitive))
                continue;  // a value not asked for has no rows
            const QString field = k.rows.group.isEmpty() ? QString() : " and (" + k.rows.group + " = ?)";
            platform::db::Params params = k.rows.params;
            if (!field.isEmpty())
                params << g;
            for (platform::db::Cursor c = db->cursor(
                     "select tw_message_id from tw_messages where (" + k.rows.where + field + ") " + k.sorting, params);
                 !c.eof(); c.moveNext())
                expected.push_back(c.number("tw_message_id"));
        }
        ASSERT_FALSE(expected.empty());
        for (const qint64 slice : {1, 2, 3, 0}) {
            SCOPED_TRACE(slice);
            OrderedSpool spool(*db, k.rows, slice);
            ASSERT_TRUE(spool.fill([](double) { return true; }));
            EXPECT_EQ(spooled(spool, groups), expected);
            EXPECT_DOUBLE_EQ(spool.read_share(), 1.0);
        }
    }
}

// Rows deleted, or sent, between the two passes are left out; the others keep their places.
TEST_F(ReportOrder, SpoolLeavesOutRowsGoneOrChangedSinceItsFirstPass)
{
    OrderedSpool spool(*db, {"(tw_sent = false)", {}, {"tw_date_time_requested"}}, 1);
    ASSERT_TRUE(spool.fill([](double) { return true; }));
    db->execute("delete from tw_messages where tw_message = 'bob noon'");
    db->execute("update tw_messages set tw_sent = true where tw_message = 'Bob noon'");
    spool.open();
    QStringList texts;
    while (spool.next())
        texts << spool.row().text("tw_message");
    EXPECT_EQ(texts, (QStringList{"ann first", "ann noon", "ghost noon", "cy later"}));
}

// Stop between two slices of the first pass ends it there, and the report with it.
TEST_F(ReportOrder, StopDuringTheFirstPassEndsIt)
{
    OrderedSpool spool(*db, {"(tw_sent = true)", {}, {"tw_date_time_sent"}}, 2);
    int ticks = 0;
    std::vector<double> shares;
    EXPECT_FALSE(spool.fill([&](double share) {
        shares.push_back(share);
        return ++ticks < 2;
    }));
    EXPECT_EQ(ticks, 2);
    EXPECT_LT(shares.back(), 1.0);
}

namespace {

// Every look at the clock finds a millisecond gone: a long statement runs past its cap.
class LookingClock : public platform::FakeClock {
public:
    qint64 monotonicMs() const override { return m_looked++; }

private:
    mutable qint64 m_looked = 1000000;
};

}  // namespace

// However slow the first pass's statements are, a slice cut at its cap leaves nothing behind and
// is read again smaller: every row is handed back once, in order.
TEST_F(ReportOrder, SpoolSlicesCutAtTheirCapAreReadAgainWithTheSameRows)
{
    db->execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 29999) "
                "INSERT INTO tw_messages (tw_recipient, tw_carrier, tw_date_time_requested, tw_date_time_sent, "
                "tw_sent, tw_scheduled) SELECT 'bob', 'Mail', '2024-03-05 01:00:00', "
                "datetime('2024-03-05 01:00:00', '+' || (i % 97) || ' seconds'), -1, 0 FROM n");
    const OrderedSpool::Rows rows{"(tw_sent = true)", {}, {"tw_date_time_sent"}, "tw_recipient", {"bob"}};
    std::vector<qint64> expected;
    for (platform::db::Cursor c = db->cursor("select tw_message_id from tw_messages where (tw_sent = true) and "
                                             "(tw_recipient = 'bob') order by tw_date_time_sent");
         !c.eof(); c.moveNext())
        expected.push_back(c.number("tw_message_id"));
    LookingClock slow;
    platform::setClock(&slow);
    OrderedSpool spool(*db, rows);
    int ticks = 0;
    const bool filled = spool.fill([&](double) { return ++ticks > 0; });
    const std::vector<qint64> got = spooled(spool, {"bob"});
    platform::setClock(&clock);
    ASSERT_TRUE(filled);
    EXPECT_GT(ticks, 2);
    EXPECT_EQ(spool.size(), qint64(expected.size()));
    EXPECT_EQ(got, expected);
}

namespace {

// A clock whose looks, once armed, stand until the test lets them go: the first pass, on its own
// thread, stays inside a slice for as long as the test likes. (The stand is bounded only so that
// a fault ends as a failure rather than as a test that never ends.)
class HeldClock : public platform::FakeClock {
public:
    qint64 monotonicMs() const override
    {
        std::unique_lock lock(m_mutex);
        if (m_armed && !m_released) {
            m_standing = true;
            if (!m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return m_released; }))
                m_released = true;
            m_standing = false;
        }
        return FakeClock::monotonicMs();
    }
    void arm()
    {
        const std::lock_guard lock(m_mutex);
        m_armed = true;
    }
    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }
    // A look stands now.
    bool held() const
    {
        const std::lock_guard lock(m_mutex);
        return m_standing;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_armed = false;
    mutable bool m_released = false;
    mutable bool m_standing = false;
};

}  // namespace

// Stop heard while a slice of the first pass is under way on its thread: the tick runs meanwhile,
// and once it answers false the pass ends with that slice, the rows after it not read.
TEST_F(ReportOrder, StopHeardWhileASliceIsUnderWayEndsThePassWithThatSlice)
{
    const qint64 sent = db->scalar("select count(*) from tw_messages where tw_sent = true").toLongLong();
    HeldClock held;
    platform::setClock(&held);
    OrderedSpool spool(*db, {"(tw_sent = true)", {}, {"tw_date_time_sent"}}, 1);
    int ticks = 0;
    int ticksAfterStop = 0;
    bool stoppedWhileHeld = false;
    bool stopped = false;
    const bool filled = spool.fill([&](double) {
        if (stopped)
            ++ticksAfterStop;
        if (++ticks == 1) {
            held.arm();  // the pass stands at its next look at the clock
            return true;
        }
        if (!held.held())
            return true;
        stoppedWhileHeld = true;
        stopped = true;
        held.release();
        return false;
    });
    platform::setClock(&clock);
    EXPECT_FALSE(filled);
    EXPECT_TRUE(stoppedWhileHeld);
    EXPECT_EQ(ticksAfterStop, 0);
    EXPECT_LT(spool.size(), sent);
}

// A statement of the first pass that fails on its thread, before any slice went through or after
// some did, raises its error from fill as it would have raised it here.
TEST_F(ReportOrder, AStatementThatFailsInTheFirstPassRaisesItsErrorFromFill)
{
    struct Case {
        const char* name;
        QString where;
        platform::db::Condition condition;
        const char* says;
        bool slicesBefore;  // slices went through before the failure
    } cases[] = {
        {"a field the table lacks", "(tw_no_such_field = 1)", platform::db::Condition::MissingField,
         "Item not found in this collection: 'tw_no_such_field'", false},
        {"a value out of range in a later row", "(abs(IIf(tw_message = 'cy later', -9223372036854775807 - 1, 0)) >= 0)",
         platform::db::Condition::Other, "integer overflow", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        OrderedSpool spool(*db, {k.where, {}, {"tw_date_time_requested"}}, 1);
        int ticks = 0;
        try {
            spool.fill([&](double) { return ++ticks > 0; });
            ADD_FAILURE() << "the pass went through";
        } catch (const platform::db::DbError& e) {
            EXPECT_EQ(e.condition(), k.condition);
            EXPECT_TRUE(e.description().contains(k.says)) << e.description().toStdString();
        }
        if (k.slicesBefore) {
            EXPECT_GT(ticks, 0);
        }
    }
}

// A file with a password: the spool reads it through a connection of its own all the same.
TEST_F(ReportOrder, SpoolReadsAFileWithAPassword)
{
    const QString path = db->path();
    db->setPassword("secret");
    db.reset();
    db = platform::db::Database::open(path, "secret");
    OrderedSpool spool(*db, {"(tw_sent = false)", {}, {"tw_date_time_requested"}});
    ASSERT_TRUE(spool.fill([](double) { return true; }));
    spool.open();
    QStringList texts;
    while (spool.next())
        texts << spool.row().text("tw_message");
    EXPECT_EQ(texts, (QStringList{"ann first", "bob noon", "ann noon", "Bob noon", "ghost noon", "cy later"}));
}
