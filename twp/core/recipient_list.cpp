/*
 * Reads the recipient directory into list entries and keeps them in two sorted models, one for the
 * picked entries and one for the rest. row_of() flattens an entry into a row of a source table and
 * item() rebuilds it from there. The sorting proxy on top gives the order, so the row numbers
 * callers pass are sorted positions, which source_row() translates. show_users() empties both
 * lists and refills the unpicked one; refresh_users() builds on it and then puts the earlier picks
 * back.
 */
#include "twp/core/recipient_list.h"

#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/wait.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"

namespace core {

QString RecipientListItem::text() const
{
    // A label "Anna" with the pin "12" shows as "Anna | 12"; a pin that is present but empty still
    // adds the separator.
    if (pin)
        return label + QStringLiteral(" | ") + *pin;
    return label;
}

// A full name of blanks alone counts as missing, and the group mark wins over the ad-hoc one. A
// group with the full name "Operations" becomes "(G) Operations", or "Operations (G)" when the
// mark goes after.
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

RecipientListItem make_recipient_item(const QString& short_name, const QString& full_name, bool group, bool adhoc,
                                      std::optional<std::int32_t> priority, bool group_label_after)
{
    RecipientListItem item;
    item.label = recipient_label(short_name, full_name, group, adhoc, group_label_after);
    item.name = full_name.trimmed().isEmpty() ? short_name : full_name;
    item.short_name = short_name;
    item.priority = priority;
    item.group = group;
    // A group is not ad hoc as well, which matches the label, where the group mark is tested
    // first.
    item.adhoc = adhoc && !group;
    return item;
}

// Changes a copy, so the given entry keeps its priority and its own pin while the pick carries the
// new pin and no priority.
RecipientListItem make_adhoc_pick(const RecipientListItem& recipient, const QString& pin)
{
    RecipientListItem pick = recipient;
    pick.label = recipient.label.trimmed();
    pick.priority.reset();
    pick.pin = pin;
    return pick;
}

std::vector<RecipientListItem> read_recipient_items(platform::db::Database& db, bool group_label_after)
{
    // Walked once, straight from the statement: the list of a large directory is the start's
    // largest read. No other order than the one the rows were written in.
    enum { Name, FullName, Group, Adhoc, Priority };
    std::vector<RecipientListItem> items;
    for (platform::db::Cursor c =
             db.cursor(QStringLiteral("select tw_name, tw_full_name, tw_group, tw_ad_hoc, tw_priority "
                                      "from tw_recipients order by rowid"));
         !c.eof(); c.moveNext()) {
        // The enum above numbers the columns in the order the query selects them; the two must
        // change together.
        const QString name = c.value(Name).toString();
        // A null name reads as an empty text too. Rows without a short name are left out, as
        // refresh_users() finds entries again by it.
        if (name.isEmpty())
            continue;
        const QVariant p = c.value(Priority);
        // A null priority stays absent, distinct from a stored 0.
        std::optional<std::int32_t> priority;
        if (p.isValid() && !p.isNull())
            priority = std::int32_t(p.toLongLong());
        items.push_back(make_recipient_item(name, c.value(FullName).toString(), c.value(Group).toBool(),
                                            c.value(Adhoc).toBool(), priority, group_label_after));
    }
    return items;
}

namespace {

// The entries' table: what the list shows and sorts by, then the rest of the entry.
enum EntryColumn { Text, ShortName, Arrival, Label, Name, Priority, Group, Adhoc, Pin };

core::TableQuery entry_columns()
{
    using core::SortKind;
    core::TableQuery q;
    // These stand in the order of EntryColumn, since row_of() and item() address the cells by the
    // enum's values.
    q.columns = {{QStringLiteral("Text"), {}, SortKind::Text},
                 {QStringLiteral("Short name"), {}, SortKind::Text, true},
                 {QStringLiteral("Arrival"), {}, SortKind::Number, true},
                 {QStringLiteral("Label"), {}, SortKind::Text, true},
                 {QStringLiteral("Name"), {}, SortKind::Text, true},
                 {QStringLiteral("Priority"), {}, SortKind::Number, true},
                 {QStringLiteral("Group"), {}, SortKind::Number, true},
                 {QStringLiteral("Ad hoc"), {}, SortKind::Number, true},
                 {QStringLiteral("Address"), {}, SortKind::Text, true}};
    // Entries alike in text and short name keep the order they came in.
    q.unique_column = Arrival;
    return q;
}

// The pick lists' order: what the entry shows, then its short name.
core::SortKeys list_order()
{
    return {{Text, Qt::AscendingOrder, core::SortKind::Text}, {ShortName, Qt::AscendingOrder, core::SortKind::Text}};
}

// An unset cell gives no value, while an empty text that was set comes back as a present, empty
// one. So an entry without a pin and one with an empty pin survive the trip through the table as
// different entries.
std::optional<QString> optional_text(const QVariant& v)
{
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

}  // namespace

RecipientListModel::RecipientListModel(QObject* parent) : core::SortProxy(parent), m_entries(entry_columns())
{
    m_entries.set_rows({});
    setSourceModel(&m_entries);
    sort_by(list_order());
}

core::TableModel::Row RecipientListModel::row_of(const RecipientListItem& item)
{
    // Pin is the last enumerator, so this makes one cell for each column, nine in all. Priority
    // and pin cells stay unset when the entry has none.
    core::TableModel::Row row(Pin + 1);
    row[Text] = item.text();
    row[ShortName] = item.short_name;
    // The count runs on through clear() and set_items(), so each row gets a number of its own and
    // later entries a higher one.
    row[Arrival] = ++m_arrivals;
    row[Label] = item.label;
    row[Name] = item.name;
    if (item.priority)
        row[Priority] = qlonglong(*item.priority);
    row[Group] = item.group;
    row[Adhoc] = item.adhoc;
    if (item.pin)
        row[Pin] = *item.pin;
    return row;
}

// The answer holds only until the list next changes: an entry added or removed can shift both the
// sorted and the source positions.
int RecipientListModel::source_row(int row) const { return mapToSource(index(row)).row(); }

RecipientListItem RecipientListModel::item(int row) const
{
    const int r = source_row(row);
    RecipientListItem it;
    it.label = m_entries.value(r, Label).toString();
    it.name = m_entries.value(r, Name).toString();
    it.short_name = m_entries.value(r, ShortName).toString();
    if (const QVariant& p = m_entries.value(r, Priority); p.isValid())
        it.priority = std::int32_t(p.toLongLong());
    it.group = m_entries.value(r, Group).toBool();
    it.adhoc = m_entries.value(r, Adhoc).toBool();
    it.pin = optional_text(m_entries.value(r, Pin));
    return it;
}

// Gives copies in the order shown, so the result stays usable after the list is cleared.
std::vector<RecipientListItem> RecipientListModel::items() const
{
    std::vector<RecipientListItem> out;
    out.reserve(size_t(count()));
    for (int i = 0; i < count(); ++i)
        out.push_back(item(i));
    return out;
}

QVariant RecipientListModel::data(const QModelIndex& index, int role) const
{
    // The label shows the full name where there is one, so the tooltip is where the short name can
    // then be seen.
    if (role == Qt::ToolTipRole && index.isValid())
        return m_entries.value(mapToSource(index).row(), ShortName);
    return core::SortProxy::data(index, role);
}

int RecipientListModel::add(const RecipientListItem& item)
{
    const int r = m_entries.append_row(row_of(item));
    // The entry is appended last in the source but shown where it sorts, so the row answered is
    // its sorted position, which may well be 0.
    return mapFromSource(m_entries.index(r, 0)).row();
}

void RecipientListModel::remove(int row)
{
    if (row < 0 || row >= count())
        return;
    // The rows below move up by one: after row 2 is removed, the former row 3 is row 2. A caller
    // removing several should go from the last to the first.
    m_entries.remove_row(source_row(row));
}

void RecipientListModel::clear() { m_entries.set_rows({}); }

void RecipientListModel::set_items(std::vector<RecipientListItem> items)
{
    // The rows are built first and handed over in one call, replacing what the list held.
    std::vector<core::TableModel::Row> rows;
    rows.reserve(items.size());
    for (const RecipientListItem& it : items)
        rows.push_back(row_of(it));
    m_entries.set_rows(std::move(rows));
}

// Walks the rows in the order shown and answers the first match without regard to case, or -1.
int RecipientListModel::find_short_name(const QString& short_name) const
{
    for (int i = 0; i < count(); ++i)
        if (m_entries.value(source_row(i), ShortName).toString().compare(short_name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

RecipientListModel& picked_list()
{
    // Created at the first call and not deleted, so the reference stays valid for the rest of the
    // run.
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
    // The picks are dropped here as well; a caller that wants to keep them must copy them first,
    // as refresh_users() does.
    picked_list().clear();
    unpicked_list().clear();
    const std::vector<RecipientListItem> items = platform::trapped(QStringLiteral("Procedure: show_users"), [] {
        const bool after = get_setting_flag(QStringLiteral("display"), QStringLiteral("group_label_after")) != 0;
        return read_recipient_items(global_db(), after);
    });
    platform::do_events();
    unpicked_list().set_items(items);
    platform::do_events();
    unpicked_list().announce_refill();
}

void refresh_users()
{
    // Taken before show_users() clears the list; these copies are all that is left of the picks
    // afterwards.
    const std::vector<RecipientListItem> picks = picked_list().items();
    show_users();
    // A plain pick moves its entry out of the unpicked list, while an ad-hoc pick leaves it there,
    // so several ad-hoc picks of one recipient with different addresses all come back.
    for (const RecipientListItem& pick : picks) {
        const int row = unpicked_list().find_short_name(pick.short_name);
        if (row < 0)
            continue;  // deleted meanwhile
        // The entry as the directory now has it (its label may have changed); an ad-hoc pick keeps
        // the address typed for it and its recipient stays in Recipients, as when it was picked.
        const RecipientListItem fresh = unpicked_list().item(row);
        if (pick.is_adhoc_pick()) {
            picked_list().add(make_adhoc_pick(fresh, *pick.pin));
        } else {
            picked_list().add(fresh);
            unpicked_list().remove(row);
        }
    }
}

}  // namespace core
