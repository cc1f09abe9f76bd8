/*
 * Makes a plain QTableView, once marked by a property, tell accessibility clients of its shown
 * columns only. Marking the view installs a factory, which gives marked views the table interface
 * below; that makes titles and cells on request and caches them by child number. Two numberings
 * run side by side: child numbers count every model column plus the row header, while the table
 * methods count shown columns only. shown() and child_index() translate from the second to the
 * first, and the places of hidden columns stay in the count but give no child.
 */
#include "twp/views/ui/table_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>
#include <QWindow>

namespace views {

namespace {

// The dynamic property that marks a view; announce_shown_columns_only() sets it and the factory
// reads it.
const char* const kShownOnly = "tw_shown_columns_only";

// The place of a cell among the table's children: Qt's numbering, with the row header's column.
int child_index(const QTableView* view, int row, int column)
{
    // One more column for the row header and one more row for the titles. With 5 model columns,
    // row 2 and column 3 give 3 * 6 + 4 = 22, and the title of column 3 (row -1) gives 4.
    return (row + 1) * (view->model()->columnCount() + 1) + column + 1;
}

// A cell's or a title's common part.
class Part : public QAccessibleInterface {
public:
    explicit Part(QTableView* view) : m_view(view) {}
    // With no QObject behind it, a part is not cleaned up by Qt together with one; the table
    // deletes it by id in forget_children().
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    // Null once the view is destroyed; the validity checks test it first, as a client may hold a
    // part longer than the view lives.
    QPointer<QTableView> m_view;
};

class TitleCell : public Part {
public:
    TitleCell(QTableView* view, int column) : Part(view), m_column(column) {}
    int column() const { return m_column; }
    // A title stays valid while the model still has its column; the count is asked each time
    // because the model may shrink or be replaced.
    bool isValid() const override { return m_view && m_view->model() && m_column < m_view->model()->columnCount(); }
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
        const QHeaderView* h = m_view->horizontalHeader();
        // The section's position is relative to the header's viewport, scrolling included, so that
        // viewport does the mapping to the screen.
        const QRect r(h->sectionViewportPosition(m_column), 0, h->sectionSize(m_column), h->height());
        return QRect(h->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override { return {}; }

private:
    int m_column;
};

// One data cell, held by a persistent index: it keeps to its item when rows move and turns invalid
// when the row is removed. Nothing is copied from the model, so each answer is current.
class Cell : public Part, public QAccessibleTableCellInterface {
public:
    Cell(QTableView* view, const QModelIndex& index) : Part(view), m_index(index) {}
    const QPersistentModelIndex& index() const { return m_index; }

