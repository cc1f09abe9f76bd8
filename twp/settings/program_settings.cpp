/*
 * Normalises typed keys and carries raw values between the editor and the settings store, decoding
 * on the way out where that works.
 */
#include "twp/settings/program_settings.h"

#include "common/setting_values.h"
#include "platform/seams/tw_error.h"
#include "twp/core/settings_store.h"
#include "twp/settings/field_rules.h"

namespace settings {

// Only the ends are trimmed: " My Key " becomes "my key", its inner blank kept.
QString setting_key_text(const QString& typed) { return typed.trimmed().toLower(); }

QString get_raw_setting(const QString& category, const QString& name)
{
    try {
        return core::get_setting_text(category, name);
    } catch (const platform::TwError&) {
        // An escape code above 255 cannot be decoded: show what is stored.
        return common::setting_text_form(common::null_to_empty(core::get_setting(category, name)));
    }
}

// The save comes after the put, so that it includes the new value.
void set_raw_setting(const QString& category, const QString& name, const QString& value)
{
    core::put_setting(category, name, value);
    save_program_settings();
}

}  // namespace settings
