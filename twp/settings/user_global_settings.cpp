/*
 * Loads and stores one flag for each row of a fixed table, whose row numbers are also the indices
 * of a UserGlobalChoice. Applying a choice deals with the presets row first, because changing it
 * means loading the preset table again, and then writes the other rows unconditionally.
 */
#include "twp/settings/user_global_settings.h"

#include "twp/core/preset_store.h"
#include "twp/core/settings_store.h"
#include "twp/settings/field_rules.h"

namespace settings {

namespace {

// The order is binding: row i belongs to element i of the choice, and kPresetsRow must keep
// pointing at the "Presets" row.
const UserGlobalRow kRows[kUserGlobalRows] = {
    {"Sender", "Sender", "user_sender"},
    {"Sender email", "SenderEmail", "user_sender_email"},
    {"Presets", "Presets", "user_presets"},
    {"Spell check", "SpellCheck", "user_spell_check"},
    {"Clear on send", "ClearOnSend", "user_clear_on_send"},
    {"Warning popup", "WarningPopup", "user_warning_popup"},
    {"Small font", "SmallFont", "user_small_font"},
    {"Large font", "LargeFont", "user_large_font"},
    {"Group label after", "GroupLabelAfter", "user_group_label_after"},
    {"Minimize to taskbar", "MinimizeToTaskbar", "user_minimize_to_taskbar"},
    {"Remove presets", "RemovePresets", "user_remove_presets"},
    {"Remove options", "RemoveOptions", "user_remove_options"},
    {"Remove logs", "RemoveLogs", "user_remove_logs"},
    {"Remove reports", "RemoveReports", "user_remove_reports"},
};

const QString kLevel = QStringLiteral("level");

}  // namespace

std::span<const UserGlobalRow> user_global_rows() { return kRows; }

UserGlobalChoice load_user_global()
{
    UserGlobalChoice c{};
    for (int i = 0; i < kUserGlobalRows; ++i)
        c[size_t(i)] = stored_flag(kLevel, QLatin1String(kRows[i].flag)) != 0;
    return c;
}

bool apply_user_global(const UserGlobalChoice& choice)
{
    const QString presets = QLatin1String(kRows[kPresetsRow].flag);
    const bool presetsUser = choice[kPresetsRow];
    bool reloaded = false;
    // The comparison is by number, not by truth. With User chosen, a stored -1 is left alone,
    // while a stored 1 is put again and the presets reloaded, although load_user_global reads both
    // as User.
    if (stored_flag(kLevel, presets) != (presetsUser ? -1 : 0)) {
        // The flag goes in before load_presets, which would otherwise still read from the previous
        // database.
        core::put_setting(kLevel, presets, presetsUser);
        core::load_presets();
        reloaded = true;
    }
    for (int i = 0; i < kUserGlobalRows; ++i)
        if (i != kPresetsRow)
            core::put_setting(kLevel, QLatin1String(kRows[i].flag), choice[size_t(i)]);
    return reloaded;
}

}  // namespace settings
