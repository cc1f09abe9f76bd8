/*
 * Reads and replaces the tw_groups rows that tie recipients to a group, and turns names into
 * sorted, labelled entries. load_membership starts from the directory and splits it in two by
 * looking up each name among the stored rows; group_members starts from the stored rows, so it
 * also yields members without a directory row. store_membership writes a member list back as a
 * whole. Both readers compare names in memory through fold_name and order their results through
 * sort_entries.
 */
#include "twp/groups/group_members.h"

#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "twp/core/sort_keys.h"
#include "twp/groups/group_rules.h"
#include "twp/groups/group_store.h"

#include <QSet>
#include <algorithm>

namespace groups {

QString fold_name(const QString& name)
{
    // Only A to Z move, by 32, so "OPS-É" becomes "ops-É". QString::toLower would lower the É as
    // well and join names that this rule keeps apart.
    QString out = name;
    for (QChar& c : out)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

bool entry_before(const DirectoryEntry& a, const DirectoryEntry& b)
{
    // Labels that differ only in case count as equal here, so the short name decides between them.
    const int c = a.label.compare(b.label, Qt::CaseInsensitive);
    if (c != 0)
        return c < 0;
    return core::compare_nocase(a.short_name, b.short_name) < 0;
}

void sort_entries(std::vector<DirectoryEntry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), entry_before);
}

Membership load_membership(platform::db::Database& db, const QString& group, bool group_label_after)
{
    return platform::trapped(QStringLiteral("Procedure: group_maint load"), [&] {
        // Gathering the stored names first makes each directory row cost one set lookup instead of
        // a query, and repeated pairs collapse in the set.
        QSet<QString> stored;
        for (platform::db::Cursor c =
                 db.cursor(QStringLiteral("select tw_recipient from tw_groups where (tw_group = ?)"), {group});
             !c.eof(); c.moveNext())
            stored.insert(fold_name(c.text(QStringLiteral("tw_recipient"))));
        Membership m;
        for (platform::db::Cursor c =
                 db.cursor(QStringLiteral("select tw_name, tw_full_name, tw_group from tw_recipients "
                                          "where (tw_ad_hoc = false and tw_name <> ?)"),
                           {group});
             !c.eof(); c.moveNext()) {
            // Each directory row goes to exactly one list, chosen by e.short_name before e is
            // moved into it.
            DirectoryEntry e{entry_label(c.text(QStringLiteral("tw_full_name")), c.flag(QStringLiteral("tw_group")),
                                         group_label_after),
                             c.text(QStringLiteral("tw_name"))};
            (stored.contains(fold_name(e.short_name)) ? m.members : m.non_members).push_back(std::move(e));
        }
        sort_entries(m.members);
        sort_entries(m.non_members);
        return m;
    });
}

void store_membership(platform::db::Database& db, const QString& group, const std::vector<DirectoryEntry>& members,
                      const std::function<void()>& between)
{
    // A failing insert brings the old rows back. The work may be run again after an error, and
    // starting with the delete makes a second run end in the same state. An empty member list
    // leaves the group without rows.
    in_transaction(db, QStringLiteral("Procedure: group_maint command3"), [&] {
        db.execute(QStringLiteral("delete from tw_groups where (tw_group = ?)"), {group});
        if (between)
            between();
        for (const DirectoryEntry& e : members)
            db.execute(QStringLiteral("insert into tw_groups (tw_group, tw_recipient) values (?, ?)"),
                       {group, e.short_name});
    });
}

std::vector<DirectoryEntry> group_members(platform::db::Database& db, const QString& group)
{
    return platform::trapped(QStringLiteral("Procedure: frmAddOncall_load"), [&] {
        std::vector<DirectoryEntry> out;
        // The left join keeps a stored row whose recipient has no directory row; "found" is then
        // null, which tells a missing row from one whose full name is blank.
        platform::db::Recordset rs = db.query(
            QStringLiteral("select g.tw_recipient as member, r.tw_full_name as full_name, r.tw_name as found "
                           "from tw_groups g left join tw_recipients r on (r.tw_name = g.tw_recipient) "
                           "where (g.tw_group = ?)"),
            {group});
        QSet<QString> seen;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            const QString member = rs.text(QStringLiteral("member"));
            // A pair stored twice, or a name matching two directory rows, offers the member once.
            if (seen.contains(fold_name(member)))
                continue;
            seen.insert(fold_name(member));
            // With a directory row for "bob" the label is its full name, even a blank one; without
            // a row the label is "bob" itself.
            const bool found = !rs.isNull(QStringLiteral("found"));
            out.push_back({found ? rs.text(QStringLiteral("full_name")) : member, member});
        }
        sort_entries(out);
        return out;
    });
}

}  // namespace groups
