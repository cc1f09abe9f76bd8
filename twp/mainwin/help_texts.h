#pragma once
// The texts of the Help menu's boxes and the product's web page.
#include <QString>

namespace mainwin {

inline const QString kWebsite = QStringLiteral("https://www.corvane.com/");

// "Keyboard Shortcuts" and "Mouse Shortcuts": one line per shortcut, the action, tabs and the keys,
// each line ending with a carriage return and line feed.
QString keyboard_shortcuts_text();
QString mouse_shortcuts_text();
inline const QString kKeyboardShortcutsTitle = QStringLiteral("Keyboard Shortcuts");
inline const QString kMouseShortcutsTitle = QStringLiteral("Mouse Shortcuts");

}  // namespace mainwin
