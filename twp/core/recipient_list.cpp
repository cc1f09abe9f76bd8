#include "twp/core/recipient_list.h"

#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/wait.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"

#include <algorithm>

namespace TWNet {

QString RecipientListItem::text() const
{
    if (pin)
        return label + QStringLiteral(" | ") + *pin;
    return label;
}

QString recipient_label(const QString& short_name, const QString& full_name, bool group, bool adhoc,
                        bool group_label_after)
{
    const QString base = full_name.trimmed().isEmpty() ? short_name : full_name;
    QString mark;
    if (group)
        mark = QStringLiteral("G");
    else if (adhoc)
        mark = QStringLiteral("A");
    if (mark.isEmpty())
        return base;
    return group_label_after ? base + QStringLiteral(" (") + mark + QLatin1Char(')')
                             : QLatin1Char('(') + mark + QStringLiteral(") ") + base;
}

RecipientListItem make_recipient_item(const QString& short_name, const QString& full_name, bool group,
                                      bool adhoc, std::optional<std::int32_t> priority,
                                      bool group_label_after)
{
    RecipientListItem item;
    item.label = recipient_label(short_name, full_name, group, adhoc, group_label_after);
    item.name = full_name.trimmed().isEmpty() ? short_name : full_name;
    item.short_name = short_name;
    item.priority = priority;
    item.group = group;
    item.adhoc = adhoc && !group;
    return item;
}

RecipientListItem make_adhoc_pick(const RecipientListItem& recipient, const QString& pin)
{
    RecipientListItem pick = recipient;
    pick.label = recipient.label.trimmed();
    pick.priority.reset();
    pick.pin = pin;
    return pick;
}

std::vector<RecipientListItem> read_recipient_items(twdb::Database& db, bool group_label_after)
{
    std::vector<RecipientListItem> items;
    twdb::Recordset rs = db.query(
        QStringLiteral("select tw_name,tw_full_name,tw_group,tw_ad_hoc,tw_priority from tw_recipients"));
    items.reserve(size_t(rs.recordCount()));
    for (; !rs.eof(); rs.moveNext()) {
        if (rs.isNull(QStringLiteral("tw_name")) || rs.text(QStringLiteral("tw_name")).isEmpty())
            continue;
        std::optional<std::int32_t> priority;
        if (!rs.isNull(QStringLiteral("tw_priority")))
            priority = std::int32_t(rs.number(QStringLiteral("tw_priority")));
        items.push_back(make_recipient_item(rs.text(QStringLiteral("tw_name")),
                                            rs.text(QStringLiteral("tw_full_name")),
                                            rs.flag(QStringLiteral("tw_group")),
                                            rs.flag(QStringLiteral("tw_ad_hoc")), priority,
                                            group_label_after));
    }
    return items;
}

bool list_order_less(const RecipientListItem& a, const RecipientListItem& b)
{
    const int c = a.text().compare(b.text(), Qt::CaseInsensitive);
    if (c != 0)
        return c < 0;
    return a.short_name.compare(b.short_name, Qt::CaseInsensitive) < 0;
}

int RecipientListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant RecipientListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const RecipientListItem& it = item(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return it.text();
    case Qt::ToolTipRole:
        return it.short_name;
    default:
        return {};
    }
}

int RecipientListModel::add(const RecipientListItem& item)
{
    const auto pos = std::upper_bound(m_items.begin(), m_items.end(), item, list_order_less);
    const int row = int(pos - m_items.begin());
    beginInsertRows({}, row, row);
    m_items.insert(pos, item);
    endInsertRows();
    return row;
}

void RecipientListModel::remove(int row)
{
    if (row < 0 || row >= count())
        return;
    beginRemoveRows({}, row, row);
    m_items.erase(m_items.begin() + row);
    endRemoveRows();
}

void RecipientListModel::clear()
{
    beginResetModel();
    m_items.clear();
    endResetModel();
}

void RecipientListModel::set_items(std::vector<RecipientListItem> items)
{
    std::stable_sort(items.begin(), items.end(), list_order_less);
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

int RecipientListModel::find_short_name(const QString& short_name) const
{
    for (int i = 0; i < count(); ++i)
        if (item(i).short_name.compare(short_name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

RecipientListModel& picked_list()
{
    static auto* m = new RecipientListModel;
    return *m;
}

RecipientListModel& unpicked_list()
{
    static auto* m = new RecipientListModel;
    return *m;
}

void show_users()
{
    picked_list().clear();
    unpicked_list().clear();
    const std::vector<RecipientListItem> items =
        tw::trapped(QStringLiteral("Procedure: show_users"), [] {
            const bool after = get_setting_flag(QStringLiteral("display"),
                                                QStringLiteral("group_label_after")) != 0;
            return read_recipient_items(global_db(), after);
        });
    tw::do_events();
    unpicked_list().set_items(items);
    tw::do_events();
    unpicked_list().announce_refill();
}

}  // namespace TWNet
