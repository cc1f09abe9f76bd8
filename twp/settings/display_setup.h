#pragma once
// What "Display Setup" edits: the two comment labels, the longest message, the optional buttons
// and menus, the fonts, the failure warning, clear-on-send, the group mark and where the main
// window minimises to. apply puts them into the settings store in the order the main window then
// reads them back; the window brings the main window up to date and saves.
#include "twp/settings/field_rules.h"

#include <array>

namespace settings {

extern const TextRule kCommentLabelRule;  // 20 characters
extern const TextRule kMaxMsgLengthRule;  // 10 to 6000

// The eight check boxes, each a display flag stored as -1 (ticked) or 0.
enum class DisplayFlag {
    RemovePresets,
    RemoveOptions,
    RemoveLogs,
    RemoveReports,
    SmallFont,
    LargeFont,
    WarningPopup,
    ClearOnSend,
};
constexpr int kDisplayFlagCount = 8;
// The setting name of a flag ("remove_presets", ...).
QString display_flag_name(DisplayFlag flag);

struct DisplaySetup {
    QString extra1_label;
    QString extra2_label;
    QString max_msg_length;
    std::array<bool, kDisplayFlagCount> flags{};
    bool group_label_after = false;  // "After group's name"
    bool minimize_to_taskbar = false;  // "Task Bar"

    bool& flag(DisplayFlag f) { return flags[size_t(f)]; }
    bool flag(DisplayFlag f) const { return flags[size_t(f)]; }

    static DisplaySetup load();
    // Holds the boxes to their rules and puts all thirteen settings (labels trimmed).
    void apply();
};

}  // namespace settings