    bool isValid() const override { return m_view && m_index.isValid(); }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name) {
            const QVariant spoken = m_index.data(Qt::AccessibleTextRole);
            // An accessible text from the model wins over the displayed one, even when it is an
            // empty string; only a missing value falls back.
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
        s.focused = m_view->hasFocus() && m_view->currentIndex() == QModelIndex(m_index);
        // Any overlap with the viewport counts as showing, so a cell scrolled wholly past a side
        // edge is reported invisible, just as one above or below. A hidden cell has an empty
        // rectangle, which intersects nothing.
        s.invisible = !m_view->viewport()->rect().intersects(m_view->visualRect(m_index));
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // Cast to the second base before it becomes a void pointer; otherwise the caller would
        // read the wrong part of the object.
        return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    bool isSelected() const override
    {
        return isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override
    {
        QAccessibleInterface* table = parent();
        // Row -1 is the titles' row in child_index(), and the model column is used because child
        // numbers count hidden columns as well.
        QAccessibleInterface* title = table && isValid() ? table->child(child_index(m_view, -1, m_index.column())) : nullptr;
        return title ? QList<QAccessibleInterface*>{title} : QList<QAccessibleInterface*>{};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override
    {
        // Counted among the shown columns.
        int k = 0;
        // Counts the shown columns before this one, in model order as shown() lists them. With
        // columns 0 and 2 hidden, column 3 passes only column 1 and gets 1.
        for (int c = 0; isValid() && c < m_index.column(); ++c)
            k += m_view->isColumnHidden(c) ? 0 : 1;
        return k;
    }
    int rowIndex() const override { return m_index.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPersistentModelIndex m_index;
};

// The accessible interface of a marked view, not a widget; it lives in the unnamed namespace,
// apart from the view class of the same name. Its table methods take positions among the shown
// columns, its child methods the full numbering.
class ShownColumnsTable : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ShownColumnsTable(QTableView* view) : QAccessibleWidget(view, QAccessible::Table) {}
    ~ShownColumnsTable() override { forget_children(); }

    QTableView* view() const { return static_cast<QTableView*>(widget()); }
    QAbstractItemModel* model() const { return view()->model(); }

    // The model columns not hidden, in model order. An entry's position is the column number the
    // table methods use, so it must agree with Cell::columnIndex().
    std::vector<int> shown() const
    {
        std::vector<int> out;
        for (int c = 0; model() && c < model()->columnCount(); ++c)
            if (!view()->isColumnHidden(c))
                out.push_back(c);
        return out;
    }

    // The children.
    int childCount() const override
    {
        // Counts the places, including those where child() returns null: 20 rows and 5 model
        // columns give 21 * 6 = 126, whatever is hidden.
        return model() ? (model()->rowCount() + 1) * (model()->columnCount() + 1) : 0;
    }
    QAccessibleInterface* child(int i) const override
    {
        if (!model() || i < 0 || i >= childCount())
            return nullptr;
        // Undoes child_index(): with 5 model columns, 22 / 6 - 1 is row 2 and 22 % 6 - 1 is column
        // 3. Column -1 is the row header's place, row -1 the titles'.
        const int columns = model()->columnCount() + 1;
        const int row = i / columns - 1;
        const int column = i % columns - 1;
        if (column < 0 || view()->isColumnHidden(column))
            return nullptr;  // the row header's place, or a hidden column's
        // A cached child is reused only if Qt still knows its id and it is still valid; otherwise
        // a new one is made and takes over the entry.
        if (const auto id = m_children.constFind(i); id != m_children.constEnd())
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(*id); known && known->isValid())
                return known;
        QAccessibleInterface* made = row < 0 ? static_cast<QAccessibleInterface*>(new TitleCell(view(), column))
                                             : new Cell(view(), model()->index(row, column, view()->rootIndex()));
        // Qt's cache manages the interface from here on; the table keeps the id alone, for finding
        // it again and for deleting it.
        m_children.insert(i, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    int indexOfChild(const QAccessibleInterface* c) const override
    {
        // Computed from the cell's present row and column, so a cell whose row has moved reports
        // where it is now.
        if (const auto* cell = dynamic_cast<const Cell*>(c))
            return cell->isValid() ? child_index(view(), cell->index().row(), cell->index().column()) : -1;
        if (const auto* title = dynamic_cast<const TitleCell*>(c))
            return child_index(view(), -1, title->column());
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Screen coordinates are turned into viewport ones first, as indexAt() expects.
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(child_index(view(), at.row(), at.column())) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        // The base still answers for the other interfaces of an ordinary widget.
        return QAccessibleWidget::interface_cast(t);
    }

    // The table, by shown columns.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        const std::vector<int> s = shown();
        if (column < 0 || column >= int(s.size()) || row < 0 || row >= rowCount())
            return nullptr;
        // Translates a shown position to its model column before numbering: with columns 1, 3 and
        // 4 of 5 shown, row 0 and column 2 mean model column 4, child 11.
        return child(child_index(view(), row, s[size_t(column)]));
    }
    QString columnDescription(int column) const override
    {
        const std::vector<int> s = shown();
        return column >= 0 && column < int(s.size()) ? model()->headerData(s[size_t(column)], Qt::Horizontal).toString()
                                                      : QString();
    }
    int columnCount() const override { return int(shown().size()); }
    int rowCount() const override { return model() ? model()->rowCount() : 0; }
    QString rowDescription(int) const override { return {}; }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> out;
        if (!view()->selectionModel())
            return out;
        // A selected row brings its hidden columns along in this list. They are skipped here,
        // since child() would give null for them and the list would hold null entries.
        for (const QModelIndex& i : view()->selectionModel()->selectedIndexes())
            if (!view()->isColumnHidden(i.column()))
                out << child(child_index(view(), i.row(), i.column()));
        return out;
    }
    int selectedCellCount() const override { return int(selectedCells().size()); }
    QList<int> selectedRows() const override
    {
        QList<int> out;
        if (view()->selectionModel())
            for (const QModelIndex& i : view()->selectionModel()->selectedRows())
                out << i.row();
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
    bool selectRow(int row) override
    {
        // Checked before the selection is touched: false means nothing was changed.
        if (!model() || !view()->selectionModel() || row < 0 || row >= rowCount())
            return false;
        // The Rows flag spreads the selection from column 0 over the whole row, so it does not
        // matter whether column 0 is shown. Rows already selected stay so, as Select only adds.
        view()->selectionModel()->select(model()->index(row, 0, view()->rootIndex()),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        return true;
    }
    bool unselectRow(int row) override
    {
        if (!model() || !view()->selectionModel() || row < 0 || row >= rowCount())
            return false;
        // Takes away this row only, again as a whole.
        view()->selectionModel()->select(model()->index(row, 0, view()->rootIndex()),
                                         QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Dropped on every kind of model change, data changes included; the children are made afresh
    // when next asked for.
    void modelChange(QAccessibleTableModelChangeEvent*) override { forget_children(); }

private:
    // Also run by the destructor. Deleting goes through the ids because Qt's cache holds the
    // interfaces, and the table of ids is emptied so that none is used again.
    void forget_children() const
    {
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
        m_children.clear();
    }

    // The ids of the titles and cells made so far, by child number. Mutable because child() is
    // const yet fills it on request.
    mutable QHash<int, QAccessible::Id> m_children;
};

QAccessibleInterface* shown_columns_factory(const QString&, QObject* object)
{
    // The factory is asked about other objects too, so both the type and the mark are tested; null
    // leaves the object to Qt's usual interface.
    auto* view = qobject_cast<QTableView*>(object);
    if (view && view->property(kShownOnly).toBool())
        return new ShownColumnsTable(view);
    return nullptr;
}

}  // namespace

void announce_shown_columns_only(QTableView* view)
{
    // However many views are marked, the factory is installed once, at the first call.
    static const bool installed = [] {
        QAccessible::installFactory(shown_columns_factory);
        return true;
    }();
    (void)installed;
    // Set before the query below, because that query may create the interface there and then, and
    // the factory decides by this mark.
    view->setProperty(kShownOnly, true);
    // An interface made before (a change of its name is announced as soon as it is set) is
    // dropped, so the next question gets this one.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(view);
        made && !dynamic_cast<ShownColumnsTable*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

}  // namespace views
