#pragma once
// How a preset message goes into the message box (the quick buttons and Ctrl+1 .. Ctrl+9).
//
// With the box's text, the caret (characters before it; the start of a selection) and the length
// of the selection:
//   a selection is replaced by the preset text;
//   with no selection the text goes in at the caret, but a caret at the very beginning or at the
//   end appends it (also at the beginning of a text that is not empty).
#include <QString>

namespace platform::db {
class Database;
}

namespace groups {

QString insert_preset_text(const QString& text, int caret, int selection_length, const QString& preset);

// Whether the directory holds a recipient or group of this short name (compared as the database
// compares names).
bool in_directory(platform::db::Database& db, const QString& short_name);

// The "Not Programmed" box of a quick button whose preset has no text.
extern const QString kNotProgrammedText;
extern const QString kNotProgrammedTitle;
// What follows the preset's description in the caption of the preset editor.
extern const QString kPresetEditorCaptionTail;

}  // namespace groups
