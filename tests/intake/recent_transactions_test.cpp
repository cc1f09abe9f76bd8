// The memory of released (transaction, recipient) pairs.
#include "twp/scheduler/recent_transactions.h"

#include <gtest/gtest.h>

namespace {

using scheduler::RecentTransactions;

TEST(RecentTransactions, RecordsNewPairsAndKnowsThemExactly)
{
    RecentTransactions list;
    // find_trans() asks and records in one call: false means the pair was new and is now held.
    EXPECT_FALSE(list.find_trans(5, "alice"));
    EXPECT_TRUE(list.find_trans(5, "alice"));
    EXPECT_FALSE(list.find_trans(5, "Alice"));  // case counts
    EXPECT_FALSE(list.find_trans(6, "alice"));
    EXPECT_FALSE(list.find_trans(5, "bob"));
    // The pairs are (5, alice), (5, Alice), (6, alice) and (5, bob); the repeated call added none.
    EXPECT_EQ(list.size(), 4);
}

TEST(RecentTransactions, PairLivesThroughThreeAgeingsAndLeavesAtTheFourth)
{
    RecentTransactions list;
    list.find_trans(1, "old");
    list.inc_trans_life();
    list.find_trans(2, "young");
    for (int i = 0; i < 2; ++i)
        list.inc_trans_life();
    // "old" has now aged 1 + 2 = 3 times and "young" twice. contains() is used here because it
    // asks without recording.
    EXPECT_TRUE(list.contains(1, "old"));
    list.inc_trans_life();
    EXPECT_FALSE(list.contains(1, "old"));
    EXPECT_TRUE(list.contains(2, "young"));
    list.inc_trans_life();
    EXPECT_EQ(list.size(), 0);
    EXPECT_FALSE(list.find_trans(1, "old"));  // goes out again
}

TEST(RecentTransactions, RollbackForgetsOnlyWhatCameAfterTheMark)
{
    RecentTransactions list;
    list.find_trans(1, "a");
    const auto mark = list.mark();
    list.find_trans(1, "b");
    list.find_trans(2, "a");
    list.rollback_to(mark);
    EXPECT_TRUE(list.contains(1, "a"));
    EXPECT_FALSE(list.contains(1, "b"));
    // False again, although it was recorded above: the rollback took it out with (1, "b").
    EXPECT_FALSE(list.find_trans(2, "a"));
}

}  // namespace
