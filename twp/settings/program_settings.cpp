#include "twp/settings/program_settings.h"

#include "common/setting_values.h"
#include "platform/seams/tw_error.h"
#include "twp/core/settings_store.h"
#include "twp/settings/field_rules.h"

namespace twsettings {

QString setting_key_text(const QString& typed) { return typed.trimmed().toLower(); }

QString get_raw_setting(const QString& category, const QString& name)
{
    try {
        return TWNet::get_setting_text(category, name);
    } catch (const tw::TwError&) {
        // An escape code above 255 cannot be decoded: show what is stored.
        return TWNet::setting_text_form(TWNet::null_to_empty(TWNet::get_setting(category, name)));
    }
}

void set_raw_setting(const QString& category, const QString& name, const QString& value)
{
    TWNet::put_setting(category, name, value);
    save_program_settings();
}

}  // namespace twsettings
