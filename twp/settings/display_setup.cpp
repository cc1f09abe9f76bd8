/*
 * Moves the display options between the settings store and a DisplaySetup. Eight check boxes share
 * one array indexed by DisplayFlag, with display_flag_name giving the stored name of each; the
 * group mark and the task bar choice are separate members.
 */
#include "twp/settings/display_setup.h"

#include "twp/core/settings_store.h"

namespace settings {

const TextRule kCommentLabelRule = TextRule::cut_to(20);
const TextRule kMaxMsgLengthRule = TextRule::between(10, 6000);

namespace {
const QString kDisplay = QStringLiteral("display");
}

QString display_flag_name(DisplayFlag flag)
{
    // Indexed by the enum's value, so the names must follow the order of DisplayFlag: SmallFont is
    // 4 and finds "small_font".
    static const char* const names[kDisplayFlagCount] = {
        "remove_presets", "remove_options", "remove_logs",   "remove_reports",
        "small_font",     "large_font",     "warning_popup", "clear_on_send",
    };
    return QLatin1String(names[size_t(flag)]);
}

DisplaySetup DisplaySetup::load()
{
    DisplaySetup d;
    d.extra1_label = core::get_setting_text(kDisplay, QStringLiteral("extra1_label"));
    d.extra2_label = core::get_setting_text(kDisplay, QStringLiteral("extra2_label"));
    d.max_msg_length = QString::number(core::get_setting_long(kDisplay, QStringLiteral("max_msg_length")));
    // Only -1 counts as ticked here, so a stored 1 loads as off; the two settings after the loop
    // take anything but 0 as on.
    for (int i = 0; i < kDisplayFlagCount; ++i)
        d.flags[size_t(i)] = stored_flag(kDisplay, display_flag_name(DisplayFlag(i))) == -1;
    d.group_label_after = stored_flag(kDisplay, QStringLiteral("group_label_after")) != 0;
    d.minimize_to_taskbar = stored_flag(kDisplay, QStringLiteral("minimize_to_taskbar")) != 0;
    return d;
}

void DisplaySetup::apply()
{
    extra1_label = hold_to_rule(extra1_label, kCommentLabelRule);
    extra2_label = hold_to_rule(extra2_label, kCommentLabelRule);
    max_msg_length = hold_to_rule(max_msg_length, kMaxMsgLengthRule);

    // Writes -1 for a ticked box, the one value load accepts as ticked.
    auto put_flag = [this](DisplayFlag f) { core::put_setting(kDisplay, display_flag_name(f), flag(f) ? -1 : 0); };
    core::put_setting(kDisplay, QStringLiteral("max_msg_length"), max_msg_length);
    put_flag(DisplayFlag::ClearOnSend);
    put_flag(DisplayFlag::WarningPopup);
    put_flag(DisplayFlag::RemovePresets);
    put_flag(DisplayFlag::RemoveOptions);
    put_flag(DisplayFlag::RemoveLogs);
    put_flag(DisplayFlag::RemoveReports);
    core::put_setting(kDisplay, QStringLiteral("group_label_after"), group_label_after);
    core::put_setting(kDisplay, QStringLiteral("minimize_to_taskbar"), minimize_to_taskbar);
    put_flag(DisplayFlag::SmallFont);
    put_flag(DisplayFlag::LargeFont);
    // Trimmed only on the way to the store, after the cut to 20 characters; the member keeps its
    // blanks.
    core::put_setting(kDisplay, QStringLiteral("extra1_label"), extra1_label.trimmed());
    core::put_setting(kDisplay, QStringLiteral("extra2_label"), extra2_label.trimmed());
}

}  // namespace settings
