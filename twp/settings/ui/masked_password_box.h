#pragma once
// A single-line box for a password: it shows one "*" per character and keeps the password itself
// in a MaskedText, changed only by typed printable characters, Backspace and Delete. Pastes, cuts,
// drops and input methods never reach the kept text. Enter is left to the dialog (its default
// button).
#include "twp/settings/masked_text.h"

#include <QLineEdit>

namespace settings {

class MaskedPasswordBox : public QLineEdit {
    Q_OBJECT
public:
    explicit MaskedPasswordBox(int limit, QWidget* parent = nullptr);

    // The kept text.
    QString password() const { return m_kept.text(); }
    void set_password(const QString& text);

signals:
    void password_changed(const QString& password);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;

private:
    void show_masks();

    MaskedText m_kept;
    bool m_updating = false;
};

}  // namespace settings
