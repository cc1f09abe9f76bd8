#pragma once
// The spell check of the main window's message text, run by the Tools menu's "&Check Spelling"
// and by a double click in the message box.
#include <QString>
#include <functional>

class QWidget;

namespace mainwin {

class frmSpellCheck;

struct SpellCheckOptions {
    // The dictionary's .aff/.dic path without the extension; empty: SpellChecker's default.
    QString dictionary;
    // Called around the dialog: the main window's controls off with the hourglass, and back on
    // (a core::DisabledWindow of the main window). The dialog is a child of the owner, so
    // disableForm must leave the owner's dialogs usable (DisabledWindow does; a plain
    // setEnabled(false) on the owner would not). Either may be empty.
    std::function<void()> disableForm;
    std::function<void()> enableForm;
    // Shows the dialog; empty: modally with exec(). Tests answer it here through its buttons.
    std::function<void(frmSpellCheck&)> showDialog;
    // Takes the focus once the check has run to its end and its last box is answered (the main
    // window's SEND: the checked message is ready to go). A check cancelled, or none given, leaves
    // the user where they were.
    QWidget* nextControl = nullptr;
};

// Checks `text` (the message box's text) and, when the check ran, leaves the corrected text in it
// with CR LF between its lines and answers true: the caller puts it into the message box. Answers
// false with the text untouched when the check did not run: the setting display.spell_check is
// off (the menu item says so, a double click says nothing) or no dictionary is installed.
bool check_spelling(QWidget* owner, QString& text, bool fromMenu, const SpellCheckOptions& options = {});

// What the box says when the dictionary (its .aff/.dic path without the extension) is missing:
// its name, its files and, for the default one, the package that holds it.
QString spell_not_available_text(const QString& dictionary);

// The check's result form of a text: every line break (CR LF, CR, LF, line or paragraph
// separator) becomes CR LF. The message box reads it back to the same lines.
QString with_crlf_lines(const QString& text);

// The messages of the procedure.
extern const QString kSpellNotEnabledText;
extern const QString kSpellNotEnabledTitle;
extern const QString kSpellNotAvailableTitle;
extern const QString kSpellCompleteText;
extern const QString kSpellCheckTitle;

}  // namespace mainwin
