#include "twp/core/ui/reader_focus.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>

namespace core {

namespace {

// Whether the event says a row of an item view took the focus while the keyboard is elsewhere.
bool row_focus_away_from_keyboard(const QAccessibleEvent* event)
{
    if (event->type() != QAccessible::Focus || event->child() < 0)
        return false;
    const auto* view = qobject_cast<const QAbstractItemView*>(event->object());
    if (!view)
        return false;
    const QWidget* keyboard = QApplication::focusWidget();
    if (keyboard && (keyboard == view || view->isAncestorOf(keyboard)))
        return false;
    // A drop-down's or a completer's list is worked from the keyboard while its popup is open.
    return !(QApplication::activePopupWidget() && QApplication::activePopupWidget() == view->window());
}

// Hands the event to the bridge as Qt would without a handler. Qt has no public call for that
// from inside a handler: the handler steps aside for the one call.
void pass_on(QAccessibleEvent* event)
{
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

void update(QAccessibleEvent* event)
{
    if (row_focus_away_from_keyboard(event))
        return;
    // The table views' own bookkeeping of a changed model is done before this handler is called,
    // and the bridge sends nothing for it: passed on, it would be done twice.
    if (event->type() == QAccessible::TableModelChanged)
        return;
    pass_on(event);
}

}  // namespace

void install_reader_focus()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installUpdateHandler(&update);
}

}  // namespace core
