/*
 * Works out the message box's text after a preset goes in, and tests whether a short name is in
 * the directory.
 */
#include "twp/groups/preset_insertion.h"

#include "platform/db/database.h"

namespace groups {

const QString kNotProgrammedText = QStringLiteral(
    "This Programmable button is empty.  To program it with text, right-click on this button, click on the "
    "'More' button, or choose 'Presets' from the 'Tools' menu.");
const QString kNotProgrammedTitle = QStringLiteral("Not Programmed");
const QString kPresetEditorCaptionTail = QStringLiteral(" - Preprogrammed Text");

QString insert_preset_text(const QString& text, int caret, int selection_length, const QString& preset)
{
    const int length = int(text.size());
    // The caret is clamped first because the selection's limit depends on it: in a 5-character
    // text caret 8 becomes 5 and the selection 0.
    const int s = std::clamp(caret, 0, length);
    const int l = std::clamp(selection_length, 0, length - s);
    // "abcdef" with caret 2 and selection 3 keeps "ab" and the last 6 - 3 - 2 = 1 character, "f".
    if (l > 0)
        return text.left(s) + preset + text.right(length - l - s);
    if (s > 0 && s < length)
        return text.left(s) + preset + text.mid(s);
    return text + preset;
}

bool in_directory(platform::db::Database& db, const QString& short_name)
{
    return !db.query(QStringLiteral("SELECT tw_name FROM tw_recipients WHERE tw_name = ?"), {short_name}).eof();
}

}  // namespace groups
