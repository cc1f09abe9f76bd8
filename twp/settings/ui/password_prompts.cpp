/*
 * Asks for a password in a modal window and turns the way it was closed into an optional string.
 * Both windows share a base that notes Apply or Cancel in m_outcome. The ask functions run a
 * window with exec(), read that outcome, and on Cancel set password_cancelled in the shared state
 * and return no value. install_password_prompts registers them with core, so it has to run before
 * core can ask through them.
 */
#include "twp/settings/ui/password_prompts.h"

#include "twp/core/access_passwords.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_procs.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

namespace settings {

const QString kDbPasswordText = QStringLiteral(
    "The Tidewell Pro database has been password protected.  Please enter the database password.");

PasswordPromptBase::PasswordPromptBase(const QString& caption, int limit, QWidget* parent)
    : DialogFrame(parent, caption, Options{Placement::OnScreen, true})
{
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(320);

    fpassword = new MaskedPasswordBox(limit, this);
    fpassword->setObjectName(QStringLiteral("fpassword"));
    auto* lblPassword = new QLabel(QStringLiteral("Password"), this);
    lblPassword->setBuddy(fpassword);

    btnApply = add_button(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    btnCancel = add_button(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);

    auto* form = new QFormLayout;
    form->addRow(lblPassword, fpassword);
    body()->addWidget(m_text);
    body()->addSpacing(6);
    body()->addLayout(form);

    // The outcome is set before the window closes, because callers read it as soon as exec()
    // returns. A close that uses neither button leaves it at its starting value, which is how
    // callers tell that from Cancel.
    connect(btnApply, &QPushButton::clicked, this, [this] {
        m_outcome = PromptOutcome::Applied;
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        m_outcome = PromptOutcome::Cancelled;
        reject();
    });
    fpassword->setFocus();
}

frmAppPassword::frmAppPassword(const QString& prompt, QWidget* parent)
    : PasswordPromptBase(QStringLiteral("Password Required"), 20, parent)
{
    setObjectName(QStringLiteral("frmAppPassword"));
    m_text->setObjectName(QStringLiteral("lblPrompt"));
    m_text->setText(prompt.isEmpty() ? QStringLiteral("Please enter the password.") : prompt);
}

// Text typed before a close without Apply is dropped: the result is then an empty string.
QString frmAppPassword::entered_password() const
{
    return outcome() == PromptOutcome::Applied ? fpassword->password() : QString();
}

frmDBPassword::frmDBPassword(QWidget* parent) : PasswordPromptBase(QStringLiteral("Database Password"), 14, parent)
{
    setObjectName(QStringLiteral("frmDBPassword"));
    m_text->setText(kDbPasswordText);
}

// Cancel gives nullopt, Apply the typed text, and a close from the title bar an empty string with
// password_cancelled left false. Callers must keep nullopt and empty apart.
std::optional<QString> ask_app_password(const QString& prompt)
{
    frmAppPassword w(prompt, core::main_window());
    core::state().password_cancelled = false;
    w.exec();
    if (w.outcome() == PromptOutcome::Cancelled) {
        core::state().password_cancelled = true;
        return std::nullopt;
    }
    return w.entered_password();
}

std::optional<QString> ask_db_password_window()
{
    frmDBPassword w(core::main_window());
    // Cleared before each prompt so that an earlier Cancel does not linger.
    core::state().password_cancelled = false;
    w.exec();
    if (w.outcome() == PromptOutcome::Cancelled) {
        core::state().password_cancelled = true;
        return std::nullopt;
    }
    return w.fpassword->password();  // Apply and a close from the title bar alike
}

// Each call builds a new window, so no typed text carries over from one prompt to the next.
void install_password_prompts()
{
    core::set_password_asker([](const QString& prompt) { return ask_app_password(prompt); });
    core::set_db_password_prompt([] { return ask_db_password_window(); });
}

}  // namespace settings
