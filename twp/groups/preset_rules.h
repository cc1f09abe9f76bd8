#pragma once
// The rules of the three preset windows that need no widgets: the eight sort orders of the preset
// list and its header clicks, its resize arithmetic, the recipient labels and pick entries, and
// the text clean-ups of the two editors.
#include "twp/core/sort_keys.h"

#include <QString>
#include <optional>
#include <vector>

namespace platform::db {
class Database;
}

namespace groups {

// Columns of the preset list.
enum PresetColumn { kIndexColumn = 0, kDescriptionColumn = 1, kRecipientColumn = 2, kMessageColumn = 3 };

enum class PresetOrder {
    SortByIndexAscending,
    SortByIndexDescending,
    SortByDescriptionAscending,
    SortByDescriptionDescending,
    SortByRecipientAscending,
    SortByRecipientDescending,
    SortByMessageAscending,
    SortByMessageDescending,
};

// The stored value of an order (its name).
QString preset_order_name(PresetOrder order);
// The order a stored value names (exact comparison, letter case included), or nothing.
std::optional<PresetOrder> preset_order_from_name(const QString& name);
// The stored order, or index ascending when the value names none.
PresetOrder preset_order_or_default(const QString& stored);
// The keys of an order: its column first, then the others in the order's sequence, all in its
// direction; Index compares as a number.
core::SortKeys preset_sort_keys(PresetOrder order);
// A click on the header of `column`: its descending order when the current order is its ascending
// one, else its ascending order.
PresetOrder header_click_order(PresetOrder current, int column);

// The preset list's layout for a client size, in twips: list height and width, the window's outer
// size, the buttons' top and the centres of the row's three buttons, left to right.
struct PresetListLayout {
    int list_height = 0;
    int list_width = 0;
    int window_height = 0;
    int window_width = 0;
    int buttons_top = 0;
    int centres[3] = {0, 0, 0};
};
PresetListLayout preset_list_layout(int client_height, int client_width, int frame_height, int frame_width,
                                    int list_top);

// The widths of tw_presets.tw_description and tw_message, and the quick editor's message box.
constexpr int kPresetDescriptionWidth = 100;
constexpr int kPresetMessageWidth = 255;
constexpr int kQuickMessageLimit = 200;

// Every double quote becomes an apostrophe (leaving a box of the preset editor).
QString quotes_to_apostrophes(const QString& text);
// The quick editor's clean-up of a message: every character outside printable ASCII (32-126)
// becomes one blank, then one left-to-right pass halves the runs of blanks after the first
// character (rounding up), as the stored messages have always been reduced.
QString clean_quick_message(const QString& text);

// An entry of a preset window's recipient box.
struct PickEntry {
    QString label;  // "(none)", or entry_label of the row
    QString short_name;  // empty for "(none)"
    friend bool operator==(const PickEntry&, const PickEntry&) = default;
};
// "(none)" first, then every recipient and group that is not ad hoc, in the database's order.
std::vector<PickEntry> preset_pick_entries(platform::db::Database& db, bool group_label_after);
// The entry to select for a preset's recipient: the last whose short name equals it exactly; -1
// for none (also for an empty recipient).
int pick_entry_for(const std::vector<PickEntry>& entries, const QString& recipient);

// The label of a preset's recipient in the preset list: empty when the preset names nobody or
// the name is not in the directory.
QString preset_recipient_label(platform::db::Database& db, const QString& recipient, bool group_label_after);

}  // namespace groups
