// The four queue counters against the rows they count, the failure warning, and cancel-all.
#include "intake_fixture.h"

#include "twp/core/db_access.h"
#include "twp/mainwin/counters.h"

#include <map>

namespace intake_test {
namespace {

using mainwin::CounterValues;
using mainwin::Counters;

class FakePanels : public mainwin::CounterPanels {
public:
    std::optional<long> shown_count(int panel) const override
    {
        return count.contains(panel) ? std::optional<long>(count.at(panel)) : std::nullopt;
    }
    void show_count(int panel, long n) override { count[panel] = n; }
    void refresh_open_views() override { ++refreshes; }
    void show_failure_warning() override { ++warnings; }

    std::map<int, long> count;
    int refreshes = 0;
    int warnings = 0;
};

class CountersTest : public IntakeFixture {
protected:
    void SetUp() override
    {
        IntakeFixture::SetUp();
        counters = std::make_unique<Counters>(*db);
    }
    // A row in a given state.
    void addRow(const QString& recipient, bool scheduled, bool sent, bool error, qint64 transaction,
                QDateTime requested = {}, qint64 interval = 0)
    {
        const qint64 id = addMessage(
            {.recipient = recipient, .requested = requested, .transaction = transaction, .interval = interval});
        db->execute("UPDATE tw_messages SET tw_scheduled = ?, tw_sent = ?, tw_error = ? WHERE tw_message_id = ?",
                    {scheduled, sent, error, id});
    }
    std::unique_ptr<Counters> counters;
    FakePanels panels;
};

TEST_F(CountersTest, CountsMatchTheRowsOfThisRun)
{
    const long mark = 500;
    addRow("a", false, false, false, 10);  // scheduled, counted whatever its number
    addRow("a", false, false, false, 900);
    addRow("a", true, false, false, 901);  // pending
    addRow("a", true, false, false, 10);  // pending of an earlier run
    addRow("a", true, true, false, 902);  // sent
    addRow("a", true, true, false, 0);  // a closed group row
    addRow("a", true, true, true, 903);  // bad
    addRow("a", true, false, true, 904);  // bad, whatever the other flags
    addRow("a", true, true, true, 0);  // a group that reached nobody
    addRow("twpscreen", false, false, false, 905);  // never counted
    addRow("TWPSCREEN", true, true, true, 906);
    EXPECT_EQ(counters->count(mark), (CounterValues{2, 1, 1, 2}));

    // The same numbers, counted the slow way over every row.
    CounterValues slow;
    for (const Row& r : rows()) {
        if (r.recipient.compare("twpscreen", Qt::CaseInsensitive) == 0)
            continue;
        slow.scheduled += !r.scheduled && !r.sent && !r.error;
        slow.pending += r.scheduled && !r.sent && !r.error && r.transaction > mark;
        slow.sent += r.sent && !r.error && r.transaction > mark;
        slow.bad += r.error && r.transaction > mark;
    }
    EXPECT_EQ(counters->count(mark), slow);
}

// This run's traffic is the rows numbered by the counter since the mark, across its return to 1
// above 2,000,000,000: sent and failed rows numbered above the mark that it did not draw (an older
// history after the return, rows another program numbered) are not this run's.
TEST_F(CountersTest, CountsStayRightAcrossTheReturnOfTheNumbersTo1)
{
    constexpr qint64 top = core::kUniqueMax;
    struct Case {
        const char* name;
        long mark;
        qint64 counter;  // the last number drawn
        std::vector<std::pair<qint64, char>> rows;  // number, state: p pending, s sent, b bad
        CounterValues expected;
    } cases[] = {
        {"the counter came back to 1 during the run",
         long(top - 2),
         2,
         {{top - 1, 's'}, {top, 'b'}, {1, 's'}, {2, 'p'}, {3, 's'}, {top - 5, 's'}},
         {0, 1, 2, 1}},
        {"a run after the return, the history numbered up to the top",
         10,
         13,
         {{11, 's'}, {12, 'b'}, {13, 'p'}, {1500000000, 's'}, {top, 'b'}, {9, 's'}},
         {0, 1, 1, 1}},
        // The queue's rows count by the mark alone, as the Pending view shows them.
        {"rows another program numbered above the mark",
         500,
         503,
         {{501, 's'}, {503, 'b'}, {504, 's'}, {900000, 'b'}, {900001, 'p'}},
         {0, 1, 1, 1}},
        {"nothing drawn since the mark", 500, 500, {{501, 's'}, {700, 'b'}, {499, 'p'}}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db->execute("DELETE FROM tw_messages");
        db->execute("UPDATE tw_counters SET tw_unique = ?", {c.counter});
        for (const auto& [number, state] : c.rows)
            addRow("a", true, state == 's', state == 'b', number);
        EXPECT_EQ(counters->count(c.mark), c.expected);
    }
}

TEST_F(CountersTest, PanelsShowTheCountsAndAChangedBadCountWarns)
{
    core::put_setting("display", "warning_popup", true);
    db->execute("UPDATE tw_counters SET tw_unique = 100");  // the rows' numbers were drawn in this run
    addRow("a", false, false, false, 10);
    counters->update_counters(panels, 0);
    EXPECT_EQ(panels.count, (std::map<int, long>{{2, 1}, {3, 0}, {4, 0}, {5, 0}}));
    EXPECT_EQ(panels.warnings, 0);  // a panel not counted yet counts as 0
    EXPECT_EQ(panels.refreshes, 1);

    addRow("a", true, true, true, 11);
    counters->update_counters(panels, 0);
    EXPECT_EQ(panels.count[5], 1);
    EXPECT_EQ(panels.warnings, 1);
    counters->update_counters(panels, 0);
    EXPECT_EQ(panels.warnings, 1);

    db->execute("DELETE FROM tw_messages WHERE tw_error <> 0");  // requeued: a change downwards warns too
    counters->update_counters(panels, 0);
    EXPECT_EQ(panels.warnings, 2);

    addRow("a", true, true, true, 12);
    counters->suppress_failure_warning = true;
    counters->update_counters(panels, 0);
    EXPECT_EQ(panels.warnings, 2);
    EXPECT_FALSE(counters->suppress_failure_warning);

    addRow("a", true, true, true, 0);  // a group row with number 0 changes nothing
    counters->update_counters(panels, 0);
    EXPECT_EQ(panels.warnings, 2);

    core::put_setting("display", "warning_popup", false);
    addRow("a", true, true, true, 13);
    counters->update_counters(panels, 0);
    EXPECT_EQ(panels.count[5], 2);
    EXPECT_EQ(panels.warnings, 2);
}

TEST(CounterText, IsTheLabelABlankAndTheCount)
{
    EXPECT_EQ(mainwin::counter_text(3, 4), "Pend: 4");
    EXPECT_EQ(mainwin::counter_text(5, 0), "Bad: 0");
}

TEST_F(CountersTest, CancelAllLeavesLaterAndRepeatingRows)
{
    addRow("due", false, false, false, 1, at(4, 8));
    addRow("pending", true, false, false, 2, at(4, 8));
    addRow("tomorrow", false, false, false, 3, at(5, 8));
    addRow("repeating", true, false, false, 4, at(4, 8), 60);
    addRow("done", true, true, false, 5, at(4, 8));
    EXPECT_EQ(counters->cancel_all_messages(), 2);
    QStringList left;
    for (const Row& r : rows())
        left << r.recipient;
    EXPECT_EQ(left, QStringList({"tomorrow", "repeating", "done"}));
    EXPECT_EQ(mainwin::kCancelAllTitle, "Cancel Pending Messages");
}

}  // namespace
}  // namespace intake_test
