#include "twp/core/ui/earlier_rows.h"

#include "twp/core/table_model.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>

namespace core {

namespace {
constexpr int kEarlierPage = 256;
}  // namespace

void read_earlier_rows_when_reached(QAbstractItemView* view, TableModel* model)
{
    const QPointer<TableModel> guard(model);
    const auto reached = [view, guard] {
        if (!guard || !guard->can_fetch_earlier())
            return;
        QScrollBar* bar = view->verticalScrollBar();
        const QModelIndex current = view->currentIndex();
        if (bar->value() != bar->minimum() && !(current.isValid() && current.row() == 0))
            return;
        const int at = bar->value();
        const int n = guard->fetch_earlier(kEarlierPage);
        if (n <= 0)
            return;
        // The scroll range follows the new rows at once, then the rows in sight are kept in sight.
        view->doItemsLayout();
        if (view->verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
            bar->setValue(at + n);
        } else if (auto* table = qobject_cast<QTableView*>(view)) {
            bar->setValue(at + table->verticalHeader()->sectionPosition(n));
        }
    };
    // Queued: the rows go in after the model and the view are done telling of the last change.
    QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, view, reached, Qt::QueuedConnection);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view, reached,
                     Qt::QueuedConnection);
}

}  // namespace core
