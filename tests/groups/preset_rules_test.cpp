// The preset windows' rules: the eight sort orders and header clicks, the resize arithmetic, the
// recipient entries and labels, and the two editors' text clean-ups.
#include "groups_db.h"

#include "twp/groups/preset_rules.h"

#include <algorithm>
#include <numeric>

using namespace groups;

namespace groups_test {
namespace {

TEST(PresetOrders, StoredNamesAndFallback)
{
    // Turning each of the eight values into its name and back must give the same value, so no two
    // orders can share a stored name.
    for (int i = 0; i < 8; ++i) {
        const auto o = PresetOrder(i);
        EXPECT_EQ(preset_order_from_name(preset_order_name(o)), o);
    }
    EXPECT_EQ(preset_order_name(PresetOrder::SortByMessageDescending), "SortByMessageDescending");
    // Names match exactly, case included. A wrong case, a missing direction or an empty text all
    // fall back to ascending index.
    for (const char* other : {"", "sortbyindexdescending", "SortByIndex", "bogus"})
        EXPECT_EQ(preset_order_or_default(QString::fromUtf8(other)), PresetOrder::SortByIndexAscending) << other;
}

TEST(PresetOrders, HeaderClicksToggleTheColumnsOrder)
{
    using O = PresetOrder;
    // Clicking the current column flips its direction. Clicking another one starts that column
    // ascending even if the current order is descending, as the third case shows.
    struct Case {
        O current;
        int column;
        O next;
    } cases[] = {
        {O::SortByIndexAscending, kIndexColumn, O::SortByIndexDescending},
        {O::SortByIndexDescending, kIndexColumn, O::SortByIndexAscending},
        {O::SortByIndexDescending, kDescriptionColumn, O::SortByDescriptionAscending},
        {O::SortByRecipientAscending, kRecipientColumn, O::SortByRecipientDescending},
        {O::SortByMessageDescending, kMessageColumn, O::SortByMessageAscending},
        {O::SortByDescriptionAscending, kMessageColumn, O::SortByMessageAscending},
    };
    for (const Case& c : cases)
        EXPECT_EQ(header_click_order(c.current, c.column), c.next) << preset_order_name(c.current).toStdString();
}

// Rows of (index, description, recipient, message) sorted by an order's keys.
std::vector<int> sorted(PresetOrder order, const std::vector<std::array<QVariant, 4>>& rows)
{
    // Row numbers are sorted instead of the rows themselves, and the cell function looks up the
    // values for the comparison.
    std::vector<int> idx(rows.size());
    std::iota(idx.begin(), idx.end(), 0);
    const core::SortKeys keys = preset_sort_keys(order);
    auto cell = [&](int r, int c) { return rows[size_t(r)][size_t(c)]; };
    // The sort is stable, so rows the keys cannot tell apart would keep their given order.
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return core::compare_rows(keys, cell, a, b) < 0; });
    std::vector<int> out;
    for (int i : idx)
        out.push_back(rows[size_t(i)][0].toInt());
    return out;
}

TEST(PresetOrders, KeysRunInTheOrdersSequenceAndDirection)
{
    const std::vector<std::array<QVariant, 4>> rows{
        {100, "same", "", "b"},
        {9, "same", "Zed", "a"},
        {10, "Alpha", "", "z"},
        {2, "same", "amy", "a"},
    };
    // Indexes compare as numbers: 9 comes before 10, which a text comparison would turn round.
    EXPECT_EQ(sorted(PresetOrder::SortByIndexAscending, rows), (std::vector<int>{2, 9, 10, 100}));
    EXPECT_EQ(sorted(PresetOrder::SortByIndexDescending, rows), (std::vector<int>{100, 10, 9, 2}));
    // Equal descriptions fall back to the message, then the recipient label, then the index.
    EXPECT_EQ(sorted(PresetOrder::SortByDescriptionAscending, rows), (std::vector<int>{10, 2, 9, 100}));
    // Descending turns round the later keys too, so the result is the exact reverse of the
    // ascending one.
    EXPECT_EQ(sorted(PresetOrder::SortByDescriptionDescending, rows), (std::vector<int>{100, 9, 2, 10}));
    // Rows 10 and 100 both have an empty recipient and so come first. Their descriptions decide
    // next, Alpha before same; the messages z and b would have put 100 first.
    EXPECT_EQ(sorted(PresetOrder::SortByRecipientAscending, rows), (std::vector<int>{10, 100, 2, 9}));
    EXPECT_EQ(sorted(PresetOrder::SortByMessageAscending, rows), (std::vector<int>{2, 9, 100, 10}));
}

