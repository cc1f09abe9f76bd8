#include "twp/core/ui/list_box_accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace core {

namespace {

// A drop-down list: its children are the list it drops down and, when it can be typed into, its
// text box; it can be opened and closed. A list that cannot be typed into shows its entry as its
// text: the accessibility bus carries no value text, and a reader reads a list's value from its
// text box or, without one, from its own text (else the list was read by its name alone).
class ListBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ListBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface && !box()->lineEdit())
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The entry shown, read only.
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return int(shown().size()); }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            const QComboBox* b = box();
            return b->lineEdit() ? b->lineEdit()->text() : shown();
        }
        // The name (its own, else its label's), the description and the label's key as a widget has them.
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return box()->lineEdit() ? 2 : 1; }

    QAccessibleInterface* child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->lineEdit())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (child->object() == box()->view())
            return 0;
        if (box()->lineEdit() && child->object() == box()->lineEdit())
            return 1;
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Screen coordinates.
        if (QLineEdit* e = box()->lineEdit(); e && QRect(e->mapToGlobal(QPoint()), e->size()).contains(x, y))
            return child(1);
        return nullptr;
    }

    // The list gives the focus to its text box, which is still reached through the list.
    QAccessibleInterface* focusChild() const override { return box()->lineEdit() ? child(1) : nullptr; }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        for (const QString& a : {showMenuAction(), pressAction()})
            if (!names.contains(a))
                names << a;
        return names;
    }

    QString localizedActionDescription(const QString& action) const override
    {
        if (action == showMenuAction() || action == pressAction())
            return QComboBox::tr("Open the combo box selection popup");
        return QAccessibleWidget::localizedActionDescription(action);
    }

    void doAction(const QString& action) override
    {
        if (action != showMenuAction() && action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
    QString shown() const { return box()->currentText(); }
};

QAccessibleInterface* list_box_factory(const QString&, QObject* object)
{
    // Asked first with the most derived class's name, so lists of our own kinds read the same.
    if (auto* box = qobject_cast<QComboBox*>(object))
        return new ListBoxAccessible(box);
    return nullptr;
}

}  // namespace

void install_list_box_accessible()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&list_box_factory);
}

}  // namespace core
