#include "twp/core/ui/tell_reader.h"

#include <QAccessible>
#include <QWidget>

namespace core {

void tell_reader(QWidget* control, const QString& text)
{
    // Nothing told, nothing to take back: no news.
    if (!control || (text.isEmpty() && control->accessibleDescription().isEmpty()))
        return;
    control->setAccessibleDescription(text);
    QAccessibleEvent changed(control, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

void tell_reader_in(QWidget* window, QWidget* fallback, const QString& text)
{
    QWidget* focused = window ? window->focusWidget() : nullptr;
    tell_reader(focused ? focused : fallback, text);
}

}  // namespace core
