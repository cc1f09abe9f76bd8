#include "twp/core/ui/reader_focus.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QPointer>

namespace core {

namespace {

// The handler in place before this one (none: the bridge itself).
QAccessible::UpdateHandler g_previous = nullptr;

// The control the keyboard focus is moving to, from the moment the control left loses it until
// the reader is told of the new one. What the left control's rules do on their way out (a box
// filled from the one left) happens in the new one before it is told: a reader takes a text or
// caret change of the focused box as the focus itself, silently, and the box's focus event that
// follows then tells it nothing, not even its label.
QPointer<QObject> g_entering;

bool text_change(QAccessible::Event type)
{
    return type == QAccessible::TextCaretMoved || type == QAccessible::TextInserted || type == QAccessible::TextRemoved
        || type == QAccessible::TextUpdated || type == QAccessible::TextSelectionChanged;
}

class FocusMoves : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::FocusOut && QApplication::focusWidget() && QApplication::focusWidget() != watched) {
            g_entering = QApplication::focusWidget();
            // The focus event comes within the same move; should none come, the move is over
            // once the events of the moment are done.
            QMetaObject::invokeMethod(
                this, [] { g_entering = nullptr; }, Qt::QueuedConnection);
        }
        return false;
    }
};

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

void pass_on(QAccessibleEvent* event) { pass_accessibility_event(event, g_previous); }

// A list or table that took the keyboard focus tells its own focus after its current row's (the
// row is made current as the focus comes in, or was current already), and a reader settles on
// the last one it hears: the current row is told once more after the view, so the reader says
// the row the keys act on.
void tell_current_row(const QAccessibleEvent* event)
{
    if (event->type() != QAccessible::Focus || event->child() >= 0)
        return;
    auto* view = qobject_cast<QAbstractItemView*>(event->object());
    if (!view || !view->hasFocus() || !view->currentIndex().isValid())
        return;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
    QAccessibleInterface* row = table ? table->focusChild() : nullptr;
    const int child = row && row != table ? table->indexOfChild(row) : -1;
    if (child < 0)
        return;
    QAccessibleEvent told(view, QAccessible::Focus);
    told.setChild(child);
    pass_on(&told);
}

void update(QAccessibleEvent* event)
{
    if (row_focus_away_from_keyboard(event))
        return;
    // The focus event that follows tells the box with its text and caret.
    if (g_entering && event->object() == g_entering && text_change(event->type()))
        return;
    if (event->type() == QAccessible::Focus)
        g_entering = nullptr;
    pass_on(event);
    tell_current_row(event);
}

}  // namespace

void install_reader_focus()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    g_previous = QAccessible::installUpdateHandler(&update);
    if (qApp)
        qApp->installEventFilter(new FocusMoves(qApp));
}

// Qt has no public call that hands an event to the bridge from inside a handler: the handler
// steps aside for the one call and is put back.
void pass_accessibility_event(QAccessibleEvent* event, QAccessible::UpdateHandler previous)
{
    if (previous) {
        previous(event);
        return;
    }
    // The table views' own bookkeeping of a changed model is done before a handler is called, and
    // the bridge sends nothing for it: passed on, it would be done twice.
    if (event->type() == QAccessible::TableModelChanged)
        return;
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

}  // namespace core
