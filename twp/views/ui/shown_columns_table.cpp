/*
 * Gives a table view its own accessibility tree, in which hidden model columns do not exist. The
 * view turns a model row and column into a child number; the accessible table turns that number
 * back into a title or a cell, makes it on first request and keeps it under its model row and
 * column. Both directions start from shown_columns(), read afresh for each question, and rely on
 * the same layout, titles first and then the rows. The focus and selection events carry child
 * numbers of this layout, so the view sends them itself and bypasses QTableView's handlers.
 */
#include "twp/views/ui/shown_columns_table.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPair>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWindow>
#include <algorithm>

namespace views {

namespace {

// Whether several rows may be selected, as Qt says it of its own views' cells: multi-selectable
// for either mode that allows it (the state the accessibility bus carries), extended-selectable
// where Shift and Ctrl extend it.
void add_selection_states(const QAbstractItemView* view, QAccessible::State& s)
{
    // ExtendedSelection sets both flags and MultiSelection only the first; the other modes leave
    // both off.
    const QAbstractItemView::SelectionMode mode = view->selectionMode();
    s.multiSelectable = mode == QAbstractItemView::MultiSelection || mode == QAbstractItemView::ExtendedSelection;
    s.extSelectable = mode == QAbstractItemView::ExtendedSelection;
}

// A title's or a cell's common part.
class Part : public QAccessibleInterface {
public:
    explicit Part(ShownColumnsTable* view) : m_view(view) {}
    // No QObject stands behind a title or a cell, so Qt cannot drop it along with one: the table
    // that registered it has to delete it by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    // The view, the model and the range are tested before isColumnHidden() is asked: a client may
    // still hold the interface after the view has gone or the model has lost columns.
    bool shown(int column) const
    {
        return m_view && m_view->model() && column >= 0 && column < m_view->model()->columnCount()
            && !m_view->isColumnHidden(column);
    }

    // Turns null when the view is destroyed, so an interface that outlives it answers as not
    // valid.
    QPointer<ShownColumnsTable> m_view;
};

// A shown column's title. It is known by its model column, so moving the column on screen changes
// its place among the children but not which title it is.
class Title : public Part {
public:
    Title(ShownColumnsTable* view, int column) : Part(view), m_column(column) {}
    int column() const { return m_column; }
    bool isValid() const override { return shown(m_column); }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return {};
        return m_view->model()->headerData(m_column, Qt::Horizontal).toString();
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // sectionViewportPosition() already allows for sideways scrolling, so the point is mapped
        // from the header's own viewport, not from the table's.
        const QHeaderView* h = m_view->horizontalHeader();
        const QRect r(h->sectionViewportPosition(m_column), 0, h->sectionSize(m_column), h->height());
        return QRect(h->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override { return {}; }

private:
    int m_column;
};

// One data cell. Its persistent index follows the row through sorts and insertions and turns
// invalid when the row is removed; texts and states are read through it at each call, so none of
// them can go stale here.
class Cell : public Part, public QAccessibleTableCellInterface {
public:
    Cell(ShownColumnsTable* view, const QModelIndex& index) : Part(view), m_index(index) {}
    const QPersistentModelIndex& index() const { return m_index; }

