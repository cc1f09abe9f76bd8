/*
 * Brings a text box's content under its rule, when it loses the focus or when a window calls hold.
 */
#include "twp/settings/ui/ruled_line_edit.h"

#include <QLabel>

namespace settings {

QString RuledLineEdit::hold()
{
    const QString held = hold_to_rule(text(), m_rule);
    // An unchanged text is not set again, because setText would move the cursor and drop the undo
    // history.
    if (held != text())
        setText(held);
    return held;
}

void RuledLineEdit::focusOutEvent(QFocusEvent* e)
{
    hold();
    QLineEdit::focusOutEvent(e);
}

QLabel* bold(QLabel* label)
{
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

}  // namespace settings
