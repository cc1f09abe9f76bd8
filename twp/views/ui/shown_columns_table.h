#pragma once
// A table view whose model keeps columns the view hides (message ids, dates as day numbers): a
// screen reader is told what the table shows the eye and nothing else. Qt's own accessible table
// lists every column of the model, hidden ones included, so a reader announced the ids and the
// day numbers and counted columns nobody sees.
//
// What a screen reader gets: the column count, the titles and the cells of the shown columns, in
// the order they are shown; the children are the titles (one per shown column), then each row's
// shown cells, so child index, row and column agree. The focus and the selection the view
// announces name a shown cell of the row (the current cell of a whole-row list often sits in a
// hidden column). A row in view is read whole, its cells past the table's side edge included.
// Hiding or showing a column takes effect at the next question. The arrow keys
// move on from a current cell in a hidden column as from its row's first shown cell.
#include <QTableView>
#include <vector>

namespace views {

class ShownColumnsTable : public QTableView {
    Q_OBJECT
public:
    explicit ShownColumnsTable(QWidget* parent = nullptr);

    // The model's columns the view shows, left to right.
    std::vector<int> shown_columns() const;
    // The place among the table's accessible children of the cell at that model row and column
    // (row -1: the column's title); -1 when the column is hidden.
    int accessible_child(int row, int column) const;
    // The cell a screen reader is told of for that index: its own, or, when its column is hidden,
    // the first shown cell of its row; -1 when there is none.
    int accessible_child_for(const QModelIndex& index) const;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
};

}  // namespace views
