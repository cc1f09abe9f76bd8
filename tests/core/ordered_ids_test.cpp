// The order of a long walk held compactly: every value comes back as it was read, whichever form
// the values before it were held in.
#include "twp/core/ordered_ids.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

TEST(OrderedIdsTest, GivesBackEveryValueAsReadWhateverFormHoldsThem)
{
    struct Case {
        const char* name;
        const char* values;  // a VALUES list, read in its order
        QVariantList expected;
    } cases[] = {
        {"small whole numbers",
         "(3),(1),(-2147483648),(2147483647)",
         {qlonglong(3), qlonglong(1), qlonglong(-2147483648LL), qlonglong(2147483647)}},
        {"one past 32 bits widens those before",
         "(7),(2147483648),(-5)",
         {qlonglong(7), qlonglong(2147483648LL), qlonglong(-5)}},
        {"texts, Nulls and reals after numbers of both widths",
         "(1),(9000000000),('b'),(NULL),(2.5),(4)",
         {qlonglong(1), qlonglong(9000000000LL), QStringLiteral("b"), QVariant(), 2.5, qlonglong(4)}},
    };
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, QByteArray("SELECT column1 FROM (VALUES ") + k.values + ")", -1, &st, nullptr),
                  SQLITE_OK);
        core::OrderedIds ids;
        while (sqlite3_step(st) == SQLITE_ROW)
            ids.add(st, 0);
        sqlite3_finalize(st);
        ASSERT_EQ(ids.size(), size_t(k.expected.size()));
        for (size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(ids.at(i), k.expected[qsizetype(i)]) << i;
            EXPECT_EQ(ids.at(i).isNull(), k.expected[qsizetype(i)].isNull()) << i;
        }
    }
    sqlite3_close(db);
}

}  // namespace
