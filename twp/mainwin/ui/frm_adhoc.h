#pragma once
// "Ad-Hoc Entry Screen": asks for the address (PIN/ID) of an ad-hoc recipient picked in the main
// window. Apply takes the typed text, at most 40 characters and untrimmed, as the pin; Close (and
// Escape) leaves it empty, which picks nothing.
#include "twp/core/ui/dialog_frame.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace mainwin {

constexpr int kMaxAdhocPin = 40;

class frmAdhoc : public core::DialogFrame {
    Q_OBJECT
public:
    explicit frmAdhoc(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* fpin = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnCancel = nullptr;

    static const QString kPrompt;  // the text of Label1

    // What the last Apply took; empty: nothing.
    QString pin() const { return m_pin; }

private:
    void apply();
    QString m_pin;
};

// Shows the prompt modally over the main window; answers the PIN taken (empty: nothing picked).
QString ask_adhoc_pin(QWidget* over);

}  // namespace mainwin
