#include "twp/core/sort_proxy.h"

#include "twp/core/table_model.h"

#include <QScopedValueRollback>

namespace core {

SortProxy::SortProxy(QObject* parent) : QSortFilterProxyModel(parent) { setDynamicSortFilter(true); }

void SortProxy::setSourceModel(QAbstractItemModel* model)
{
    m_table = qobject_cast<TableModel*>(model);
    Q_ASSERT(m_table || !model);
    m_in_memory = false;
    QSortFilterProxyModel::setSourceModel(model);
}

bool SortProxy::sort_by(const SortKeys& keys, const std::function<bool(double)>& tick)
{
    m_keys = keys;
    if (!m_table)
        return true;
    m_order = m_table->complete_order(keys);
    if (m_table->all_fetched()) {
        // Every row is here: order them in memory and leave the model's rows as they are. The
        // directions are in the keys, so the base class sorts "ascending" by lessThan.
        m_in_memory = true;
        m_table->set_sort_keys(keys);
        const int column = m_order.empty() ? -1 : keys.empty() ? m_order.front().column : keys.front().column;
        // The base class skips a sort by the column and direction it has already: new keys on the
        // same column must sort again.
        const QScopedValueRollback sorting(m_sorting, true);
        if (column >= 0 && sortColumn() == column && sortOrder() == Qt::AscendingOrder)
            invalidate();
        else
            QSortFilterProxyModel::sort(column, Qt::AscendingOrder);
    } else {
        m_in_memory = false;
        const QScopedValueRollback sorting(m_sorting, true);
        QSortFilterProxyModel::sort(-1);
        if (!m_table->set_sort_keys(keys, tick)) {
            // The rows held stay in the order they were read in.
            m_keys = m_table->sort_keys();
            m_order = m_table->complete_order(m_keys);
            return false;
        }
    }
    return true;
}

void SortProxy::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || !m_table || column >= m_table->columnCount()) {
        sort_by({});
        return;
    }
    sort_by(m_key_table.keys_for(column, order, m_table->column(column).kind));
}

void SortProxy::fetchMore(const QModelIndex& parent)
{
    if (!m_sorting) {
        QSortFilterProxyModel::fetchMore(parent);
        return;
    }
    if (m_fetch_queued || parent.isValid())
        return;
    m_fetch_queued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_fetch_queued = false;
            fetchMore({});
        },
        Qt::QueuedConnection);
}

bool SortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (!m_table)
        return QSortFilterProxyModel::lessThan(left, right);
    const TableModel* t = m_table;
    return compare_rows(
               m_order, [t](int row, int column) -> const QVariant& { return t->value(row, column); }, left.row(),
               right.row())
        < 0;
}

}  // namespace core
