// The numeric pager's text of the network senders: digits and "-" kept, blanks folded, "999"
// when too little of the text was a number.
#include "tests/support/lib/gtest_qt_print.h"

#include "twpdial/net/net_text.h"

#include <gtest/gtest.h>

namespace nettest {
namespace {

TEST(NetTextTest, NumericPagerText)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"555-1234 ab cdef", "555-1234"},  // 8 of 16 characters: kept
        {"call 555-1234 now", "555-1234"},  // 8 of 17
        {"call 5551234 now please", "999"},  // 7 of 23
        {"12  34", "12 34"},
        {"letters only", "999"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(twpdial::paging_numeric_text(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    EXPECT_FALSE(twpdial::paging_numeric_text(QString()));
}

}  // namespace
}  // namespace nettest