    // A cell whose column was hidden since is gone from the table.
    bool isValid() const override { return m_index.isValid() && shown(m_index.column()); }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name) {
            // The display text stands in only when the model gives no accessible text at all. An
            // empty string is still a valid QVariant, so it is returned as it is.
            const QVariant spoken = m_index.data(Qt::AccessibleTextRole);
            return spoken.isValid() ? spoken.toString() : m_index.data().toString();
        }
        if (t == QAccessible::Description)
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_view->visualRect(m_index);
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.selectable = true;
        s.focusable = true;
        s.selected = isSelected();
        // Compared by place, not by index: with the current index in a hidden column, the first
        // shown cell of that row is the one that reports the focus, the same cell that
        // currentChanged() announces.
        s.focused = m_view->hasFocus() && m_view->accessible_child_for(m_view->currentIndex()) == place();
        // A row in view is shown whole: the cells past the table's side edge are read with it (a
        // reader skips cells it is told are not showing, and read a history row without its
        // message).
        const QRect cell = m_view->visualRect(m_index);
        const QRect view = m_view->viewport()->rect();
        // Only the vertical overlap counts. In a viewport 100 pixels high (0 to 99), a cell from
        // 90 to 109 is showing and one from 100 to 119 is not, wherever they lie sideways. The
        // empty test catches hidden rows, whose rectangle is empty.
        s.invisible = cell.isEmpty() || cell.bottom() < view.top() || cell.top() > view.bottom();
        add_selection_states(m_view, s);
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // The cast matters: with two base classes, the void pointer must point at the table-cell
        // part of the object, not at its start.
        return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    bool isSelected() const override
    {
        return isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override
    {
        QAccessibleInterface* table = parent();
        // The titles are the first children, so a column's position among the shown ones is also
        // its title's child number.
        QAccessibleInterface* title = table && isValid() ? table->child(columnIndex()) : nullptr;
        return title ? QList<QAccessibleInterface*>{title} : QList<QAccessibleInterface*>{};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override
    {
        if (!isValid())
            return -1;
        // isValid() has ruled out a hidden column, so the search finds it. With columns 1, 3 and 4
        // shown, model column 3 gives 1.
        const std::vector<int> s = m_view->shown_columns();
        return int(std::find(s.begin(), s.end(), m_index.column()) - s.begin());
    }
    int rowIndex() const override { return isValid() ? m_index.row() : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // The cell's child number, worked out anew from where its row is now and which columns are
    // shown now; -1 once the cell is gone.
    int place() const { return isValid() ? m_view->accessible_child(m_index.row(), m_index.column()) : -1; }

private:
    QPersistentModelIndex m_index;
};

// The table as the accessibility client sees it. Rows and columns in its table methods are model
// rows and positions among the shown columns; child numbers run through the titles and then row by
// row.
class ShownColumnsAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ShownColumnsAccessible(ShownColumnsTable* view) : QAccessibleWidget(view, QAccessible::Table) {}
    ~ShownColumnsAccessible() override { forget_children(); }

    ShownColumnsTable* view() const { return static_cast<ShownColumnsTable*>(widget()); }
    QAbstractItemModel* model() const { return view()->model(); }

    // The table itself says whether several rows may be selected: a reader looks for it there.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        add_selection_states(view(), s);
        return s;
    }

    // The extra row is the titles': 20 rows with 3 shown columns make 63 children.
    int childCount() const override { return model() ? (rowCount() + 1) * columnCount() : 0; }
    QAccessibleInterface* child(int i) const override
    {
        const std::vector<int> s = view()->shown_columns();
        if (s.empty() || i < 0 || i >= childCount())
            return nullptr;
        // The inverse of accessible_child(). With columns 1, 3 and 4 shown, child 10 is row 10 / 3
        // - 1 = 2 and position 10 % 3 = 1, which is model column 3. Children 0 to 2 come out as
        // row -1, the titles.
        const int row = i / int(s.size()) - 1;
        const int column = s[size_t(i % int(s.size()))];
        // Keyed by model row and column because child numbers shift when a column is hidden: with
        // column 1 hidden as well, that same cell moves from child 10 to child 6, yet its key
        // stays (2, 3).
        const QPair<int, int> key(row, column);
        if (const auto id = m_children.constFind(key); id != m_children.constEnd()) {
            // A cell follows its row when the rows are sorted: kept only while it is still there.
            QAccessibleInterface* known = QAccessible::accessibleInterface(*id);
            const auto* cell = dynamic_cast<const Cell*>(known);
            // If a sort took the cell made for row 2 to row 5, its persistent index now says 5 and
            // it no longer answers for this key. A title has no row, so being valid is enough for
            // it.
            if (known && known->isValid() && (!cell || cell->index().row() == row))
                return known;
            // The interface is deleted before its entry is removed, since the id is read through
            // the iterator into that entry.
            QAccessible::deleteAccessibleInterface(*id);
            m_children.remove(key);
        }
        QAccessibleInterface* made = row < 0 ? static_cast<QAccessibleInterface*>(new Title(view(), column))
                                             : new Cell(view(), model()->index(row, column, view()->rootIndex()));
        // Registering hands the interface to Qt's cache, so only the id is kept and the interface
        // is later deleted through that id, not with delete.
        m_children.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    int indexOfChild(const QAccessibleInterface* c) const override
    {
        // The number is computed from the child itself, not looked up in m_children, so it is
        // right even after columns were hidden or moved since the child was made.
        if (const auto* cell = dynamic_cast<const Cell*>(c))
            return cell->place();
        if (const auto* title = dynamic_cast<const Title*>(c))
            return view()->accessible_child(-1, title->column());
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The point comes in screen coordinates, while indexAt() wants them relative to the
        // viewport.
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        const int place = at.isValid() ? view()->accessible_child(at.row(), at.column()) : -1;
        return place >= 0 ? child(place) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        // Without the keyboard focus no child has it. A current index in a hidden column leads to
        // its row's first shown cell, in line with Cell::state().
        const int place = view()->hasFocus() ? view()->accessible_child_for(view()->currentIndex()) : -1;
        return place >= 0 ? child(place) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        // Everything else goes to the base, so the interfaces a plain widget offers are kept.
        return QAccessibleWidget::interface_cast(t);
    }

    // The table, by shown columns.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        const int columns = columnCount();
        if (column < 0 || column >= columns || row < 0 || row >= rowCount())
            return nullptr;
        // One row is added to step over the titles: with 3 shown columns, row 0 and column 2 give
        // child 5.
        return child((row + 1) * columns + column);
    }
    QString columnDescription(int column) const override
    {
        const std::vector<int> s = view()->shown_columns();
        return column >= 0 && column < int(s.size()) ? model()->headerData(s[size_t(column)], Qt::Horizontal).toString()
                                                     : QString();
    }
    int columnCount() const override { return int(view()->shown_columns().size()); }
    int rowCount() const override { return model() ? model()->rowCount(view()->rootIndex()) : 0; }
    QString rowDescription(int) const override { return {}; }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> out;
        if (!view()->selectionModel())
            return out;
        // The selection model also lists the hidden columns of a selected row; accessible_child()
        // gives -1 for those and they are left out.
        for (const QModelIndex& i : view()->selectionModel()->selectedIndexes())
            if (const int place = view()->accessible_child(i.row(), i.column()); place >= 0)
                out << child(place);
        return out;
    }
    // Counting builds the whole list, and with it an interface for each selected shown cell not
    // made yet.
    int selectedCellCount() const override { return int(selectedCells().size()); }
    QList<int> selectedRows() const override
    {
        QList<int> out;
        if (view()->selectionModel())
            for (const QModelIndex& i : view()->selectionModel()->selectedRows())
                out << i.row();
        // The selection model lists rows by selection range, which need not be top to bottom.
        std::sort(out.begin(), out.end());
        return out;
    }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    // The lists select whole rows: no column is ever selected on its own.
    QList<int> selectedColumns() const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override
    {
        return view()->selectionModel() && view()->selectionModel()->isRowSelected(row, view()->rootIndex());
    }
    bool selectRow(int row) override { return select(row, QItemSelectionModel::Select); }
    bool unselectRow(int row) override { return select(row, QItemSelectionModel::Deselect); }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Rows come and go with the model: the children made for them are dropped (the cells read
    // their texts when asked, so a change of data keeps them).
    void modelChange(QAccessibleTableModelChangeEvent* e) override
    {
        // Inserted or removed rows would leave the keys naming other rows than their cells, so
        // everything is dropped and made again on request.
        if (e->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged)
            forget_children();
    }

private:
    bool select(int row, QItemSelectionModel::SelectionFlag how)
    {
        // A refused request returns false and leaves the selection alone; the row must exist and
        // the view must allow selecting.
        if (!model() || !view()->selectionModel() || row < 0 || row >= rowCount()
            || view()->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        // Column 0 is only a handle on the row: the Rows flag widens it to all columns, so this
        // works with column 0 hidden too.
        view()->selectionModel()->select(model()->index(row, 0, view()->rootIndex()), how | QItemSelectionModel::Rows);
        return true;
    }

    // Run on model changes and from the destructor, as the cached children belong to no QObject
    // that would take them along. Pointers handed out earlier are dead afterwards.
    void forget_children() const
    {
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
        m_children.clear();
    }

    // The titles and cells made so far, by model row (-1 for a title) and column.
    mutable QHash<QPair<int, int>, QAccessible::Id> m_children;
};

QAccessibleInterface* shown_columns_factory(const QString&, QObject* object)
{
    // Null for any other object lets Qt go on to its other factories and its own interfaces.
    if (auto* view = qobject_cast<ShownColumnsTable*>(object))
        return new ShownColumnsAccessible(view);
    return nullptr;
}

}  // namespace

ShownColumnsTable::ShownColumnsTable(QWidget* parent) : QTableView(parent)
{
    // The static's initializer runs once per process, with the first view constructed, so later
    // views do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(shown_columns_factory);
        return true;
    }();
    (void)installed;
}

std::vector<int> ShownColumnsTable::shown_columns() const
{
    std::vector<int> out;
    const QHeaderView* h = horizontalHeader();
    // Goes through the visual positions and maps each to its model column, so columns the user
    // dragged come out in screen order. Screen order 0, 3, 1, 2, 4 with 0 and 2 hidden gives 3, 1,
    // 4.
    for (int v = 0; model() && v < h->count(); ++v)
        if (const int c = h->logicalIndex(v); c >= 0 && !isColumnHidden(c))
            out.push_back(c);
    return out;
}

int ShownColumnsTable::accessible_child(int row, int column) const
{
    const std::vector<int> s = shown_columns();
    const auto at = std::find(s.begin(), s.end(), column);
    // Only the lower limit of the row is checked here; a row past the end gives a number that
    // child() refuses against childCount().
    if (at == s.end() || row < -1)
        return -1;
    // With columns 1, 3 and 4 shown, row 2 and column 3 give (2 + 1) * 3 + 1 = 10; row -1 gives
    // the plain position, 0 to 2.
    return (row + 1) * int(s.size()) + int(at - s.begin());
}

int ShownColumnsTable::accessible_child_for(const QModelIndex& index) const
{
    // An invalid index, such as the current one of an empty table, has no place, and the callers
    // then announce nothing.
    if (!index.isValid())
        return -1;
    if (!isColumnHidden(index.column()))
        return accessible_child(index.row(), index.column());
    const std::vector<int> s = shown_columns();
    return s.empty() ? -1 : accessible_child(index.row(), s.front());
}

// A current cell in a hidden column (a whole-row list's program may put it on column 0) would
// not move at all: the keys move on from its row's first shown cell.
QModelIndex ShownColumnsTable::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    // This has to come before the base call, which reads the current index itself. NoUpdate moves
    // the current cell and leaves the selection as it is; the row stays the same, so the key then
    // moves from there.
    if (current.isValid() && isColumnHidden(current.column()) && selectionModel())
        if (const std::vector<int> s = shown_columns(); !s.empty())
            selectionModel()->setCurrentIndex(current.siblingAtColumn(s.front()), QItemSelectionModel::NoUpdate);
    return QTableView::moveCursor(action, modifiers);
}

// Qt's own announcements number the children by model column; these name the shown cell.
void ShownColumnsTable::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The place is worked out only while an accessibility client is active, which spares the
    // column scan on every cursor move.
    if (QAccessible::isActive())
        if (const int place = accessible_child_for(current); place >= 0) {
            QAccessibleEvent event(this, QAccessible::Focus);
            event.setChild(place);
            QAccessible::updateAccessibility(&event);
        }
    // Called on QAbstractItemView on purpose: QTableView's own handler would send a second focus
    // event with Qt's numbering.
    QAbstractItemView::currentChanged(current, previous);
}

void ShownColumnsTable::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (QAccessible::isActive()) {
        const auto announce = [this](const QItemSelection& which, QAccessible::Event type) {
            // The first cell of the first range (the whole list may be selected: not listed).
            const QModelIndex first = which.isEmpty() ? QModelIndex() : QModelIndex(which.first().topLeft());
            // A whole-row range starts at column 0, which may be hidden. With columns 1, 3 and 4
            // shown, selecting row 2 is announced as child 9, that row's first shown cell.
            if (const int place = accessible_child_for(first); place >= 0) {
                QAccessibleEvent event(this, type);
                event.setChild(place);
                QAccessible::updateAccessibility(&event);
            }
        };
        announce(selected, QAccessible::SelectionAdd);
        announce(deselected, QAccessible::SelectionRemove);
    }
    // QTableView's handler is passed over here too, for the same reason as in currentChanged().
    QAbstractItemView::selectionChanged(selected, deselected);
}

}  // namespace views
