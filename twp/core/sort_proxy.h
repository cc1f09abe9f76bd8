#pragma once
// The sort proxy of every table view. A header click or a named order becomes a list of sort keys
// (see SortKeyTable); the proxy then orders the rows in memory when the model holds them all, and
// otherwise has the model read its first page again in that order, since rows not read yet cannot
// be sorted in memory. Either way the order is the same, for both follow one list of keys.
#include "twp/core/sort_keys.h"

#include <QSortFilterProxyModel>
#include <functional>

namespace core {

class TableModel;

class SortProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit SortProxy(QObject* parent = nullptr);

    // The source must be a TableModel.
    void setSourceModel(QAbstractItemModel* model) override;
    TableModel* table() const { return m_table; }

    // The keys a header click on each column sorts by.
    void set_key_table(SortKeyTable table) { m_key_table = std::move(table); }

    // With tick, a model that reads the new order aside first runs it meanwhile (see
    // TableModel::set_sort_keys); false, the order as it was, when tick ended that read.
    bool sort_by(const SortKeys& keys, const std::function<bool(double)>& tick = {});
    // A header click: the keys of the column from the key table; column -1 drops the order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    const SortKeys& keys() const { return m_keys; }
    // True when the proxy orders the rows itself, false when the model's query does.
    bool sorts_in_memory() const { return m_in_memory; }

    void fetchMore(const QModelIndex& parent) override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    TableModel* m_table = nullptr;
    SortKeyTable m_key_table;
    SortKeys m_keys;
    SortKeys m_order;  // m_keys with the model's tie-break
    bool m_in_memory = false;
    // While a sort tells the views of the new order, a fetch waits for the event loop (see
    // TableModel).
    bool m_sorting = false;
    bool m_fetch_queued = false;
};

}  // namespace core
