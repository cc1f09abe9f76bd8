#pragma once
// A group's membership: the entries offered (every recipient that is not ad hoc and every group
// but the group itself), split into members and non-members, and the Apply that replaces the
// stored membership by the members shown. Every entry carries its short name beside its label,
// so entries that share a full name stay apart and nothing is mapped back from a label.
#include <QString>
#include <functional>
#include <vector>

namespace platform::db {
class Database;
}

namespace groups {

struct DirectoryEntry {
    QString label;  // entry_label of its row
    QString short_name;  // tw_name
    friend bool operator==(const DirectoryEntry&, const DirectoryEntry&) = default;
};

// Labels in alphabetical order without regard to case, then by short name.
bool entry_before(const DirectoryEntry& a, const DirectoryEntry& b);
void sort_entries(std::vector<DirectoryEntry>& entries);

struct Membership {
    std::vector<DirectoryEntry> members;
    std::vector<DirectoryEntry> non_members;
};

// The candidates of `group`, each in the list its stored rows put it in (names compared as the
// database compares them), both lists sorted.
Membership load_membership(platform::db::Database& db, const QString& group, bool group_label_after);

// Replaces every tw_groups row of `group` by one row per member, in one transaction. Rows of
// members the lists did not offer (ad hoc, gone, the group itself) and repeated pairs go.
// `between` (tests) runs inside the transaction after the old rows are deleted.
void store_membership(platform::db::Database& db, const QString& group, const std::vector<DirectoryEntry>& members,
                      const std::function<void()>& between = {});

// The members of `group` as its stored rows name them, labelled by full name (the short name when
// no directory row has it), sorted: what the on-call row editor offers.
std::vector<DirectoryEntry> group_members(platform::db::Database& db, const QString& group);

// Folds a name as the database's text comparison does (A-Z only), for looking names up in memory.
QString fold_name(const QString& name);

}  // namespace groups
