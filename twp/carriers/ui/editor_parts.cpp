/*
 * Runs a box's registered rule when the box loses the focus or when a caller asks for it, both
 * through one map from widget to rule.
 */
#include "twp/carriers/ui/editor_parts.h"

#include <QFocusEvent>

namespace carriers {

void FocusRules::add(QWidget* box, std::function<void()> rule)
{
    m_rules[box] = rule;
    box->installEventFilter(this);
    // An editable list's text box takes the focus itself; its loss runs the list's rule.
    if (auto* c = qobject_cast<QComboBox*>(box); c && c->lineEdit()) {
        m_rules[c->lineEdit()] = std::move(rule);
        c->lineEdit()->installEventFilter(this);
    }
}

void FocusRules::runFor(QWidget* focus, QWidget* window)
{
    // Climbs the parents and stops at the first widget with a rule, so at most one rule runs and
    // the window itself is not looked up.
    for (QWidget* w = focus; w && w != window; w = w->parentWidget()) {
        const auto it = m_rules.find(w);
        if (it != m_rules.end()) {
            it->second();
            return;
        }
    }
}

bool FocusRules::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            const auto it = m_rules.find(watched);
            if (it != m_rules.end())
                it->second();
        }
    }
    // Passed on, so the box still handles its own loss of focus.
    return QObject::eventFilter(watched, event);
}

}  // namespace carriers
