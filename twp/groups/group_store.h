#pragma once
// A group's own directory row and its deletion. Names reach the database only as bound
// parameters. Each write runs its checks and its statements in one immediate transaction with no
// event processing inside, so a heartbeat never sees half of it and a message queued meanwhile is
// never left pointing at a group that is gone.
#include "twp/groups/group_rules.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace platform::db {
class Database;
}

namespace groups {

class GroupStore {
public:
    explicit GroupStore(platform::db::Database& db) : m_db(db) {}

    // The directory holds no row at all (a directory of groups only is not empty).
    bool directory_empty();

    // The stored row of a group, or nothing when no row of that name is a group.
    std::optional<GroupFields> load(const QString& short_name);

    // A new group from the editor's boxes: the checks (check_new_group, then the name not yet in
    // use by a recipient or a group, in any letter case), then the row. Answers the refusal, or
    // kGroupAdded. `f` is left as the boxes show it after the checks (trimmed, quotes replaced).
    Notice add(GroupFields& f);

    // An existing group's row: description, on-call flag and comments. Clearing the flag of a
    // group that was on call removes its on-call rows. Answers the refusal, or nothing when stored
    // (also when the row has gone meanwhile: nothing is written then).
    std::optional<Notice> edit(const QString& short_name, GroupFields& f, bool was_on_call);

    // Deletes the group's row and its own membership rows, unless an unsent message is addressed
    // to it (tested inside the same transaction). Answers the refusal, or nothing when deleted.
    // Memberships in other groups, its on-call rows and its sent messages stay.
    std::optional<Notice> remove(const QString& short_name);

private:
    platform::db::Database& m_db;
};

extern const Notice kGroupHasPending;

// Runs `work` in one immediate transaction on db; rolled back when it throws. Database errors go
// to the program's error policy under `procedure` and the whole transaction is made again.
void in_transaction(platform::db::Database& db, const QString& procedure, const std::function<void()>& work);

}  // namespace groups
