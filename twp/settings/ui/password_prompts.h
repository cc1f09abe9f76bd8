#pragma once
// The two password prompts of the main program. Neither decides anything: each hands its entry, or
// that the user cancelled, back to the caller.
//
// "Password Required" (frmAppPassword) asks for an access password with the caller's prompt text;
// "Database Password" (frmDBPassword) asks for the password of a database that refused the one in
// hand. Closing "Password Required" from its title bar is an empty entry (not a Cancel); closing
// "Database Password" from its title bar is an Apply of what has been typed.
#include "twp/settings/ui/masked_password_box.h"

#include "twp/core/ui/dialog_frame.h"

#include <optional>

class QLabel;
class QPushButton;

namespace settings {

enum class PromptOutcome { Applied, Cancelled, Closed };

// The common frame of both prompts: a text, the label "Password" with the box, Cancel and Apply.
class PasswordPromptBase : public core::DialogFrame {
    Q_OBJECT
public:
    PromptOutcome outcome() const { return m_outcome; }
    MaskedPasswordBox* fpassword = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnApply = nullptr;

protected:
    PasswordPromptBase(const QString& caption, int limit, QWidget* parent);
    QLabel* m_text = nullptr;

private:
    PromptOutcome m_outcome = PromptOutcome::Closed;
};

class frmAppPassword : public PasswordPromptBase {
    Q_OBJECT
public:
    // The prompt text replaces the design text "Please enter the password.".
    explicit frmAppPassword(const QString& prompt, QWidget* parent = nullptr);
    QLabel* lblPrompt() const { return m_text; }
    // What Apply took, untrimmed; empty after Cancel or a close from the title bar.
    QString entered_password() const;
};

class frmDBPassword : public PasswordPromptBase {
    Q_OBJECT
public:
    explicit frmDBPassword(QWidget* parent = nullptr);
};

extern const QString kDbPasswordText;  // the text of "Database Password"

// Shows "Password Required" modally over the main window: the entry (empty when the window was
// closed from its title bar), or nullopt after Cancel. Sets core::state().password_cancelled.
std::optional<QString> ask_app_password(const QString& prompt);
// Shows "Database Password": the entry, or nullopt after Cancel. Sets password_cancelled.
std::optional<QString> ask_db_password_window();

// Makes these windows the askers of the password checks and of the database open.
void install_password_prompts();

}  // namespace settings
