/*
 * Holds the rules of the preset lists: their sort orders, the window's measures, the cleaning of
 * message texts and the recipients a preset can have. A stored order name becomes a PresetOrder
 * and then sort keys, both by way of the kOrders table. The recipient functions read tw_recipients
 * and label rows through entry_label, so a group is marked the same way in each.
 */
#include "twp/groups/preset_rules.h"

#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "twp/groups/group_rules.h"

#include <array>

namespace groups {

namespace {

struct OrderRow {
    PresetOrder order;
    const char* name;
    // The main column first; the others break ties in the order given.
    std::array<int, 4> columns;
    Qt::SortOrder direction;
};

constexpr std::array<int, 4> kByIndex{kIndexColumn, kDescriptionColumn, kRecipientColumn, kMessageColumn};
constexpr std::array<int, 4> kByDescription{kDescriptionColumn, kMessageColumn, kRecipientColumn, kIndexColumn};
constexpr std::array<int, 4> kByRecipient{kRecipientColumn, kDescriptionColumn, kMessageColumn, kIndexColumn};
constexpr std::array<int, 4> kByMessage{kMessageColumn, kDescriptionColumn, kRecipientColumn, kIndexColumn};

// row_of uses the enum value as an index, so the rows must stand in the enum's order. The names
// are what preset_order_from_name looks for: after a renaming, a setting stored under the old name
// falls back to the default order.
const OrderRow kOrders[] = {
    {PresetOrder::SortByIndexAscending, "SortByIndexAscending", kByIndex, Qt::AscendingOrder},
    {PresetOrder::SortByIndexDescending, "SortByIndexDescending", kByIndex, Qt::DescendingOrder},
    {PresetOrder::SortByDescriptionAscending, "SortByDescriptionAscending", kByDescription, Qt::AscendingOrder},
    {PresetOrder::SortByDescriptionDescending, "SortByDescriptionDescending", kByDescription, Qt::DescendingOrder},
    {PresetOrder::SortByRecipientAscending, "SortByRecipientAscending", kByRecipient, Qt::AscendingOrder},
    {PresetOrder::SortByRecipientDescending, "SortByRecipientDescending", kByRecipient, Qt::DescendingOrder},
    {PresetOrder::SortByMessageAscending, "SortByMessageAscending", kByMessage, Qt::AscendingOrder},
    {PresetOrder::SortByMessageDescending, "SortByMessageDescending", kByMessage, Qt::DescendingOrder},
};

const OrderRow& row_of(PresetOrder order) { return kOrders[int(order)]; }

}  // namespace

QString preset_order_name(PresetOrder order) { return QLatin1String(row_of(order).name); }

std::optional<PresetOrder> preset_order_from_name(const QString& name)
{
    // The comparison is exact, letter case included.
    for (const OrderRow& r : kOrders)
        if (name == QLatin1String(r.name))
            return r.order;
    return std::nullopt;
}

PresetOrder preset_order_or_default(const QString& stored)
{
    return preset_order_from_name(stored).value_or(PresetOrder::SortByIndexAscending);
}

core::SortKeys preset_sort_keys(PresetOrder order)
{
    const OrderRow& r = row_of(order);
    core::SortKeys keys;
    // The direction applies to the tie-breaking columns too, so a descending order reverses ties
    // as well. The index is compared as a number; as text, 10 would come before 2.
    for (int c : r.columns)
        keys.push_back({c, r.direction, c == kIndexColumn ? core::SortKind::Number : core::SortKind::Text});
    return keys;
}

PresetOrder header_click_order(PresetOrder current, int column)
{
    // Relies on each column c owning the enum values 2c (ascending) and 2c + 1 (descending). For
    // column 2 the first click gives 4, the next 5, and another 4 again; a click on a different
    // column starts ascending.
    const auto ascending = PresetOrder(column * 2);
    return current == ascending ? PresetOrder(column * 2 + 1) : ascending;
}

PresetListLayout preset_list_layout(int client_height, int client_width, int frame_height, int frame_width,
                                    int list_top)
{
    PresetListLayout l;
    l.list_height = client_height < 1500 ? 900 : client_height - 800;
    l.window_height = frame_height + l.list_height + 800;
    // The width has a floor of 5400. A client width of 6000 gives a list of 5760 and a window of
    // 6000 plus the frame.
    const int w = client_width < 5400 ? 5400 : client_width;
    l.list_width = w - 240;
    l.window_width = frame_width + w;
    l.buttons_top = list_top + l.list_height + 180;
    // With the frame taken off again this is a quarter of the client width: 6000 gives 1500 and
    // centres at 1500, 3000 and 4500.
    const int q = (l.window_width - frame_width) / 4;
    for (int i = 0; i < 3; ++i)
        l.centres[i] = q * (i + 1);
    return l;
}

QString quotes_to_apostrophes(const QString& text)
{
    QString out = text;
    out.replace(u'"', u'\'');
    return out;
}

QString clean_quick_message(const QString& text)
{
    if (text.isEmpty())
        return text;
    // One blank per character: a character beyond the basic plane (a surrogate pair) is one too.
    QString work;
    work.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        const char16_t u = c.unicode();
        // Tabs and line breaks lie below 32 and become blanks, while "~" (126) stays. For a pair,
        // c is still its first half, which is above 126, so the pair leaves one blank.
        work += (u < 32 || u > 126) ? QChar(u' ') : c;
    }
    // The pass counts p = 2 .. (length before the pass) - 1, one-based, and goes on at p + 1
    // whether or not it deleted: a run of n blanks keeps n/2 rounded up.
    const qsizetype before = work.size();
    // For "a", four blanks and "b", `before` is 6. p = 2 and p = 3 each delete a blank, leaving
    // two; at p = 4 the text has only 4 characters, and the test p < work.size() keeps the index
    // inside it.
    for (qsizetype p = 2; p <= before - 1; ++p) {
        if (p < work.size() && work[p - 1] == u' ' && work[p] == u' ')
            work.remove(p, 1);
    }
    return work;
}

