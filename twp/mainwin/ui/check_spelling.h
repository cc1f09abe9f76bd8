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
    // Called around the dialog and its last box: the owner waits as a whole and comes back (the
    // main window: a core::DisabledWindow, its heartbeat ticking on). The dialog is a child of the
    // owner and stays usable meanwhile. Either may be empty.
    std::function<void()> disableForm;
    std::function<void()> enableForm;
    // Shows the dialog; empty: modally with exec(). Tests answer it here through its buttons.
    std::function<void(frmSpellCheck&)> showDialog;
};

// How a check ended: whether it ran at all (`text` then holds its result) and whether it ran to
// its end, its last box answered (not cancelled or closed half way).
struct SpellCheckEnd {
    bool ran = false;
    bool completed = false;
    explicit operator bool() const { return ran; }
};

// Checks `text` (the message box's text) and, when the check ran, leaves the corrected text in it
// with CR LF between its lines: the caller puts it into the message box. The check does not run,
// and the text stays untouched, when the setting display.spell_check is off (the menu item says
// so, a double click says nothing) or no dictionary is installed. The focus is left where the
// owner's wait put it back: where the user goes next is the caller's.
SpellCheckEnd check_spelling(QWidget* owner, QString& text, bool fromMenu, const SpellCheckOptions& options = {});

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
