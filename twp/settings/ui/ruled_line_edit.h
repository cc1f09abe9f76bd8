#pragma once
// A text box held to its rule when it loses the focus (a settings window's Apply holds it again
// before it takes the text).
#include "twp/settings/field_rules.h"

#include <QLineEdit>

class QLabel;

namespace settings {

class RuledLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit RuledLineEdit(TextRule rule, QWidget* parent = nullptr) : QLineEdit(parent), m_rule(rule) {}
    // Applies the rule to the text now; the held text.
    QString hold();

protected:
    void focusOutEvent(QFocusEvent* e) override;

private:
    TextRule m_rule;
};

// Makes a label's text bold.
QLabel* bold(QLabel* label);

}  // namespace settings
