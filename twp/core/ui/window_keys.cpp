#include "twp/core/ui/window_keys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

namespace core {

namespace {

bool is_enter(const QKeyEvent* k)
{
    return (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
        && (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Enter on a focused push button (or a tool button, which a screen reader also calls a push button)
// presses that button, as Space does, whichever button of the window is its default: Qt leaves a
// button that is no dialog's auto-default to its dialog, which would press the default button in
// its place (Apply for Add), and the default button is Enter's only where the focus is on no other
// button. True when the key was taken.
bool enter_presses(QAbstractButton* b, const QKeyEvent* k)
{
    if (!is_enter(k))
        return false;
    if (!k->isAutoRepeat() && b->isEnabled())
        b->click();  // a held key presses once, as Space does
    return true;
}

const char* const kKeepsSelection = "tw_keeps_selection_on_focus";

// The first column the view shows.
int first_shown_column(const QAbstractItemView* v)
{
    const QAbstractItemModel* m = v->model();
    if (auto* l = qobject_cast<const QListView*>(v))
        return l->modelColumn();
    for (int c = 0; c < m->columnCount(v->rootIndex()); ++c) {
        if (auto* t = qobject_cast<const QTableView*>(v); t && t->isColumnHidden(c))
            continue;
        if (auto* t = qobject_cast<const QTreeView*>(v); t && t->isColumnHidden(c))
            continue;
        return c;
    }
    return 0;
}

class WindowKeys : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
            if (qobject_cast<QPushButton*>(o) || qobject_cast<QToolButton*>(o))
                return enter_presses(static_cast<QAbstractButton*>(o), static_cast<QKeyEvent*>(e));
            return false;
        case QEvent::FocusIn:
            if (auto* v = qobject_cast<QAbstractItemView*>(o)) {
                v->setTabKeyNavigation(false);
                // A click chooses its own row.
                if (static_cast<QFocusEvent*>(e)->reason() != Qt::MouseFocusReason)
                    select_current_row(v);
            }
            return false;
        default: return false;
        }
    }
};

}  // namespace

void select_current_row(QAbstractItemView* v)
{
    QItemSelectionModel* selection = v->selectionModel();
    const QAbstractItemModel* m = v->model();
    // A list whose selection is a choice of entries (each click toggles one) is left as it is.
    if (!selection || !m || v->selectionMode() == QAbstractItemView::NoSelection
        || v->selectionMode() == QAbstractItemView::MultiSelection || selection->hasSelection()
        || m->rowCount(v->rootIndex()) == 0)
        return;
    QModelIndex row = v->currentIndex();
    if (!row.isValid()) {
        row = v->indexAt(QPoint(1, 1));  // the top row in view
        if (!row.isValid())
            row = m->index(0, first_shown_column(v), v->rootIndex());
    }
    if (!row.isValid() || !(row.flags() & Qt::ItemIsSelectable))
        return;
    QItemSelectionModel::SelectionFlags how = QItemSelectionModel::ClearAndSelect;
    if (keeps_selection_on_focus(v))
        how = QItemSelectionModel::NoUpdate;  // current, announced, not selected
    else if (v->selectionBehavior() == QAbstractItemView::SelectRows)
        how |= QItemSelectionModel::Rows;
    else if (v->selectionBehavior() == QAbstractItemView::SelectColumns)
        how |= QItemSelectionModel::Columns;
    // The row stays where it is on the screen: a view scrolled to its end stays there.
    const bool scrolls = v->hasAutoScroll();
    v->setAutoScroll(false);
    selection->setCurrentIndex(row, how);
    v->setAutoScroll(scrolls);
}

void keep_selection_on_focus(QAbstractItemView* view) { view->setProperty(kKeepsSelection, true); }

bool keeps_selection_on_focus(const QAbstractItemView* view) { return view->property(kKeepsSelection).toBool(); }

void make_current_told(QAbstractItemView* view, const QModelIndex& index, QItemSelectionModel::SelectionFlags how)
{
    QItemSelectionModel* selection = view->selectionModel();
    if (view->currentIndex() == index)
        selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    selection->setCurrentIndex(index, how);
}

void install_window_keys()
{
    static WindowKeys* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new WindowKeys(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace core