std::vector<PickEntry> preset_pick_entries(platform::db::Database& db, bool group_label_after)
{
    return platform::trapped(QStringLiteral("Procedure: preset recipients"), [&] {
        // The first entry has an empty short name and stands for no recipient. The rest follow in
        // the order the database gives them; nothing is sorted here.
        std::vector<PickEntry> out{{QStringLiteral("(none)"), QString()}};
        for (platform::db::Cursor c = db.cursor(QStringLiteral(
                 "select tw_name, tw_full_name, tw_group from tw_recipients where ( tw_ad_hoc = False)"));
             !c.eof(); c.moveNext())
            out.push_back({entry_label(c.text(QStringLiteral("tw_full_name")), c.flag(QStringLiteral("tw_group")),
                                       group_label_after),
                           c.text(QStringLiteral("tw_name"))});
        return out;
    });
}

int pick_entry_for(const std::vector<PickEntry>& entries, const QString& recipient)
{
    // Without this test an empty recipient would match the "(none)" entry, whose short name is
    // empty, and give 0 instead of -1.
    if (recipient.isEmpty())
        return -1;
    int found = -1;
    // The loop runs to the end, so the last match wins: matches at 2 and 5 give 5. Letter case
    // counts in this comparison.
    for (int i = 0; i < int(entries.size()); ++i)
        if (entries[size_t(i)].short_name == recipient)
            found = i;
    return found;
}

QString preset_recipient_label(platform::db::Database& db, const QString& recipient, bool group_label_after)
{
    if (recipient.isEmpty())
        return {};
    return platform::trapped(QStringLiteral("Procedure: preset recipient label"), [&] {
        const platform::db::Recordset rs = db.query(
            QStringLiteral("select tw_full_name, tw_group from tw_recipients where ( tw_name = ?)"), {recipient});
        // A name without a directory row gets an empty label, where load_oncall would show the
        // short name.
        if (rs.eof())
            return QString();
        return entry_label(rs.text(QStringLiteral("tw_full_name")), rs.flag(QStringLiteral("tw_group")),
                           group_label_after);
    });
}

}  // namespace groups
