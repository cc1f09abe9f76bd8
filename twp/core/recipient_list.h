#pragma once
// The entries of the main window's two pick lists, "Recipients" (unpicked) and "Selected
// Recipients" (picked), and show_users, which rebuilds them from the directory.
//
// An entry is one row of tw_recipients as the lists show it: its display label (full name, or the
// short name when the full name is blank, with the group mark " (G)" / "(G) " or the ad-hoc mark
// " (A)" / "(A) " after or before it as display.group_label_after says), its short name and its
// priority. An ad-hoc recipient picked through the prompt becomes an entry of its own that carries
// the address typed for it in a field of its own; the list shows it as the label, " | " and the
// address. Both lists keep their entries in alphabetical order of what they show.
//
// The two lists are program-wide models: the main window views them, and the filter, preset and
// queue windows refill them or move entries between them.
#include "twp/core/sort_proxy.h"
#include "twp/core/table_model.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::db {
class Database;
}

namespace core {

struct RecipientListItem {
    QString label;  // display label, mark included
    QString name;  // the label's name without the mark
    QString short_name;  // tw_recipients.tw_name
    std::optional<std::int32_t> priority;  // none for the filter's entries and ad-hoc picks
    bool group = false;  // the entry is a group
    bool adhoc = false;  // the recipient is ad hoc: picking it asks for an address
    std::optional<QString> pin;  // set on an ad-hoc pick: the address typed for it, untrimmed

    bool is_adhoc_pick() const { return pin.has_value(); }
    // What the list shows.
    QString text() const;
    // The priority Send writes: 0 when the entry carries none.
    std::int32_t send_priority() const { return priority.value_or(0); }

    friend bool operator==(const RecipientListItem&, const RecipientListItem&) = default;
};

// The display label of a directory row. A group gets the group mark only, even when it is also
// marked ad hoc.
QString recipient_label(const QString& short_name, const QString& full_name, bool group, bool adhoc,
                        bool group_label_after);

// The entry of one directory row; priority none leaves the entry without one (the filter's rows).
RecipientListItem make_recipient_item(const QString& short_name, const QString& full_name, bool group, bool adhoc,
                                      std::optional<std::int32_t> priority, bool group_label_after);

// The entry an ad-hoc recipient becomes when it is picked with an address: its label (trimmed),
// the address in its own field, no priority.
RecipientListItem make_adhoc_pick(const RecipientListItem& recipient, const QString& pin);

// One entry per row of tw_recipients, in the order the database delivers them. A row without a
// short name is left out; a missing full name labels the row with its short name, a missing
// priority leaves the entry without one.
std::vector<RecipientListItem> read_recipient_items(platform::db::Database& db, bool group_label_after);

// A sorted list of entries, viewable by a list view (display role: text()). The entries are rows
// held by a table model, shown through the sort proxy in the pick lists' order: what the entry
// shows, then its short name, case-blind; entries alike in both keep the order they came in.
class RecipientListModel : public core::SortProxy {
    Q_OBJECT
public:
    explicit RecipientListModel(QObject* parent = nullptr);

    using core::SortProxy::index;
    QModelIndex index(int row) const { return index(row, 0); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int count() const { return rowCount(); }
    RecipientListItem item(int row) const;
    std::vector<RecipientListItem> items() const;

    // Inserts in order; answers the row.
    int add(const RecipientListItem& item);
    void remove(int row);
    void clear();
    // Replaces every entry.
    void set_items(std::vector<RecipientListItem> items);
    // The first row showing this short name (any case), or -1.
    int find_short_name(const QString& short_name) const;

    // Called by show_users after refilling: the main window gives the list the focus when it may.
    void announce_refill() { emit refilled(); }

signals:
    void refilled();

private:
    core::TableModel::Row row_of(const RecipientListItem& item);
    int source_row(int row) const;

    core::TableModel m_entries;
    qint64 m_arrivals = 0;
};

// The two program-wide lists.
RecipientListModel& picked_list();
RecipientListModel& unpicked_list();

// Empties "Selected Recipients" and refills "Recipients" with one entry per row of tw_recipients
// of the open global database.
void show_users();
// The same refill after the directory changed (an editor or the recipient picker closed, a filter
// found nothing): the picks whose recipients still exist stay picked.
void refresh_users();

}  // namespace core
