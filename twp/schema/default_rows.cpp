/*
 * Turns two compile-time tables of text literals and a generated run of presets into the
 * DefaultRows that a new global or user database is filled with. Each public function builds its
 * set on the first call, keeps it in a function-local static and hands out a reference to that one
 * object from then on. The rows have to fit the tables of global_layout.cpp: globalTables() has a
 * `tw_counters` table to take the counter row and userTables() has none, so the counter switch
 * differs between the two sets.
 */
#include "twp/schema/default_rows.h"

namespace schema {

namespace {

// Plain pointers to literals, so that the tables below can be constexpr; settingRows makes
// QStrings of them. They are read as Latin-1, so a character outside that set would not come
// through. The `version` row repeats kLayoutVersion of global_layout.h as text, and the two have
// to change together.
struct RawSetting {
    const char* category;
    const char* name;
    // Text even for numbers and flags, because `tw_value` is a text column; it is 255 characters
    // wide.
    const char* value;
};

// The configuration of a new installation, in order of insertion. Flags are "0" (off) and "-1" (on).
// The mail domain of the sender address is a placeholder the administrator replaces in General Setup.
constexpr RawSetting kGlobalSettings[] = {
    {"database", "version", "502"},
    {"database", "purge_after", "30"},
    {"database", "rebuild_index", "0"},

    {"connector", "retries", "2"},
    {"connector", "retry_interval", "15"},
    {"connector", "dial_prefix", ""},
    {"connector", "port", "0"},
    {"connector", "dns1", "0.0.0.0"},
    {"connector", "dns2", "0.0.0.0"},
    {"connector", "sender", "%LoginName%"},
    {"connector", "sender_email", "%LoginName%@localhost"},
    {"connector", "subject_delimiter", ""},

    {"logging", "level", "2"},
    {"logging", "archive", "0"},
    {"logging", "length", "100000"},

    {"security", "admin_password", ""},
    {"security", "super_password", ""},
    {"security", "user_password", ""},

    {"display", "extra1_label", "Comment1"},
    {"display", "extra2_label", "Comment2"},
    {"display", "spell_check", "0"},
    {"display", "clear_on_send", "0"},
    {"display", "warning_popup", "0"},
    {"display", "small_font", "0"},
    {"display", "large_font", "0"},
    {"display", "max_msg_length", "2000"},
    {"display", "remove_presets", "0"},
    {"display", "remove_options", "0"},
    {"display", "remove_logs", "0"},
    {"display", "remove_reports", "0"},
    {"display", "group_label_after", "0"},
    {"display", "minimize_to_taskbar", "-1"},
    {"display", "connection_monitor_visible", "-1"},

    // Options shared by all users until an administrator makes them personal.
    {"level", "user_presets", "0"},
    {"level", "user_sender", "0"},
    {"level", "user_sender_email", "0"},
    {"level", "user_spell_check", "0"},
    {"level", "user_clear_on_send", "0"},
    {"level", "user_warning_popup", "0"},
    {"level", "user_small_font", "0"},
    {"level", "user_large_font", "0"},
    {"level", "user_group_label_after", "0"},
    {"level", "user_minimize_to_taskbar", "0"},
    {"level", "user_remove_presets", "0"},
    {"level", "user_remove_options", "0"},
    {"level", "user_remove_logs", "0"},
    {"level", "user_remove_reports", "0"},

    // Window placements and list sort orders are kept per user.
    {"level", "user_send_form_top", "-1"},
    {"level", "user_send_form_left", "-1"},
    {"level", "user_send_form_width", "-1"},
    {"level", "user_send_form_height", "-1"},
    {"level", "user_connection_monitor_scroll", "-1"},
    {"level", "user_connection_monitor_top", "-1"},
    {"level", "user_connection_monitor_left", "-1"},
    {"level", "user_connection_monitor_width", "-1"},
    {"level", "user_connection_monitor_height", "-1"},
    {"level", "user_sched_sort_order", "-1"},
    {"level", "user_pend_sort_order", "-1"},
    {"level", "user_sent_sort_order", "-1"},
    {"level", "user_bad_sort_order", "-1"},
    {"level", "user_preset_sort_order", "-1"},
    {"level", "user_sched_top", "-1"},
    {"level", "user_sched_left", "-1"},
    {"level", "user_sched_width", "-1"},
    {"level", "user_sched_height", "-1"},
    {"level", "user_pend_top", "-1"},
    {"level", "user_pend_left", "-1"},
    {"level", "user_pend_width", "-1"},
    {"level", "user_pend_height", "-1"},
    {"level", "user_sent_top", "-1"},
    {"level", "user_sent_left", "-1"},
    {"level", "user_sent_width", "-1"},
    {"level", "user_sent_height", "-1"},
    {"level", "user_bad_top", "-1"},
    {"level", "user_bad_left", "-1"},
    {"level", "user_bad_width", "-1"},
    {"level", "user_bad_height", "-1"},
    {"level", "user_activity_top", "-1"},
    {"level", "user_activity_left", "-1"},
    {"level", "user_activity_width", "-1"},
    {"level", "user_activity_height", "-1"},
};

// A new user's placements: zero means "none stored yet", so the windows lay themselves out afresh.
constexpr RawSetting kUserSettings[] = {
    {"display", "send_form_top", "0"},
    {"display", "send_form_left", "0"},
    {"display", "send_form_width", "0"},
    {"display", "send_form_height", "0"},
    {"display", "connection_monitor_scroll", "-1"},
    {"display", "connection_monitor_top", "0"},
    {"display", "connection_monitor_left", "0"},
    {"display", "connection_monitor_width", "0"},
    {"display", "connection_monitor_height", "0"},
};

// Shared by both databases, so a change here alters the global and the user presets alike.
constexpr int kPresetCount = 100;
// How many slots of a new global database get a caption. A number above kPresetCount would caption
// them all and add none.
constexpr int kQuickPresets = 5;

// Takes the array by reference so that N is deduced from its length: a row added to a table needs
// no count changed. The rows keep the table's order.
template <std::size_t N> std::vector<SettingRow> settingRows(const RawSetting (&raw)[N])
{
    std::vector<SettingRow> rows;
    rows.reserve(N);
    for (const RawSetting& r : raw)
        rows.push_back({QString::fromLatin1(r.category), QString::fromLatin1(r.name), QString::fromLatin1(r.value)});
    return rows;
}

// Preset slots 1..100 with empty texts; the first `captioned` carry "Prog n".
std::vector<PresetRow> presetRows(int captioned)
{
    std::vector<PresetRow> rows;
    rows.reserve(kPresetCount);
    for (int i = 1; i <= kPresetCount; ++i) {
        // With captioned = 5, slot 5 becomes "Prog 5" and slot 6 gets no caption; with captioned =
        // 0 the test already fails for slot 1.
        const QString description = i <= captioned ? QStringLiteral("Prog %1").arg(i) : QStringLiteral("");
        rows.push_back({i, description, QStringLiteral(""), QStringLiteral("")});
    }
    return rows;
}

}  // namespace

// The braces fill DefaultRows by position (settings, presets, counter, counterSeed), so the order
// of the struct's members matters here. The reference stays valid until the static is destroyed at
// program exit.
const DefaultRows& globalDefaultRows()
{
    static const DefaultRows rows{settingRows(kGlobalSettings), presetRows(kQuickPresets), true, 1};
    return rows;
}

// The counter is switched off because a user database has no `tw_counters` table; the seed of 1
// only fills its place.
const DefaultRows& userDefaultRows()
{
    static const DefaultRows rows{settingRows(kUserSettings), presetRows(0), false, 1};
    return rows;
}

}  // namespace schema