TEST(PresetListLayout, ResizeArithmetic)
{
    // Client 1400 high: the list is held at 900 and the client comes back 1700 high.
    PresetListLayout l = preset_list_layout(1400, 5000, 400, 120, 120);
    // The list gets the client height less 800, but at least 900. Here 1400 would leave 600, so
    // 900 is used and the client grows to 900 + 800 = 1700.
    EXPECT_EQ(l.list_height, 900);
    EXPECT_EQ(l.window_height - 400, 1700);
    EXPECT_EQ(l.window_width, 120 + 5400);  // widened to 5400
    // The list is narrower than the client by 120 on each side: 5400 - 240 = 5160.
    EXPECT_EQ(l.list_width, 5160);
    EXPECT_EQ(l.buttons_top, 120 + 900 + 180);
    // The button centres lie at quarters of the client width, so 5400 / 4 = 1350 is the first and
    // three times that, 4050, the third.
    EXPECT_EQ(l.centres[0], 1350);
    EXPECT_EQ(l.centres[2], 4050);
    l = preset_list_layout(5000, 8523, 400, 120, 120);
    EXPECT_EQ(l.list_height, 4200);
    EXPECT_EQ(l.window_height, 400 + 5000);
    // The division comes first and drops the remainder: 8523 / 4 is 2130, doubled to 4260.
    // Multiplying first would give 4261.
    EXPECT_EQ(l.centres[1], 2 * (8523 / 4));
}

TEST(PresetTexts, QuickMessageCleanUp)
{
    // Blanks are halved in pairs in one pass, with an odd one kept, so 5 blanks inside the text
    // become 3 and not 1. At the start of the text two blanks stay two. A line break first becomes
    // two blanks, which then halve to one.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"line one\r\nline two", "line one line two"},
        {"a  b", "a b"},
        {"a   b", "a  b"},
        {"a    b", "a  b"},
        {"a     b", "a   b"},
        {"  ab", "  ab"},
        {"   ab", "  ab"},
        {"tab\there", "tab here"},
        {"caf\xc3\xa9!", "caf !"},  // one blank per character, not per byte
        {"x\xf0\x9f\x98\x80y", "x y"},  // one beyond the basic plane, too
        {"a\xc3\xa9\tb", "a b"},  // two blanks made, then halved
        {"ends  ", "ends "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clean_quick_message(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    EXPECT_EQ(quotes_to_apostrophes(QStringLiteral("say \"hi\"")), "say 'hi'");
}

class PresetEntriesTest : public GroupsDb {};

TEST_F(PresetEntriesTest, PickEntriesAndLabels)
{
    recipient(QStringLiteral("alice"), QStringLiteral("Alice"));
    recipient(QStringLiteral("walkin"), QStringLiteral("Walk-in"), true);
    group(QStringLiteral("ops"), QStringLiteral("Ops"));
    // A recipient without a full name is still offered, with an empty label.
    recipient(QStringLiteral("nobody"), QString());
    const std::vector<PickEntry> entries = preset_pick_entries(*db, false);
    // After the "(none)" entry the rows follow the order in which they were added, not that of
    // their labels, and the ad-hoc recipient is left out.
    const std::vector<PickEntry> expected{{"(none)", ""}, {"Alice", "alice"}, {"(G) Ops", "ops"}, {"", "nobody"}};
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(pick_entry_for(entries, QStringLiteral("ops")), 2);
    EXPECT_EQ(pick_entry_for(entries, QStringLiteral("OPS")), -1);  // exact, as stored
    // An empty name finds nothing, although the "(none)" entry at position 0 has an empty short
    // name. A caller has to treat -1 itself.
    EXPECT_EQ(pick_entry_for(entries, QString()), -1);
    EXPECT_EQ(pick_entry_for(entries, QStringLiteral("walkin")), -1);

    EXPECT_EQ(preset_recipient_label(*db, QStringLiteral("ops"), true), "Ops (G)");
    // The apostrophe must not break the lookup. An unknown name gives an empty label.
    EXPECT_EQ(preset_recipient_label(*db, QStringLiteral("o'brien"), true), "");
    EXPECT_EQ(preset_recipient_label(*db, QStringLiteral("walkin"), true), "Walk-in");  // no ad-hoc mark
    EXPECT_EQ(preset_recipient_label(*db, QString(), true), "");
}

}  // namespace
}  // namespace groups_test
