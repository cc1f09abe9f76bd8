#pragma once
// The raw settings editor's rules: any setting by category and name, as text.
#include <QString>

namespace settings {

// The category after its box loses the focus, and the name after every change: lower case,
// without blanks at either end.
QString setting_key_text(const QString& typed);

// Get: the value the program itself reads (a password's stored hash for security.*; an escape
// that names no character is shown as typed, not decoded). Set: puts the value as typed (a
// password is hashed by the store) and saves the store.
QString get_raw_setting(const QString& category, const QString& name);
void set_raw_setting(const QString& category, const QString& name, const QString& value);

}  // namespace settings
